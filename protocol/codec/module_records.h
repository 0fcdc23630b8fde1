#pragma once
// Records a channel reports under codes 100 (cells), 101 (results) and 109 (result series), little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {

struct cell_record_t
{
    static constexpr std::size_t wire_size = 8;

    std::uint32_t voltage = 0; // mV
    std::int32_t temperature = 0; // thousandths of a degree

    static cell_record_t read(const std::uint8_t *from);
    void append_to(std::vector<std::uint8_t> &out) const;

    friend bool operator==(const cell_record_t &a, const cell_record_t &b)
    {
        return a.voltage == b.voltage && a.temperature == b.temperature;
    }
};

// One finished stage; the host keys it by stage number and carries the rest unchanged.
struct result_record_t
{
    static constexpr std::size_t wire_size = 26;

    std::array<std::uint8_t, wire_size> bytes {};

    std::uint8_t key() const { return bytes[0]; }
    std::uint8_t stage_number() const { return bytes[0]; }
    std::uint8_t flags() const { return bytes[1]; }
    std::int32_t current_begin() const { return i32_at(2); } // mA
    std::int32_t current_end() const { return i32_at(6); } // mA
    std::int32_t voltage_begin() const { return i32_at(10); } // mV
    std::int32_t voltage_end() const { return i32_at(14); } // mV
    std::int32_t capacity() const { return i32_at(18); } // mA·h, negative out of the battery
    std::int8_t hours() const { return std::int8_t(bytes[22]); }
    std::int8_t minutes() const { return std::int8_t(bytes[23]); }
    std::int8_t seconds() const { return std::int8_t(bytes[24]); }

    static result_record_t read(const std::uint8_t *from);
    void append_to(std::vector<std::uint8_t> &out) const;

    friend bool operator==(const result_record_t &a, const result_record_t &b) { return a.bytes == b.bytes; }

private:
    std::int32_t i32_at(std::size_t offset) const;
};

// Sensor readings of one stage: each value holds the temperature (thousandths of a degree) in its low signed half
// and the voltage (mV) in its high signed half.
struct result_series_t
{
    static constexpr std::size_t header_size = 2;
    static constexpr std::size_t max_values = 0xFF;

    std::uint8_t index = 0; // stage number
    std::vector<std::uint32_t> values;

    // False, target untouched, when the count byte promises more values than length holds.
    static bool read(const std::uint8_t *from, std::size_t length, result_series_t &target);
    // At most max_values values go out, the count being one byte.
    void append_to(std::vector<std::uint8_t> &out) const;

    friend bool operator==(const result_series_t &a, const result_series_t &b)
    {
        return a.index == b.index && a.values == b.values;
    }
};

using cell_records_t = std::vector<cell_record_t>;
using result_records_t = std::vector<result_record_t>;
using result_series_list_t = std::vector<result_series_t>;

} // namespace tavo
