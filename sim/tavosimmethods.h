#pragma once
// Methods a simulated module holds in its memory when it starts, fitted to the channel's battery.
#include "method_full_t.h"
#include "tavosimbattery.h"

#include <vector>

namespace tavo {

// Charge voltage and discharge end voltage of a cell, as fractions of its nominal voltage.
double charge_voltage_rate(sim_chemistry chemistry);
double discharge_end_rate(sim_chemistry chemistry);

// A plain charge and a capacity check (charge, rest, measured discharge, charge).
std::vector<method_full_t> sim_memory_methods(const sim_battery_config &battery);

} // namespace tavo
