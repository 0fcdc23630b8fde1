#include "frame_assembler.h"

#include "frame_crc8.h"
#include "logging.h"

#include <algorithm>
#include <cstring>

namespace tavo {

frame_assembler::frame_assembler(std::uint8_t start_byte)
    : m_start(start_byte)
{
    m_buffer.reserve(256);
}

void frame_assembler::clear()
{
    m_buffer.clear();
    ++m_clears;
}

// Behaves as if the chunk were appended to the buffer and scanned, except that it is taken in pieces so that no
// more than one largest frame is ever held: a false start byte with a large length then fails its checksum once
// that many bytes have arrived, instead of the buffer growing with everything behind it. Frames lying wholly in
// the chunk are scanned where they are, without copying.
std::size_t frame_assembler::feed_with(const void *bytes, std::size_t length, sink on_frame)
{
    Q_ASSERT_X(!m_feeding, "frame_assembler::feed", "called again from its own frame handler");
    m_feeding = true;
    const std::uint64_t accepted_before = m_accepted;
    const std::uint64_t accepted_bytes_before = m_accepted_bytes;
    const std::uint64_t clears_before = m_clears;
    const std::size_t buffered_before = m_buffer.size();
    const auto *in = static_cast<const std::uint8_t *>(bytes);
    std::size_t pos = 0;
    while (pos < length) {
        std::size_t consumed = 0;
        if (!m_buffer.empty()) {
            const std::size_t take = std::min(length - pos, max_frame - m_buffer.size());
            keep(in + pos, take);
            pos += take;
            const outcome result = scan(m_buffer.data(), m_buffer.size(), consumed, on_frame);
            if (result == outcome::cleared)
                break;
            if (result == outcome::discard_all)
                m_buffer.clear();
            else
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
            continue;
        }
        const std::size_t window = std::min(length - pos, max_frame);
        const outcome result = scan(in + pos, window, consumed, on_frame);
        if (result == outcome::cleared)
            break;
        if (result == outcome::discard_all) {
            pos += window;
            continue;
        }
        pos += consumed;
        // Waiting bytes at the end of the chunk are kept; inside a long chunk they open the next window.
        if (pos + (window - consumed) == length) {
            keep(in + pos, length - pos);
            pos = length;
        }
    }
    m_feeding = false;
    // Bytes a handler threw away by clearing were dropped on purpose, not skipped.
    if (m_clears == clears_before)
        m_skipped += buffered_before + length - (m_accepted_bytes - accepted_bytes_before) - m_buffer.size();
    return static_cast<std::size_t>(m_accepted - accepted_before);
}

frame_assembler::outcome frame_assembler::scan(
    const std::uint8_t *bytes, std::size_t length, std::size_t &consumed, const sink &on_frame)
{
    std::size_t at = 0;
    for (;;) {
        // A single byte may be the start of a frame, so it waits for more.
        if (length - at <= 1) {
            consumed = at;
            return outcome::wait;
        }
        const void *found = std::memchr(bytes + at, m_start, length - at);
        if (!found) {
            consumed = length;
            return outcome::discard_all;
        }
        at = static_cast<std::size_t>(static_cast<const std::uint8_t *>(found) - bytes);
        const std::size_t rest = length - at;
        if (rest < min_frame) {
            consumed = at;
            return outcome::wait;
        }
        const frame_view frame(bytes + at);
        const std::size_t size = frame.frame_size();
        if (rest < size) {
            consumed = at;
            return outcome::wait;
        }
        if (frame_crc8(bytes + at, frame.packet_size()) != frame.checksum()) {
            qCDebug(lcProtocol) << "checksum mismatch, dropped" << length - at << "received bytes";
            ++m_checksum_errors;
            consumed = length;
            return outcome::discard_all;
        }
        ++m_accepted;
        m_accepted_bytes += size;
        const std::uint64_t clears = m_clears;
        on_frame.call(on_frame.context, frame);
        if (m_clears != clears)
            return outcome::cleared;
        at += size;
    }
}

void frame_assembler::keep(const std::uint8_t *bytes, std::size_t length)
{
    const std::size_t needed = m_buffer.size() + length;
    Q_ASSERT(needed <= max_frame);
    if (needed > m_buffer.capacity())
        m_buffer.reserve(std::min(max_frame, std::max(needed, 2 * m_buffer.capacity())));
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
}

} // namespace tavo
