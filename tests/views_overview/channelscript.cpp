/*
 * Encodes numbers as little-endian bytes and feeds ready-made frames to a connection's receive
 * path, so a test opens a session and then reports values without a link.
 */
#include "channelscript.h"

#include <cmath>

using namespace tavo;

namespace overview_testing {

QByteArray u16_value(quint16 v)
{
    const char bytes[2] = { char(v & 0xFF), char(v >> 8) };
    return QByteArray(bytes, 2);
}

QByteArray u32_value(quint32 v)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((v >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray fixed_value(double v)
{
    // Rounds to the nearest thousandth: 48.25 becomes 48250, sent as 7A BC 00 00. Negative values
    // go out in two's complement.
    return u32_value(quint32(qint32(std::lround(v * 1000))));
}

void open_session(TavoConnectivity &c, quint8 channel)
{
    c.handle_received(session_reply_frame(channel));
}

void report(TavoConnectivity &c, quint8 channel, const QMap<quint8, QByteArray> &values)
{
    c.handle_received(report_frame(channel, values));
}

std::unique_ptr<TavoConnectivity> make_connection(const QString &name, const QList<quint16> &channels)
{
    auto c = std::make_unique<TavoConnectivity>();
    c->set_name(name);
    for (const quint16 ch : channels)
        c->add_channel(ch, 1);
    return c;
}

} // namespace overview_testing
