#pragma once
// Plays a module's side into a connection that has no link: session replies and reports go straight into its
// receive path, so views see exactly what the engine makes of real frames.
#include "moduleframes.h"
#include "tavoconnectivity.h"

#include <QByteArray>
#include <QMap>

#include <memory>

namespace overview_testing {

using engine_testing::report_frame;
using engine_testing::session_reply_frame;

QByteArray u16_value(quint16 v);
QByteArray u32_value(quint32 v);
// Thousandths in four bytes, as measured values travel.
QByteArray fixed_value(double v);

void open_session(tavo::TavoConnectivity &c, quint8 channel);
void report(tavo::TavoConnectivity &c, quint8 channel, const QMap<quint8, QByteArray> &values);

// A named connection with the given channels, kept off any link.
std::unique_ptr<tavo::TavoConnectivity> make_connection(const QString &name, const QList<quint16> &channels);

} // namespace overview_testing
