#pragma once
// Reading a harness's input: frame bodies made into whole frames, and raw streams cut into chunks.
#include "frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Takes the input's first byte, which picks how the harness reads the rest; false when the input is empty.
inline bool take_form(const std::uint8_t *&data, std::size_t &size, std::uint8_t &form)
{
    if (size < 1)
        return false;
    form = data[0];
    ++data;
    --size;
    return true;
}

// Bodies [key][type][length u16][data]..., the length cut to what remains, as frames with start byte and checksum,
// so that they get past reassembly without the fuzzer having to find checksums. `key` fills the header field the
// harness lets the fuzzer choose; the rest of each header is `base`.
inline std::vector<std::uint8_t> wrap_bodies(
    const std::uint8_t *data, std::size_t size, tavo::frame_header base, std::uint8_t tavo::frame_header::*key)
{
    std::vector<std::uint8_t> stream;
    std::size_t pos = 0;
    while (size - pos >= 4) {
        tavo::frame_header header = base;
        header.*key = data[pos];
        header.type = static_cast<tavo::packet_type>(data[pos + 1]);
        const std::size_t length = std::min<std::size_t>(data[pos + 2] | (data[pos + 3] << 8), size - pos - 4);
        tavo::append_frame(stream, header, data + pos + 4, length);
        pos += 4 + length;
    }
    return stream;
}

// Hands the bytes on in chunks of `chunk`, the last one shorter, as a link may deliver them.
template<typename Take> void in_chunks(const std::uint8_t *data, std::size_t size, std::size_t chunk, Take &&take)
{
    for (std::size_t pos = 0; pos < size; pos += chunk)
        take(data + pos, std::min(chunk, size - pos));
}
