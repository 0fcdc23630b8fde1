#pragma once
// Runs a method on a simulated battery: stages in order with constant-current then constant-voltage regulation,
// the stage's finish conditions, cycles and the method's overall time limit; a record for every finished stage.
#include "method_full_t.h"
#include "module_records.h"
#include "tavosimbattery.h"

#include <QtGlobal>

#include <vector>

namespace tavo {

// What the channel's power stage can deliver.
struct sim_hw_limits
{
    double max_voltage = 40.0; // V
    double max_current = 50.0; // A, charge
    double max_discharge_current = 30.0; // A
};

// Bits of the state word that follow the regulation.
enum sim_state_bit : quint16 {
    sim_relay_on = 0x01,
    sim_current_out = 0x02, // into the battery
    sim_current_in = 0x04, // out of the battery
    sim_current_regulation = 0x08,
    sim_voltage_regulation = 0x10,
};

struct sim_stage_result
{
    result_record_t record;
    result_series_t series;
};

class TavoSimRun
{
public:
    enum class end_reason { none, completed, time_limit };

    // Simulated time is cut into steps of at most this many seconds, so finish conditions are seen in time.
    static constexpr double max_step = 1.0;
    // The number of records one byte can number.
    static constexpr int max_records = 255;

    TavoSimRun(const method_full_t &method, TavoSimBattery &battery, const sim_hw_limits &limits);

    // Runs for dt simulated seconds, or until the method ends.
    void advance(double dt);
    // A method written while running replaces this one; the stage number is kept when the new method has it.
    void replace_method(const method_full_t &method);
    // Ends the stage in progress early (stop, error), recording what it did so far.
    void end_stage_now();

    end_reason ended() const { return m_ended; }
    const method_full_t &method() const { return m_method; }

    double current() const { return m_current; } // A, positive into the battery
    double voltage() const { return m_battery.voltage(m_current); }
    quint16 regulation_bits() const;
    int stage_number() const;
    int cycle_number() const { return m_cycle; }
    double work_seconds() const { return m_work_time; }
    double stage_seconds() const { return m_stage_time; }
    double stage_capacity() const { return m_stage_capacity; } // A·h, signed
    // Set points of the stage in progress; the current limit is negative while discharging.
    double voltage_limit() const;
    double current_limit() const;

    // Records of the stages finished since the last call, oldest first.
    std::vector<sim_stage_result> take_results();
    int records_made() const { return m_records; }

private:
    enum class phase { rest, charge, discharge };

    const stage_t *stage() const;
    phase current_phase() const;
    void begin_stage(std::size_t index);
    void regulate();
    void step(double dt);
    bool stage_finished() const;
    bool voltage_reached(double value, double limit, double start) const;
    void record_stage();
    void next_stage();

    method_full_t m_method;
    TavoSimBattery &m_battery;
    sim_hw_limits m_limits;

    std::size_t m_index = 0;
    int m_cycle = 1;
    double m_work_time = 0;
    double m_stage_time = 0;
    double m_stage_capacity = 0;
    double m_current = 0;
    bool m_voltage_regulated = false;

    double m_begin_current = 0;
    double m_begin_voltage = 0;
    bool m_begin_taken = false;
    double m_start_voltage = 0;
    double m_start_cell_voltage = 0;
    double m_voltage_peak = 0;
    double m_voltage_trough = 0;

    int m_records = 0;
    std::vector<sim_stage_result> m_results;
    end_reason m_ended = end_reason::none;
};

} // namespace tavo
