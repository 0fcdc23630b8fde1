/*
 * Names the parameter codes, the bits of the state word and the codes to read when a session
 * opens. The entry walker compares the code byte of received entries with these names, and
 * param_value picks a display form by them.
 */
#pragma once
// The numbered parameters through which a module describes its channel.
#include <QtGlobal>
#include <array>

namespace tavo {

// The numbers are what travels in an entry's code byte, so they must stay as they are and within 0
// to 255. A code without a case in display_kind is shown as an unsigned 32-bit number.
enum param_code : int {
    param_session = 0,
    param_state = 1,
    param_work_time = 2,
    param_time_limit = 3,
    param_current = 4,
    param_current_limit = 5,
    param_voltage = 6,
    param_voltage_limit = 7,
    param_capacity = 8,
    param_values9 = 9,
    param_stage_number = 10,
    param_cycle_number = 11,
    param_error = 12,
    param_13 = 13,
    param_14 = 14,
    param_temperature = 15,
    param_16 = 16,
    param_electrolyte_voltage = 17,
    param_cell_count = 20,
    param_mode = 21,
    param_22 = 22,
    param_fans = 25,
    param_output_power = 26,
    param_net_settings = 47,
    param_calib_voltage = 48,
    param_calib_current = 49,
    param_max_voltage = 64,
    param_max_current = 65,
    param_max_discharge_current = 66,
    param_67 = 67,
    param_68 = 68,
    param_69 = 69,
    param_unit_version = 74,
    param_unit_modification = 75,
    param_fw_version = 76,
    param_77 = 77,
    param_max_discharge_power = 81,
    param_fw_modification = 83,
    param_max_charge_power = 86,
    // This code, param_method and param_results are listed in value_runs_to_end; another code
    // whose value may exceed 255 bytes has to be added there too.
    param_eprom_method = 87,
    param_method = 88,
    param_temperature_main = 96,
    // Eight bytes per cell; param_results takes 26 per record, and a param_result_series record 2
    // plus 4 per value.
    param_cells = 100,
    param_results = 101,
    param_hv_bus_voltage = 103,
    param_mains_voltage = 104,
    param_consumed_current = 105,
    param_log_106 = 106,
    param_log_107 = 107,
    param_log_108 = 108,
    param_result_series = 109,
    param_restart_count = 151,
    param_restart_timeout = 156,
    param_protection_limit = 157,
    param_load_break_off = 159,
    param_load_break_timeout = 160,
    param_service_mode = 250,
};

// Bits of the param_state word.
enum state_bit : quint16 {
    state_running = 0x20,
    state_paused = 0x40,
    state_reset_error = 0x80,
};

// Codes read once when a channel's session opens.
inline constexpr std::array<quint8, 11> info_param_codes = {
    param_22,
    param_max_voltage,
    param_max_current,
    param_max_discharge_current,
    param_67,
    param_68,
    param_69,
    param_unit_version,
    param_unit_modification,
    param_fw_version,
    param_77,
};

} // namespace tavo
