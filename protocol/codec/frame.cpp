/*
 * Builds frames and parameter entries at the end of a byte vector, so several can follow one
 * another in one buffer. A frame's length is checked before the vector grows, so a refusal leaves
 * it untouched; then header and data are written in place, and the checksum last, since it covers
 * both.
 */
#include "frame.h"

#include "frame_crc8.h"
#include "logging.h"

#include <cstring>

namespace tavo {

namespace {

// Grows out by the frame's size, writes the header and returns where the data goes.
std::uint8_t *open_frame(std::vector<std::uint8_t> &out, const frame_header &header, std::size_t length)
{
    // Kept as an offset because resize may move the storage; the pointer is taken only afterwards.
    const std::size_t at = out.size();
    out.resize(at + length + min_frame);
    std::uint8_t *frame = out.data() + at;
    frame[0] = header.start;
    frame[1] = header.channel;
    frame[2] = header.session;
    frame[3] = header.sequence;
    frame[4] = static_cast<std::uint8_t>(header.type);
    // Low byte first: 300 data bytes (0x012C) are written as 2C 01.
    frame[5] = static_cast<std::uint8_t>(length & 0xFF);
    frame[6] = static_cast<std::uint8_t>(length >> 8);
    return frame + frame_header_size;
}

void close_frame(std::uint8_t *data, std::size_t length)
{
    // data must be the pointer open_frame returned, as the header is found by stepping back from
    // it.
    std::uint8_t *frame = data - frame_header_size;
    data[length] = frame_crc8(frame, frame_header_size + length);
}

bool fits_frame(std::size_t length)
{
    if (length <= max_frame_data)
        return true;
    qCDebug(lcProtocol) << "frame data of" << length << "bytes exceeds" << max_frame_data << "bytes, not sent";
    return false;
}

void write_entry(std::uint8_t *to, std::uint8_t code, const void *value, std::size_t value_length)
{
    to[0] = code;
    // A 300-byte value is marked 0xFF but still copied whole.
    to[1] = static_cast<std::uint8_t>(value_length >= 0xFF ? 0xFF : value_length);
    if (value_length > 0)
        std::memcpy(to + 2, value, value_length);
}

} // namespace

std::size_t append_frame(
    std::vector<std::uint8_t> &out, const frame_header &header, const void *data, std::size_t length)
{
    if (!fits_frame(length))
        return 0;
    std::uint8_t *to = open_frame(out, header, length);
    if (length > 0)
        std::memcpy(to, data, length);
    close_frame(to, length);
    return length + min_frame;
}

void append_param_entry(std::vector<std::uint8_t> &out, std::uint8_t code, const void *value, std::size_t value_length)
{
    // No size limit applies here; append_frame checks the total once the entries are passed to it
    // as data.
    const std::size_t at = out.size();
    out.resize(at + param_entry_size(value_length));
    write_entry(out.data() + at, code, value, value_length);
}

std::size_t append_param_frame(std::vector<std::uint8_t> &out, const frame_header &header, std::uint8_t code,
    const void *value, std::size_t value_length)
{
    // The two bytes before the value count towards the limit, so the longest value that fits is
    // 65533 bytes.
    const std::size_t length = param_entry_size(value_length);
    if (!fits_frame(length))
        return 0;
    std::uint8_t *to = open_frame(out, header, length);
    write_entry(to, code, value, value_length);
    close_frame(to, length);
    return length + min_frame;
}

} // namespace tavo
