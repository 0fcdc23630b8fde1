/*
 * Models a battery as cells in series that carry the same current and share one mean temperature.
 * Construction scatters each cell slightly around the configuration with the caller's random
 * generator. After that, step moves charge and temperature forward, while the voltage, resistance
 * and charge functions work out their answers from that state without changing it. The chemistry
 * tables supply the voltage curve and the coefficients for all of this.
 */
#include "tavosimbattery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tavo {

namespace {

struct chemistry_data
{
    const char *name;
    double cell_voltage; // nominal, V
    // Open-circuit voltage of one cell at 25 °C by state of charge, rising steeply past full so that a charge at
    // constant voltage tapers off.
    std::array<std::pair<double, double>, 10> curve;
    double temperature_coefficient; // V/K per cell
    double resistance_ah; // Ω·A·h per cell: a bigger cell has less resistance
    double specific_energy; // W·h/kg
    double specific_heat; // J/(kg·K)
    double overcharge_from; // charge from which part of the current turns into heat instead
};

// The tables are built on first use and live until the program ends, so callers may keep the
// reference. A value outside the enumeration falls back to nickel-cadmium.
const chemistry_data &data_of(sim_chemistry chemistry)
{
    static const chemistry_data lead { "lead", 2.0,
        { { { 0.0, 1.90 }, { 0.1, 1.96 }, { 0.3, 2.01 }, { 0.5, 2.05 }, { 0.7, 2.09 }, { 0.9, 2.14 }, { 0.95, 2.22 },
            { 1.0, 2.38 }, { 1.02, 2.47 }, { 1.04, 2.60 } } },
        -0.002, 0.12, 35.0, 700.0, 0.9 };
    static const chemistry_data nicd { "nicd", 1.2,
        { { { 0.0, 1.00 }, { 0.05, 1.15 }, { 0.15, 1.22 }, { 0.5, 1.27 }, { 0.8, 1.32 }, { 0.9, 1.38 }, { 0.97, 1.45 },
            { 1.0, 1.48 }, { 1.02, 1.51 }, { 1.04, 1.55 } } },
        -0.004, 0.05, 45.0, 900.0, 0.9 };
    static const chemistry_data liion { "liion", 3.6,
        { { { 0.0, 3.00 }, { 0.05, 3.30 }, { 0.1, 3.45 }, { 0.2, 3.55 }, { 0.4, 3.65 }, { 0.6, 3.80 }, { 0.8, 3.95 },
            { 1.0, 4.18 }, { 1.02, 4.30 }, { 1.04, 4.45 } } },
        -0.0005, 0.06, 150.0, 1000.0, 0.98 };
    switch (chemistry) {
    case sim_chemistry::lead_acid:
        return lead;
    case sim_chemistry::lithium_ion:
        return liion;
    case sim_chemistry::nickel_cadmium:
        break;
    }
    return nicd;
}

// The charge past which a cell takes nothing more.
constexpr double charge_ceiling = 1.04;
constexpr double reference_temperature = 25.0;
// Cooling time constant of a battery in still air, s.
constexpr double cooling_time = 3.0 * 3600.0;

// Linear between neighbouring points, which must be listed in rising charge. Lead at 0.4 lies
// halfway between 2.01 V at 0.3 and 2.05 V at 0.5, giving 2.03 V. Past the last point the voltage
// stays flat.
double interpolate(const chemistry_data &d, double charge)
{
    const auto &c = d.curve;
    // Below empty the voltage drops 0.02 V per percent of charge: lead at -0.05 gives 1.90 - 0.10
    // = 1.80 V.
    if (charge <= c.front().first)
        return c.front().second - (c.front().first - charge) * 2.0; // collapses below empty
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (charge <= c[i].first) {
            const double t = (charge - c[i - 1].first) / (c[i].first - c[i - 1].first);
            return c[i - 1].second + t * (c[i].second - c[i - 1].second);
        }
    }
    return c.back().second;
}

// Cutting the tails at 2.5 spreads keeps the factors built from it positive and near 1: a spread
// of 0.05 gives 0.875 to 1.125.
double bounded_normal(std::mt19937 &random, double spread)
{
    std::normal_distribution<double> normal(0.0, spread);
    return std::clamp(normal(random), -2.5 * spread, 2.5 * spread);
}

} // namespace

sim_chemistry chemistry_from_name(const QString &name, bool *ok)
{
    const QString n = name.trimmed().toLower();
    for (sim_chemistry c : { sim_chemistry::lead_acid, sim_chemistry::nickel_cadmium, sim_chemistry::lithium_ion }) {
        if (n == QLatin1String(data_of(c).name)) {
            if (ok)
                *ok = true;
            return c;
        }
    }
    if (ok)
        *ok = false;
    return sim_chemistry::nickel_cadmium;
}

QString chemistry_name(sim_chemistry chemistry)
{
    return QLatin1String(data_of(chemistry).name);
}

double cell_nominal_voltage(sim_chemistry chemistry)
{
    return data_of(chemistry).cell_voltage;
}

int sim_battery_config::cell_count() const
{
    int n = cells;
    // Derived from the nominal voltage when no count is set: 24 V of lithium-ion is 24 / 3.6 =
    // 6.67, so 7 cells.
    if (n <= 0)
        n = int(std::lround(nominal_voltage / cell_nominal_voltage(chemistry)));
    return std::clamp(n, 1, max_cells);
}

