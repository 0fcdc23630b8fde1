#pragma once
// Outgoing frames waiting for the link, oldest first, with the sequence counter and the pacing decision.
#include "frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {

class send_queue
{
public:
    explicit send_queue(std::uint8_t start_byte = start_to_module);

    // Appends a frame with the next sequence number; returns its size, or 0 when the data does not fit a frame
    // (then nothing is queued and the counter is unchanged).
    std::size_t enqueue(
        std::uint8_t channel, std::uint8_t session, packet_type type, const void *data, std::size_t length);
    // Appends a write_param frame carrying one parameter entry; same result as enqueue.
    std::size_t enqueue_param(
        std::uint8_t channel, std::uint8_t session, std::uint8_t code, const void *value, std::size_t value_length);

    bool empty() const { return m_head == m_bytes.size(); }
    // Queued bytes, all frames complete.
    std::size_t size() const { return m_bytes.size() - m_head; }
    // The oldest frame; null when the queue is empty. Valid until the queue is next changed.
    frame_view front() const { return empty() ? frame_view() : frame_view(m_bytes.data() + m_head); }
    void pop_front();

    // The send step: may the oldest frame be written now?
    bool can_send() const { return m_ready && !empty(); }
    // The oldest frame was written: a read request or report holds the queue until bytes arrive; drops it.
    void front_written();
    // The send step's write: when the oldest frame may go, hands it to write(const frame_view &), then applies
    // front_written(). Safe against what writing may set off: if write clears the queue (the link dropped), the
    // frames queued since are kept; a send step started from within write sends nothing.
    template<typename Write> bool send_front(Write &&write)
    {
        if (m_writing || !can_send())
            return false;
        const std::uint64_t clears = m_clears;
        m_writing = true;
        write(front());
        m_writing = false;
        if (m_clears == clears)
            front_written();
        return true;
    }
    // Any received bytes release a held queue.
    void bytes_received() { m_ready = true; }
    bool ready_to_send() const { return m_ready; }
    void set_ready_to_send(bool ready) { m_ready = ready; }

    // Whether a read_params frame for this channel byte still waits, so a second poll need not be queued.
    bool holds_read_request(std::uint8_t channel) const;

    // Incremented before each frame; its low byte is the frame's sequence byte.
    std::uint16_t sequence() const { return m_sequence; }
    void set_sequence(std::uint16_t sequence) { m_sequence = sequence; }

    // Drops every frame and releases the queue; the counter is kept.
    void clear();

private:
    frame_header next_header(std::uint8_t channel, std::uint8_t session, packet_type type) const;
    void compact();

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_head = 0;
    std::uint64_t m_clears = 0;
    std::uint16_t m_sequence = 0;
    std::uint8_t m_start;
    bool m_ready = true;
    bool m_writing = false;
};

} // namespace tavo
