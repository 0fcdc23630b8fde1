// Arbitrary byte streams through the frame assembler, for both start bytes, checked against a literal model of
// the receive steps and against the assembler's own promises (bounded buffer, only well-formed frames).
//
// Input: [split][repeat][stream...]. The stream is repeated 1 + repeat times (so that short inputs reach the
// largest frame size) and cut into chunks whose sizes come from a small generator seeded by split.
#include "frame_assembler.h"
#include "frame_crc8.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tavo;

namespace {

using frame_bytes = std::vector<std::uint8_t>;

// Enough for two largest frames; beyond max_chunks the rest goes in large chunks, to keep runs fast.
constexpr std::size_t max_stream = 150000;
constexpr int max_chunks = 2000;

[[noreturn]] void violated(const char *what)
{
    std::fprintf(stderr, "frame assembler: %s\n", what);
    std::abort();
}

void check(bool holds, const char *what)
{
    if (!holds)
        violated(what);
}

// The receive steps as written: append, resynchronise, wait, check, hand over, remove. Chunks are appended in
// pieces that keep the buffer within one largest frame.
class receive_model
{
public:
    explicit receive_model(std::uint8_t start)
        : m_start(start)
    { }

    void feed(const std::uint8_t *bytes, std::size_t length, std::vector<frame_bytes> &frames)
    {
        std::size_t pos = 0;
        do {
            const std::size_t take = std::min(length - pos, max_frame - buffered());
            m_buffer.insert(m_buffer.end(), bytes + pos, bytes + pos + take);
            pos += take;
            scan(frames);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_head));
            m_head = 0;
        } while (pos < length);
    }

    std::size_t buffered() const { return m_buffer.size() - m_head; }

private:
    void scan(std::vector<frame_bytes> &frames)
    {
        for (;;) {
            if (buffered() <= 1)
                return;
            const auto start = std::find(m_buffer.begin() + std::ptrdiff_t(m_head), m_buffer.end(), m_start);
            if (start == m_buffer.end()) {
                m_head = m_buffer.size();
                return;
            }
            m_head = std::size_t(start - m_buffer.begin());
            if (buffered() < min_frame)
                return;
            const std::uint8_t *frame = m_buffer.data() + m_head;
            const std::size_t length = frame[5] | (std::size_t(frame[6]) << 8);
            if (buffered() < length + min_frame)
                return;
            if (frame_crc8(frame, length + frame_header_size) != frame[length + frame_header_size]) {
                m_head = m_buffer.size();
                return;
            }
            frames.emplace_back(frame, frame + length + min_frame);
            m_head += length + min_frame;
        }
    }

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_head = 0;
    std::uint8_t m_start;
};

struct receiver
{
    explicit receiver(std::uint8_t start)
        : assembler(start)
        , model(start)
    { }

    void feed(const std::uint8_t *bytes, std::size_t length)
    {
        got.clear();
        expected.clear();
        const std::size_t count = assembler.feed(bytes, length, [&](const frame_view &frame) {
            check(frame.start() == assembler.start_byte(), "frame with a foreign start byte");
            check(frame.frame_size() == frame.data_length() + min_frame, "frame size disagrees with its length");
            check(frame_crc8(frame.bytes(), frame.packet_size()) == frame.checksum(), "frame with a bad checksum");
            got.emplace_back(frame.bytes(), frame.bytes() + frame.frame_size());
        });
        model.feed(bytes, length, expected);
        accepted += count;
        fed += length;
        for (const frame_bytes &f : got)
            in_frames += f.size();
        check(count == got.size(), "returned count differs from frames handed over");
        check(got == expected, "frames differ from the receive steps");
        check(assembler.buffered() == model.buffered(), "buffered bytes differ from the receive steps");
        check(assembler.buffered() <= max_frame, "buffer beyond the largest frame");
        check(assembler.capacity() <= max_frame, "buffer memory beyond the largest frame");
        check(assembler.frames_accepted() == accepted, "accepted frame count drifted");
        check(in_frames + assembler.bytes_skipped() + assembler.buffered() == fed,
            "bytes neither in frames, nor waiting, nor counted as skipped");
        check(assembler.checksum_errors() <= assembler.bytes_skipped() / min_frame,
            "more checksum errors than damaged frames could fill");
    }

    frame_assembler assembler;
    receive_model model;
    std::uint64_t accepted = 0;
    std::uint64_t fed = 0;
    std::uint64_t in_frames = 0;
    std::vector<frame_bytes> got, expected;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t split = data[0];
    const std::size_t stream_size = size - 2;
    std::size_t repeat = 1 + data[1];
    if (stream_size > 0)
        repeat = std::min(repeat, std::max<std::size_t>(1, max_stream / stream_size));
    std::vector<std::uint8_t> stream;
    stream.reserve(stream_size * repeat);
    for (std::size_t i = 0; i < repeat; ++i)
        stream.insert(stream.end(), data + 2, data + size);

    // Largest chunk by the top bits of split; 0 feeds the whole stream at once.
    static const std::size_t largest_chunk[] = { 0, 1, 2, 7, 33, 300, 5000, 70000 };
    const std::size_t limit = largest_chunk[split >> 5];
    std::uint32_t state = 0x9E3779B9u ^ split;

    receiver station { start_from_module };
    receiver module { start_to_module };
    int chunks = 0;
    for (std::size_t pos = 0; pos < stream.size(); ++chunks) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const std::size_t room = stream.size() - pos;
        const std::size_t chunk = limit == 0 ? room
            : chunks >= max_chunks           ? std::min<std::size_t>(70000, room)
                                             : std::min<std::size_t>(state % (limit + 1), room);
        station.feed(stream.data() + pos, chunk);
        module.feed(stream.data() + pos, chunk);
        pos += chunk;
    }
    return 0;
}