TavoSimBattery::TavoSimBattery(const sim_battery_config &config, double ambient, std::mt19937 &random)
    : m_config(config)
    , m_ambient(ambient)
    , m_temperature(ambient)
{
    // Both step and cell_resistance divide by the capacity, so it is made positive with a floor of
    // 0.1 A·h.
    m_config.capacity = std::max(0.1, std::abs(config.capacity));
    m_config.cells = config.cell_count();
    m_cells.resize(std::size_t(m_config.cells));
    // The draws follow a fixed order, so the same generator state gives the same battery;
    // reordering these lines changes what a seed produces.
    for (cell_t &cell : m_cells) {
        cell.charge = std::clamp(config.initial_charge + bounded_normal(random, 0.005), 0.0, 1.0);
        cell.capacity_factor = 1.0 + bounded_normal(random, 0.02);
        cell.resistance_factor = 1.0 + bounded_normal(random, 0.05);
        cell.voltage_offset = bounded_normal(random, 0.002);
        cell.temperature_offset = bounded_normal(random, 0.3);
    }
    const chemistry_data &d = data_of(m_config.chemistry);
    const double energy = m_config.cells * d.cell_voltage * m_config.capacity; // W·h
    // Energy gives mass, and mass gives heat capacity: 20 NiCd cells of 40 A·h hold 960 W·h, about
    // 21.3 kg, so 19200 J/K. The floor keeps tiny batteries from heating in jumps.
    m_heat_capacity = std::max(100.0, energy / d.specific_energy * d.specific_heat);
    // Chosen so that the product of the two is cooling_time for a battery of whatever size; here
    // 10800 / 19200 = 0.5625 K/W.
    m_thermal_resistance = cooling_time / m_heat_capacity;
}

// Grows with the square of the way from overcharge_from to the ceiling: NiCd at 0.97 is halfway
// from 0.9 to 1.04 and loses 0.25 of its current. At the ceiling the whole current is lost.
double TavoSimBattery::overcharge_fraction(double charge) const
{
    const double from = data_of(m_config.chemistry).overcharge_from;
    if (charge <= from)
        return 0.0;
    const double x = std::min(1.0, (charge - from) / (charge_ceiling - from));
    return x * x;
}

double TavoSimBattery::cell_open_voltage(const cell_t &cell) const
{
    const chemistry_data &d = data_of(m_config.chemistry);
    return interpolate(d, cell.charge) + cell.voltage_offset
        + d.temperature_coefficient * (m_temperature + cell.temperature_offset - reference_temperature);
}

// Scales inversely with capacity: 0.05 / 40 is 1.25 mΩ for a NiCd cell of 40 A·h, before the
// factors below.
double TavoSimBattery::cell_resistance(const cell_t &cell) const
{
    const chemistry_data &d = data_of(m_config.chemistry);
    double r = d.resistance_ah / m_config.capacity * cell.resistance_factor;
    // Rises as the cell empties: 1.75 times at a charge of 0.1 and 2.5 times at 0 or below.
    if (cell.charge < 0.2)
        r *= 1.0 + 1.5 * (0.2 - std::max(0.0, cell.charge)) / 0.2;
    // One percent more per degree below 25 °C, so 1.2 times at 5 °C.
    if (m_temperature < reference_temperature)
        r *= 1.0 + 0.01 * (reference_temperature - m_temperature);
    return r;
}

// The temperature is updated after the loop, so the cells all see the value from the start of the
// step.
void TavoSimBattery::step(double current, double dt)
{
    if (dt <= 0)
        return;
    double heat = m_external_heat;
    for (cell_t &cell : m_cells) {
        const double r = cell_resistance(cell);
        heat += current * current * r;
        double stored = current;
        // Only charging loses current to overcharge; a discharge is taken from the charge in full.
        if (current > 0) {
            const double lost = current * overcharge_fraction(cell.charge);
            stored -= lost;
            heat += lost * cell_open_voltage(cell);
        }
        // Dividing by 3600 turns A·s into A·h: 40 A for 90 s is 1 A·h, or 0.025 of a 40 A·h cell.
        cell.charge += stored * dt / 3600.0 / (m_config.capacity * cell.capacity_factor);
        cell.charge = std::clamp(cell.charge, -0.05, charge_ceiling);
    }
    // Exact solution of the first-order heating over the step, stable for any dt.
    const double tau = m_heat_capacity * m_thermal_resistance;
    // The temperature this heat would reach if it lasted: 100 W at 0.5625 K/W settles 56.25 K
    // above ambient.
    const double settled = m_ambient + heat * m_thermal_resistance;
    m_temperature = settled + (m_temperature - settled) * std::exp(-dt / tau);
}

double TavoSimBattery::open_circuit_voltage() const
{
    double v = 0;
    for (const cell_t &cell : m_cells)
        v += cell_open_voltage(cell);
    return v;
}

double TavoSimBattery::cell_voltage(int cell, double current) const
{
    if (cell < 0 || cell >= int(m_cells.size()))
        return 0.0;
    const cell_t &c = m_cells[std::size_t(cell)];
    return cell_open_voltage(c) + current * cell_resistance(c);
}

double TavoSimBattery::voltage(double current) const
{
    return open_circuit_voltage() + current * resistance();
}

double TavoSimBattery::resistance() const
{
    double r = 0;
    for (const cell_t &cell : m_cells)
        r += cell_resistance(cell);
    return r;
}

// Single cells may stand between -0.05 and 1.04, so the mean is clamped to keep the reported value
// within 0..1.
double TavoSimBattery::state_of_charge() const
{
    double sum = 0;
    for (const cell_t &cell : m_cells)
        sum += cell.charge;
    return m_cells.empty() ? 0.0 : std::clamp(sum / double(m_cells.size()), 0.0, 1.0);
}

double TavoSimBattery::cell_temperature(int cell) const
{
    // An unknown index gives the battery's mean temperature, where cell_voltage gives 0.
    if (cell < 0 || cell >= int(m_cells.size()))
        return m_temperature;
    return m_temperature + m_cells[std::size_t(cell)].temperature_offset;
}

} // namespace tavo
