#include "frame_crc8.h"

#include <array>

namespace tavo {

namespace {

using crc_table = std::array<std::uint8_t, 256>;

// tables[0] is the classic byte table; tables[k] also runs k zero bytes through, so eight bytes can be folded in
// at once: the register is only one byte wide, so only the first of them meets it.
constexpr std::array<crc_table, 8> make_crc_tables()
{
    std::array<crc_table, 8> tables {};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint8_t crc = static_cast<std::uint8_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : static_cast<std::uint8_t>(crc >> 1);
        tables[0][value] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (unsigned value = 0; value < 256; ++value)
            tables[k][value] = tables[0][tables[k - 1][value]];
    }
    return tables;
}

constexpr std::array<crc_table, 8> tables = make_crc_tables();

static_assert(tables[0][1] == 0x5E, "the reflected polynomial must be 0x8C");

} // namespace

std::uint8_t frame_crc8_update(std::uint8_t crc, const void *bytes, std::size_t length)
{
    auto p = static_cast<const std::uint8_t *>(bytes);
    for (; length >= 8; length -= 8, p += 8) {
        crc = tables[7][crc ^ p[0]] ^ tables[6][p[1]] ^ tables[5][p[2]] ^ tables[4][p[3]] ^ tables[3][p[4]]
            ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
    }
    for (; length > 0; --length)
        crc = tables[0][crc ^ *p++];
    return crc;
}

} // namespace tavo
