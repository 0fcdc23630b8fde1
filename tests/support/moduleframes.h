#pragma once
// Frames as a module sends them, for feeding an engine's receive path without a link.
#include "frame.h"

#include <QByteArray>
#include <QMap>

namespace engine_testing {

QByteArray module_frame(quint8 channel, tavo::packet_type type, quint8 session, const QByteArray &data);
// The reply that opens a channel's session under session_byte.
QByteArray session_reply_frame(quint8 channel);
// One report with an entry per code, in ascending code order.
QByteArray report_frame(quint8 channel, const QMap<quint8, QByteArray> &values);

} // namespace engine_testing
