#include "frame_crc8.h"

#include <array>

namespace tavo {

namespace {

constexpr std::array<std::uint8_t, 256> make_crc_table()
{
    std::array<std::uint8_t, 256> table {};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint8_t crc = static_cast<std::uint8_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : static_cast<std::uint8_t>(crc >> 1);
        table[value] = crc;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> crc_table = make_crc_table();

static_assert(crc_table[1] == 0x5E, "the reflected polynomial must be 0x8C");

} // namespace

std::uint8_t frame_crc8_update(std::uint8_t crc, const void *bytes, std::size_t length)
{
    auto p = static_cast<const std::uint8_t *>(bytes);
    const std::uint8_t *end = p + length;
    while (p != end)
        crc = crc_table[crc ^ *p++];
    return crc;
}

} // namespace tavo
