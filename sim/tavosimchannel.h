#pragma once
// One simulated channel as the host sees it: session, parameter values, commands through the state word, the
// method it runs, the methods in its memory, result records and series, calibration and settings.
#include "method_full_t.h"
#include "module_records.h"
#include "tavosimbattery.h"
#include "tavosimrun.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tavo {

struct sim_channel_config
{
    int number = 1;
    int mode = 1; // 1 charger, 0 source
    sim_battery_config battery;
    sim_hw_limits limits;
};

// Mode numbers of the device text table.
enum sim_mode : quint32 {
    sim_mode_ready = 0,
    sim_mode_completed = 1,
    sim_mode_error_pause = 2,
    sim_mode_user_pause = 4,
    sim_mode_user_stop = 5,
    sim_mode_running = 6,
    sim_mode_overheat_stop = 8,
};

// Error numbers of the device text table that the simulator raises itself.
enum sim_error : quint32 {
    sim_error_none = 0,
    sim_error_battery_overheat = 5,
    sim_error_bad_stage = 10,
};

class TavoSimChannel
{
public:
    static constexpr int max_memory_methods = 32;
    // Battery temperature at which the channel stops with an overheat error, °C.
    static constexpr double overheat_limit = 55.0;
    // Heat put into the battery by an overheat fault, W.
    static constexpr double overheat_heat = 3000.0;

    TavoSimChannel(const sim_channel_config &config, double ambient, std::uint32_t seed);
    ~TavoSimChannel();

    const sim_channel_config &config() const { return m_config; }
    int number() const { return m_config.number; }

    // Opens (or keeps) the session; returns the session value: state byte, then the session number in bytes 2-3.
    quint32 open_session();
    quint32 close_session();
    quint32 session_value() const;
    bool session_open() const { return m_session_open; }
    quint8 session_byte() const { return quint8(m_session_number); }

    // The value the channel reports for a code, as it travels; false for a code it does not report.
    bool value_of(int code, std::vector<std::uint8_t> &value) const;
    // A parameter write from the host. Codes whose new value should be reported back are appended to report;
    // a request (87, 109) appends the requested code and sets requested to the asked index.
    void write(int code, const std::uint8_t *value, std::size_t size, std::vector<int> &report, int &requested);
    // The method kept at a memory index, or a result series by its stage index; false when there is none.
    bool memory_method(int index, std::vector<std::uint8_t> &wire) const;
    bool result_series(int index, std::vector<std::uint8_t> &value) const;

    void advance(double dt);

    // Faults.
    void raise_error(quint32 code);
    void start_overheat();

    // State for tests and the command line's summary.
    quint16 state_word() const;
    quint32 mode_code() const { return m_mode; }
    quint32 error_code() const { return m_error; }
    bool running() const { return m_run && !m_paused; }
    bool paused() const { return m_run && m_paused; }
    const method_full_t &method() const { return m_method; }
    const std::vector<method_full_t> &memory() const { return m_memory; }
    const result_records_t &results() const { return m_results; }
    const result_series_list_t &series() const { return m_series; }
    const TavoSimBattery &battery() const { return *m_battery; }
    const TavoSimRun *run() const { return m_run.get(); }
    double measured_voltage() const;
    double measured_current() const;
    double heatsink_temperature() const { return m_heatsink; }
    bool service_mode() const { return m_service_mode; }
    bool memory_upload() const { return m_memory_upload; }

private:
    void command(quint16 word);
    void start();
    void stop(quint32 mode);
    void set_method(const method_full_t &method);
    void collect_results();
    void end_run(quint32 mode);
    double output_power() const;

    sim_channel_config m_config;
    std::mt19937 m_random;
    std::unique_ptr<TavoSimBattery> m_battery;
    std::unique_ptr<TavoSimRun> m_run;
    bool m_paused = false;
    double m_ambient;

    bool m_session_open = false;
    quint16 m_session_number;

    quint32 m_mode = sim_mode_ready;
    quint32 m_error = sim_error_none;
    quint32 m_method_changes = 0;
    method_full_t m_method;
    std::vector<method_full_t> m_memory;
    bool m_memory_upload = false;
    result_records_t m_results;
    result_series_list_t m_series;

    double m_heatsink;
    bool m_overheating = false;
    double m_voltage_noise = 0;
    double m_current_noise = 0;
    double m_voltage_offset = 0;
    double m_current_offset = 0;
    bool m_service_mode = false;
    std::vector<std::uint8_t> m_net_settings;
    quint32 m_restart_count = 0;
    quint32 m_restart_timeout = 0;
    quint8 m_protection_limit = 3;
    quint8 m_load_break_off = 0;
    quint32 m_load_break_timeout = 0;
};

} // namespace tavo
