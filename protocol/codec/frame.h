#pragma once
// Layout of module frames: constants, packet types, building and a read-only view of a received frame.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {

constexpr std::uint8_t start_to_module = 0xA5;
constexpr std::uint8_t start_from_module = 0x5A;

// start, channel, session, sequence, type, u16 length
constexpr std::size_t frame_header_size = 7;
constexpr std::size_t min_frame = frame_header_size + 1;
constexpr std::size_t max_frame_data = 0xFFFF;
constexpr std::size_t max_frame = max_frame_data + min_frame;

enum class packet_type : std::uint8_t {
    read_params = 7,
    write_param = 9,
    session = 16,
    session_reply = 16,
    // Modules answer a session request with either type.
    session_reply_alt = 17,
    params_report = 18,
};

inline bool is_session_reply(packet_type type)
{
    return type == packet_type::session_reply || type == packet_type::session_reply_alt;
}

// The bytes before the data; the sequence is the low byte of the sender's counter.
struct frame_header
{
    std::uint8_t start = start_to_module;
    std::uint8_t channel = 0;
    std::uint8_t session = 0;
    std::uint8_t sequence = 0;
    packet_type type = packet_type::read_params;
};

// Read-only view of one complete frame held elsewhere; valid while that storage is untouched.
class frame_view
{
public:
    frame_view() = default;
    // bytes must hold a whole frame: the data length read from the header plus 8.
    explicit frame_view(const std::uint8_t *bytes)
        : m_bytes(bytes)
    { }

    bool is_null() const { return m_bytes == nullptr; }

    std::uint8_t start() const { return m_bytes[0]; }
    std::uint8_t channel() const { return m_bytes[1]; }
    std::uint8_t session() const { return m_bytes[2]; }
    std::uint8_t sequence() const { return m_bytes[3]; }
    packet_type type() const { return static_cast<packet_type>(m_bytes[4]); }
    std::size_t data_length() const { return m_bytes[5] | (std::size_t(m_bytes[6]) << 8); }
    const std::uint8_t *data() const { return m_bytes + frame_header_size; }
    std::uint8_t checksum() const { return m_bytes[frame_header_size + data_length()]; }

    // The frame without its checksum byte, as the packet signals carry it.
    const std::uint8_t *bytes() const { return m_bytes; }
    std::size_t packet_size() const { return frame_header_size + data_length(); }
    std::size_t frame_size() const { return packet_size() + 1; }
    QByteArray packet_data() const
    {
        return QByteArray(reinterpret_cast<const char *>(m_bytes), static_cast<int>(packet_size()));
    }

private:
    const std::uint8_t *m_bytes = nullptr;
};

// Appends a whole frame to out and returns its size; refuses (returns 0, out unchanged) data longer than a frame
// can carry, since a length field taken modulo 65536 would no longer describe the bytes that follow it.
std::size_t append_frame(
    std::vector<std::uint8_t> &out, const frame_header &header, const void *data, std::size_t length);

// Parameter entry: code, length byte (0xFF for 255 bytes or more), value.
constexpr std::size_t param_entry_size(std::size_t value_length)
{
    return 2 + value_length;
}
void append_param_entry(std::vector<std::uint8_t> &out, std::uint8_t code, const void *value, std::size_t value_length);

// Appends a frame whose data is one parameter entry; same result as append_frame.
std::size_t append_param_frame(std::vector<std::uint8_t> &out, const frame_header &header, std::uint8_t code,
    const void *value, std::size_t value_length);

} // namespace tavo
