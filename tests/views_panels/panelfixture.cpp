#include "panelfixture.h"

#include <QtEndian>

#include <vector>

namespace panels_testing {

using namespace tavo;

namespace {

QByteArray module_frame(quint8 channel, packet_type type, quint8 session, const QByteArray &data)
{
    frame_header header;
    header.start = start_from_module;
    header.channel = channel;
    header.session = session;
    header.type = type;
    std::vector<std::uint8_t> bytes;
    append_frame(bytes, header, data.constData(), std::size_t(data.size()));
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

} // namespace

QByteArray u16_le(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray u32_le(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray i32_le(qint32 v)
{
    return u32_le(quint32(v));
}

QByteArray session_reply(quint8 channel)
{
    return module_frame(channel, packet_type::session_reply, 0, u32_le(0x00000001u | (quint32(session_byte) << 16)));
}

QByteArray report(quint8 channel, const QMap<quint8, QByteArray> &values)
{
    std::vector<std::uint8_t> data;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        append_param_entry(data, it.key(), it.value().constData(), std::size_t(it.value().size()));
    return module_frame(channel, packet_type::params_report, session_byte,
        QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())));
}

QByteArray cell_records(const QList<quint32> &millivolts, const QList<qint32> &millidegrees)
{
    QByteArray bytes;
    for (int i = 0; i < millivolts.size(); ++i)
        bytes += u32_le(millivolts.at(i)) + i32_le(millidegrees.value(i));
    return bytes;
}

} // namespace panels_testing
