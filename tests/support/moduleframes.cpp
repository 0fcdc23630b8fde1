/*
 * Builds complete module frames in memory: the session reply and the report prepare their data and
 * pass it to module_frame(), which adds the header and encodes.
 */
#include "moduleframes.h"

#include "modulepeer.h"

#include <vector>

namespace engine_testing {

using namespace tavo;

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

QByteArray session_reply_frame(quint8 channel)
{
    // The header's session is 0, as the new one travels in the data: 0x2B shifted by 16 gives
    // 0x002B0001, sent as 01 00 2B 00.
    return module_frame(channel, packet_type::session_reply, 0, u32_bytes(0x00000001u | (quint32(session_byte) << 16)));
}

QByteArray report_frame(quint8 channel, const QMap<quint8, QByteArray> &values)
{
    std::vector<std::uint8_t> data;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        append_param_entry(data, it.key(), it.value().constData(), std::size_t(it.value().size()));
    return module_frame(channel, packet_type::params_report, session_byte,
        QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())));
}

} // namespace engine_testing
