#include "method_wire.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavo {

namespace {

constexpr std::size_t at_name = 1;
constexpr std::size_t at_current = 34;
constexpr std::size_t at_voltage = 36;
constexpr std::size_t at_hours = 38;
constexpr std::size_t at_minutes = 39;
constexpr std::size_t at_seconds = 40;
constexpr std::size_t at_cycles = 41;
constexpr std::size_t at_stage_count = 42;
constexpr std::size_t at_exponent = 43;
constexpr std::size_t at_id = 44;
constexpr std::size_t at_rate = 46;

// Truncated toward zero and kept to its low 16 bits; a double outside the integer range must not reach a cast.
// A product that misses a whole number only by binary representation (0.29 × 100 = 28.999...) counts as
// that number, so a value the operator typed reaches the module unchanged.
std::uint16_t low_16_bits(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double nearest = std::round(x);
    if (std::fabs(x - nearest) < 1e-6)
        x = nearest;
    double m = std::fmod(std::trunc(x), 65536.0);
    if (m < 0)
        m += 65536.0;
    return static_cast<std::uint16_t>(m);
}

double power_of_ten(unsigned k)
{
    double scale = 1.0;
    for (unsigned i = 0; i < k; ++i)
        scale *= 10.0;
    return scale;
}

void put_u16(std::uint8_t *to, std::uint16_t v)
{
    qToLittleEndian(v, to);
}

std::uint16_t get_u16(const std::uint8_t *from)
{
    return qFromLittleEndian<std::uint16_t>(from);
}

} // namespace

// The largest exponent whose scaled values still fit their 16-bit words; a value too large even for
// k = 0 keeps its low 16 bits.
std::uint8_t method_wire_exponent(const method_t &method)
{
    const double current = method.current;
    const double voltage = method.voltage;
    if (current * 100.0 <= 65535.0 && voltage * 100.0 <= 65535.0)
        return 2;
    if (current * 10.0 <= 65535.0 && voltage * 10.0 <= 65535.0)
        return 1;
    return 0;
}

void append_method_wire(std::vector<std::uint8_t> &out, const method_full_t &method)
{
    const method_t &h = method.method;
    const std::size_t at = out.size();
    out.resize(at + method_wire_header_size + method_wire_stage_size * method.stages.size());
    std::uint8_t *to = out.data() + at;

    const std::uint8_t k = method_wire_exponent(h);
    const double scale = power_of_ten(k);
    to[0] = method_t::marker_value;
    std::memcpy(to + at_name, h.name, method_t::name_size);
    put_u16(to + at_current, low_16_bits(h.current * scale));
    put_u16(to + at_voltage, low_16_bits(h.voltage * scale));
    to[at_hours] = h.hours;
    to[at_minutes] = h.minutes;
    to[at_seconds] = h.seconds;
    to[at_cycles] = h.cycles;
    // pos is one byte, so no method numbers its stages past 255.
    to[at_stage_count] = static_cast<std::uint8_t>(std::min<std::size_t>(method.stages.size(), 0xFF));
    to[at_exponent] = k;
    put_u16(to + at_id, h.id);
    put_u16(to + at_rate, h.capacity == 0.0 ? 0 : low_16_bits(h.current / h.capacity * 10000.0));

    to += method_wire_header_size;
    for (stage_t stage : method.stages) {
        stage.id = h.id;
        std::memcpy(to, &stage, method_wire_stage_size);
        to += method_wire_stage_size;
    }
}

std::vector<std::uint8_t> method_to_wire(const method_full_t &method)
{
    std::vector<std::uint8_t> out;
    append_method_wire(out, method);
    return out;
}

std::size_t method_from_wire(const std::uint8_t *value, std::size_t length, method_full_t &target)
{
    target = fresh_method();
    if (length <= method_wire_header_size)
        return 0;

    method_t &h = target.method;
    const double scale = power_of_ten(value[at_exponent]);
    h.marker = method_t::marker_value;
    std::memcpy(h.name, value + at_name, method_t::name_size);
    h.current = get_u16(value + at_current) / scale;
    h.voltage = get_u16(value + at_voltage) / scale;
    h.hours = value[at_hours];
    h.minutes = value[at_minutes];
    h.seconds = value[at_seconds];
    h.cycles = value[at_cycles];
    h.stages_count = value[at_stage_count];
    h.id = get_u16(value + at_id);
    // A zero rate would divide by zero; it is what a method without capacity is sent with.
    const std::uint16_t rate = get_u16(value + at_rate);
    h.capacity = rate == 0 ? 0.0 : h.current * 10000.0 / rate;

    const std::size_t count = (length - method_wire_header_size) / method_wire_stage_size;
    target.stages.resize(count);
    if (count > 0)
        std::memcpy(target.stages.data(), value + method_wire_header_size, count * method_wire_stage_size);
    std::stable_sort(
        target.stages.begin(), target.stages.end(), [](const stage_t &a, const stage_t &b) { return a.pos < b.pos; });
    return count;
}

} // namespace tavo
