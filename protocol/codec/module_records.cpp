/*
 * Converts cell, result and result series records between structs and little-endian wire bytes.
 * Each append_to adds its bytes behind what the vector already holds, so records can be gathered
 * one after another. Only the series read is given a length to check; the two fixed-size reads
 * need wire_size readable bytes from the caller.
 */
#include "module_records.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace tavo {

cell_record_t cell_record_t::read(const std::uint8_t *from)
{
    cell_record_t cell;
    cell.voltage = qFromLittleEndian<std::uint32_t>(from);
    cell.temperature = qFromLittleEndian<std::int32_t>(from + 4);
    return cell;
}

void cell_record_t::append_to(std::vector<std::uint8_t> &out) const
{
    const std::size_t at = out.size();
    out.resize(at + wire_size);
    qToLittleEndian(voltage, out.data() + at);
    qToLittleEndian(temperature, out.data() + at + 4);
}

result_record_t result_record_t::read(const std::uint8_t *from)
{
    result_record_t record;
    std::memcpy(record.bytes.data(), from, wire_size);
    return record;
}

void result_record_t::append_to(std::vector<std::uint8_t> &out) const
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads four bytes, so offset may be at most 22 in the 26-byte record.
std::int32_t result_record_t::i32_at(std::size_t offset) const
{
    return qFromLittleEndian<std::int32_t>(bytes.data() + offset);
}

bool result_series_t::read(const std::uint8_t *from, std::size_t length, result_series_t &target)
{
    if (length < header_size)
        return false;
    const std::size_t count = from[1];
    // With length 10 there are 8 value bytes: a count of 2 passes, 3 would need 12 and is refused.
    // The length check above keeps the subtraction from wrapping.
    if (count * 4 > length - header_size)
        return false;
    target.index = from[0];
    target.values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        target.values[i] = qFromLittleEndian<std::uint32_t>(from + header_size + 4 * i);
    return true;
}

void result_series_t::append_to(std::vector<std::uint8_t> &out) const
{
    const std::size_t count = std::min(values.size(), max_values);
    const std::size_t at = out.size();
    out.resize(at + header_size + 4 * count);
    // Taken after the resize, which may move the buffer.
    std::uint8_t *to = out.data() + at;
    to[0] = index;
    to[1] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian(values[i], to + header_size + 4 * i);
}

} // namespace tavo
