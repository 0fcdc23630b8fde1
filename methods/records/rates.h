#pragma once
// Stage values are kept as rates of the method's voltage, current and
// capacity (u16, four decimals) so one method fits batteries of any size;
// temperature and cell voltage are absolute, in hundredths.
#include "method_t.h"

#include <QtGlobal>

namespace tavo {

constexpr double rate_scale = 10000.0;
constexpr double centi_scale = 100.0;
// A battery voltage this close to zero is taken as 1 V.
constexpr double zero_voltage = 1e-12;

// Whole part of (rate × 10000 + 0.5); values past the u16 range wrap.
quint16 rate_to_record(double rate);
double record_to_rate(quint16 record);

// An absolute value (V, A, A·h) against the header quantity it is a rate of;
// a zero base gives 0.
quint16 absolute_to_rate_record(double value, double base);
double rate_record_to_absolute(quint16 record, double base);

// Temperature and cell voltage: whole part of value × 100, wrapping; a
// product short of a whole number only by binary rounding counts as it.
quint16 centi_to_record(double value);
double record_to_centi(quint16 record);

// Sets the header's voltage, current and capacity for a battery from the
// method's stored voltage and current rates.
void apply_battery(
    method_t &method, double volt_rate, double current_rate, double battery_voltage, double battery_capacity);

// current ÷ capacity, the stored current rate; 0 when capacity is 0.
double method_current_rate(const method_t &method);

} // namespace tavo
