#pragma once
// A simulated battery: cells with their own charge, resistance and temperature, open-circuit voltage by state of
// charge for each chemistry, heating by current and cooling to ambient.
#include <QString>

#include <random>
#include <vector>

namespace tavo {

enum class sim_chemistry { lead_acid, nickel_cadmium, lithium_ion };

// Name as given on the command line ("lead", "nicd", "liion"); ok is false for any other text.
sim_chemistry chemistry_from_name(const QString &name, bool *ok);
QString chemistry_name(sim_chemistry chemistry);
// Nominal voltage of one cell.
double cell_nominal_voltage(sim_chemistry chemistry);

struct sim_battery_config
{
    static constexpr int max_cells = 20;

    sim_chemistry chemistry = sim_chemistry::nickel_cadmium;
    double nominal_voltage = 24.0; // V
    double capacity = 40.0; // A·h
    int cells = 20; // 0: nominal voltage ÷ cell voltage
    double initial_charge = 0.5; // state of charge, 0..1

    // The cell count actually used, 1..max_cells.
    int cell_count() const;
};

class TavoSimBattery
{
public:
    struct cell_t
    {
        double charge = 0.5; // state of charge, 0..1 (may run slightly past either end)
        double capacity_factor = 1.0;
        double resistance_factor = 1.0;
        double voltage_offset = 0.0; // V
        double temperature_offset = 0.0; // °C
    };

    TavoSimBattery(const sim_battery_config &config, double ambient, std::mt19937 &random);

    const sim_battery_config &config() const { return m_config; }
    const std::vector<cell_t> &cells() const { return m_cells; }

    // Passes current (A, positive into the battery) for dt seconds.
    void step(double current, double dt);
    // Heat from outside (W) for the next steps, e.g. a failing fan next to the battery.
    void set_external_heat(double watts) { m_external_heat = watts; }

    double open_circuit_voltage() const;
    // Terminal voltage with the given current flowing.
    double voltage(double current) const;
    double cell_voltage(int cell, double current) const;
    double resistance() const;
    double state_of_charge() const;
    double temperature() const { return m_temperature; }
    double cell_temperature(int cell) const;
    double ambient() const { return m_ambient; }

private:
    double cell_open_voltage(const cell_t &cell) const;
    double cell_resistance(const cell_t &cell) const;
    double overcharge_fraction(double charge) const;

    sim_battery_config m_config;
    std::vector<cell_t> m_cells;
    double m_ambient;
    double m_temperature;
    double m_external_heat = 0.0;
    double m_heat_capacity; // J/K
    double m_thermal_resistance; // K/W to ambient
};

} // namespace tavo
