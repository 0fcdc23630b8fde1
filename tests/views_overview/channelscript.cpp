#include "channelscript.h"

#include "frame.h"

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
    return u32_value(quint32(qint32(std::lround(v * 1000))));
}

namespace {

QByteArray frame(quint8 channel, packet_type type, quint8 session, const std::vector<std::uint8_t> &data)
{
    frame_header header;
    header.start = start_from_module;
    header.channel = channel;
    header.session = session;
    header.type = type;
    std::vector<std::uint8_t> bytes;
    append_frame(bytes, header, data.data(), data.size());
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

} // namespace

QByteArray session_reply_frame(quint8 channel)
{
    const QByteArray value = u32_value(0x00000001u | (quint32(session_number) << 16));
    return frame(channel, packet_type::session_reply, 0, std::vector<std::uint8_t>(value.begin(), value.end()));
}

QByteArray report_frame(quint8 channel, const QMap<quint8, QByteArray> &values)
{
    std::vector<std::uint8_t> data;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        append_param_entry(data, it.key(), it.value().constData(), std::size_t(it.value().size()));
    return frame(channel, packet_type::params_report, session_number, data);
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
