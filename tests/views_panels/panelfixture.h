#pragma once
// Values and cell records as a module sends them, for feeding an engine's receive path without a link.
#include "moduleframes.h"

#include <QByteArray>
#include <QMap>

namespace panels_testing {

using engine_testing::report_frame;
using engine_testing::session_reply_frame;

QByteArray u16_le(quint16 v);
QByteArray u32_le(quint32 v);
QByteArray i32_le(qint32 v);
// Cell records as a module sends them: millivolts and thousandths of a degree.
QByteArray cell_records(const QList<quint32> &millivolts, const QList<qint32> &millidegrees);

} // namespace panels_testing
