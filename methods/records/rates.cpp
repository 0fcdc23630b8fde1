#include "rates.h"

#include <cmath>

namespace tavo {

namespace {

// Whole part of x kept to its low 16 bits, as a u16 field stores it; a
// double outside the integer range must not reach a plain cast.
quint16 wrap_to_u16(double x)
{
    if (!std::isfinite(x))
        return 0;
    double m = std::fmod(std::trunc(x), 65536.0);
    if (m < 0)
        m += 65536.0;
    return static_cast<quint16>(m);
}

} // namespace

quint16 rate_to_record(double rate)
{
    return wrap_to_u16(rate * rate_scale + 0.5);
}

double record_to_rate(quint16 record)
{
    return record / rate_scale;
}

quint16 absolute_to_rate_record(double value, double base)
{
    if (base == 0.0)
        return 0;
    return wrap_to_u16(value * rate_scale / base + 0.5);
}

double rate_record_to_absolute(quint16 record, double base)
{
    return record * base / rate_scale;
}

quint16 centi_to_record(double value)
{
    // 0.29 × 100 is 28.999... in binary: a product that misses a whole number
    // only by representation error counts as that number, so a value read
    // back from the library keeps its last digit.
    double scaled = value * centi_scale;
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) < 1e-6)
        scaled = nearest;
    return wrap_to_u16(scaled);
}

double record_to_centi(quint16 record)
{
    return record / centi_scale;
}

void apply_battery(
    method_t &method, double volt_rate, double current_rate, double battery_voltage, double battery_capacity)
{
    if (std::fabs(battery_voltage) <= zero_voltage)
        battery_voltage = 1.0;
    method.capacity = std::fabs(battery_capacity);
    method.voltage = volt_rate * battery_voltage;
    method.current = std::fabs(current_rate * battery_capacity);
}

double method_current_rate(const method_t &method)
{
    if (method.capacity == 0.0)
        return 0.0;
    return method.current / method.capacity;
}

} // namespace tavo
