/*
 * Keeps outgoing frames back to back in one byte vector, with m_head marking the oldest. Enqueuing
 * builds a numbered frame at the end; once the front frame is written it is dropped, and its type
 * decides whether the next may follow at once. Space before m_head is reclaimed by compact().
 */
#include "send_queue.h"

namespace tavo {

namespace {

// Written frames are dropped by moving the head; the bytes move down only once they outweigh the rest.
constexpr std::size_t compact_threshold = 4096;

} // namespace

send_queue::send_queue(std::uint8_t start_byte)
    : m_start(start_byte)
{
    m_bytes.reserve(1024);
}

frame_header send_queue::next_header(std::uint8_t channel, std::uint8_t session, packet_type type) const
{
    frame_header header;
    header.start = m_start;
    header.channel = channel;
    header.session = session;
    // The counter moves only after the append succeeds, so a refused frame leaves no gap. From
    // 0x00FF the next sequence byte is 0.
    header.sequence = static_cast<std::uint8_t>((m_sequence + 1) & 0xFF);
    header.type = type;
    return header;
}

std::size_t send_queue::enqueue(
    std::uint8_t channel, std::uint8_t session, packet_type type, const void *data, std::size_t length)
{
    const std::size_t size = append_frame(m_bytes, next_header(channel, session, type), data, length);
    if (size > 0)
        ++m_sequence;
    return size;
}

std::size_t send_queue::enqueue_param(
    std::uint8_t channel, std::uint8_t session, std::uint8_t code, const void *value, std::size_t value_length)
{
    const std::size_t size = append_param_frame(
        m_bytes, next_header(channel, session, packet_type::write_param), code, value, value_length);
    if (size > 0)
        ++m_sequence;
    return size;
}

void send_queue::pop_front()
{
    if (empty())
        return;
    m_head += front().frame_size();
    compact();
}

void send_queue::front_written()
{
    if (empty())
        return;
    // Read before the pop, because the view points into m_bytes, which compact() may clear or
    // shift.
    const packet_type type = front().type();
    m_ready = type != packet_type::read_params && type != packet_type::params_report;
    pop_front();
}

bool send_queue::holds_read_request(std::uint8_t channel) const
{
    // Hops from frame to frame by frame_size(), which works only because m_head and the end both
    // lie on frame boundaries.
    for (std::size_t at = m_head; at < m_bytes.size();) {
        const frame_view frame(m_bytes.data() + at);
        if (frame.type() == packet_type::read_params && frame.channel() == channel)
            return true;
        at += frame.frame_size();
    }
    return false;
}

void send_queue::clear()
{
    m_bytes.clear();
    m_head = 0;
    m_ready = true;
    // Tells send_front that its write callback emptied the queue, so it does not drop a frame
    // queued since.
    ++m_clears;
}

void send_queue::compact()
{
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        // A head of 4096 in 10000 bytes stays put; at 5000 the remaining 5000 bytes move down.
        m_head = 0;
    } else if (m_head >= compact_threshold && m_head * 2 >= m_bytes.size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
}

} // namespace tavo
