#pragma once
// Frames a module sends, for feeding an engine's receive path without a link.
#include "frame.h"

#include <QByteArray>
#include <QMap>

namespace panels_testing {

// 0x2B: the session byte the module peer uses too.
constexpr quint8 session_byte = 0x2B;

QByteArray session_reply(quint8 channel);
// One report frame with an entry per code, in ascending code order.
QByteArray report(quint8 channel, const QMap<quint8, QByteArray> &values);

QByteArray u16_le(quint16 v);
QByteArray u32_le(quint32 v);
QByteArray i32_le(qint32 v);
// Cell records as a module sends them: millivolts and thousandths of a degree.
QByteArray cell_records(const QList<quint32> &millivolts, const QList<qint32> &millidegrees);

} // namespace panels_testing
