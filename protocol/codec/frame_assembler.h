#pragma once
// Reassembles frames with one start byte out of a received byte stream, resynchronising after garbage.
#include "frame.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavo {

class frame_assembler
{
public:
    // start_byte: start_from_module on the station, start_to_module in a module.
    explicit frame_assembler(std::uint8_t start_byte);

    // Consumes one received chunk and calls on_frame(const frame_view &) for every frame accepted from it, in
    // order; the view is valid only during the call. Returns the number of frames accepted. on_frame may call
    // clear(), which drops the rest of the chunk; it must not call feed().
    template<typename Handler> std::size_t feed(const void *bytes, std::size_t length, Handler &&on_frame)
    {
        using handler_t = std::remove_reference_t<Handler>;
        void *context = const_cast<void *>(static_cast<const void *>(&on_frame));
        return feed_with(bytes, length, sink { context, [](void *handler, const frame_view &frame) {
                                                  (*static_cast<handler_t *>(handler))(frame);
                                              } });
    }
    template<typename Handler> std::size_t feed(const QByteArray &chunk, Handler &&on_frame)
    {
        return feed(chunk.constData(), std::size_t(chunk.size()), std::forward<Handler>(on_frame));
    }

    void clear();

    std::uint8_t start_byte() const { return m_start; }
    // Received bytes waiting for the rest of a frame.
    std::size_t buffered() const { return m_buffer.size(); }
    // Memory held for waiting bytes; never more than one largest frame.
    std::size_t capacity() const { return m_buffer.capacity(); }
    std::uint64_t frames_accepted() const { return m_accepted; }
    // Frames dropped for a wrong checksum, and received bytes dropped without becoming part of an accepted frame
    // (noise before a start byte, a damaged frame and whatever was buffered with it).
    std::uint64_t checksum_errors() const { return m_checksum_errors; }
    std::uint64_t bytes_skipped() const { return m_skipped; }

private:
    struct sink
    {
        void *context;
        void (*call)(void *, const frame_view &);
    };

    enum class outcome { wait, discard_all, cleared };

    std::size_t feed_with(const void *bytes, std::size_t length, sink on_frame);
    outcome scan(const std::uint8_t *bytes, std::size_t length, std::size_t &consumed, const sink &on_frame);
    void keep(const std::uint8_t *bytes, std::size_t length);

    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_accepted = 0;
    std::uint64_t m_checksum_errors = 0;
    std::uint64_t m_skipped = 0;
    // Bytes of the accepted frames, so that what was skipped follows from what came in.
    std::uint64_t m_accepted_bytes = 0;
    std::uint64_t m_clears = 0;
    std::uint8_t m_start;
    bool m_feeding = false;
};

} // namespace tavo
