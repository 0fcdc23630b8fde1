#pragma once
// Checksum of module frames: CRC-8 with the reflected polynomial 0x8C, initial value 0, no final XOR.
#include <cstddef>
#include <cstdint>

namespace tavo {

// Continues a running checksum over more bytes; start with crc = 0.
std::uint8_t frame_crc8_update(std::uint8_t crc, const void *bytes, std::size_t length);

inline std::uint8_t frame_crc8(const void *bytes, std::size_t length)
{
    return frame_crc8_update(0, bytes, length);
}

} // namespace tavo
