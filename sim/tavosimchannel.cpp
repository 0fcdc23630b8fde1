/*
 * Simulates one channel of the module: a battery, the method it holds, the run that carries the
 * method out, and the values a host reads and writes by code. Commands and settings come in
 * through write, advance moves either the run or the resting battery by a time step, and value_of
 * encodes the present state as bytes. A channel is active while a run exists and is not paused.
 * Noise is drawn once per step and stored, so readings taken between two steps agree with each
 * other.
 */
#include "tavosimchannel.h"

#include "logging.h"
#include "method_wire.h"
#include "param_code.h"
#include "tavosimmethods.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavo {

namespace {

constexpr quint8 service_mode_key = 0xAA;
constexpr quint8 memory_upload_mode = 7;
constexpr double converter_efficiency = 0.92;
constexpr double mains_voltage = 380.0;
constexpr double bus_voltage = 537.0;

// The type named at the call sets the field width: 0x0409 as quint32 becomes 09 04 00 00. The
// address is taken after the resize, which may move the buffer.
template<typename T> void put(std::vector<std::uint8_t> &out, T v)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    qToLittleEndian(v, out.data() + at);
}

// A value shorter than T is filled up with zero bytes and extra bytes are ignored, so a one-byte
// write of a quint32 setting works. A short negative number would not keep its sign, so the signed
// reads check for four bytes first.
template<typename T> T get(const std::uint8_t *value, std::size_t size)
{
    std::uint8_t bytes[sizeof(T)] = {};
    std::memcpy(bytes, value, std::min(size, sizeof(T)));
    return qFromLittleEndian<T>(bytes);
}

// Values travel as whole thousandths, 26.4 as 26400. Clamping comes before the cast because
// converting a double outside the range of qint32 is undefined.
qint32 milli(double v)
{
    const double m = std::round(v * 1000.0);
    return qint32(
        std::clamp(m, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())));
}

void put_fixed(std::vector<std::uint8_t> &out, double v)
{
    put<qint32>(out, milli(v));
}

// Seconds go first, then minutes and hours: 3725 s becomes 5, 2, 1.
void put_hms(std::vector<std::uint8_t> &out, qint64 seconds)
{
    out.push_back(quint8(seconds % 60));
    out.push_back(quint8((seconds % 3600) / 60));
    out.push_back(quint8(seconds / 3600));
}

// Compares the encoded form, so a difference that the encoding does not carry does not count as a
// change.
bool same_method(const method_full_t &a, const method_full_t &b)
{
    return method_to_wire(a) == method_to_wire(b);
}

} // namespace

TavoSimChannel::TavoSimChannel(const sim_channel_config &config, double ambient, std::uint32_t seed)
    : m_config(config)
    , m_random(seed)
    , m_ambient(ambient)
    , m_heatsink(ambient)
{
    // The battery draws from the generator before the session number does; swapping them changes
    // what a seed gives.
    m_battery = std::make_unique<TavoSimBattery>(config.battery, ambient, m_random);
    // Takes back the cell count and capacity the battery settled on, so that the memory methods
    // below are made for the battery actually simulated.
    m_config.battery = m_battery->config();
    m_session_number = quint16(std::uniform_int_distribution<int>(1, 200)(m_random));
    m_memory = sim_memory_methods(m_config.battery);
    m_method = fresh_method();
    m_net_settings = { 127, 0, 0, 1, 255, 0, 0, 0, 0x88, 0x13 };
}

TavoSimChannel::~TavoSimChannel() = default;

// Opening a session that is already open keeps its number. After 255 the next number is 1, so 0
// does not occur.
quint32 TavoSimChannel::open_session()
{
    if (!m_session_open) {
        // A new session gets a new number; reports carry its low byte, so it stays within 1..255.
        m_session_number = quint16(m_session_number % 255 + 1);
        m_session_open = true;
    }
    return session_value();
}

// The number stays as it was, so the answer names the session that just ended.
quint32 TavoSimChannel::close_session()
{
    m_session_open = false;
    m_memory_upload = false;
    return session_value();
}

// Bit 0 tells whether the session is open and the upper half holds the number: session 5 reads
// 0x00050001 open and 0x00050000 closed.
quint32 TavoSimChannel::session_value() const
{
    return (m_session_open ? 1u : 0u) | (quint32(m_session_number) << 16);
}

// Running and paused exclude each other, and the error bit may join either or stand alone. The
// same bit means an error is present when read, and asks to clear it when written.
quint16 TavoSimChannel::state_word() const
{
    quint16 word = 0;
    if (m_run && !m_paused)
        word |= state_running | m_run->regulation_bits();
    if (m_run && m_paused)
        word |= state_paused;
    if (m_error != sim_error_none)
        word |= state_reset_error;
    return word;
}

double TavoSimChannel::measured_voltage() const
{
    const double current = m_run && !m_paused ? m_run->current() : 0.0;
    return m_battery->voltage(current) + m_voltage_noise + m_voltage_offset;
}

double TavoSimChannel::measured_current() const
{
    // Without current the reading is exactly 0, with neither noise nor calibration offset, so a
    // resting channel does not seem to move charge.
    const double current = m_run && !m_paused ? m_run->current() : 0.0;
    if (std::abs(current) < 1e-6)
        return 0.0;
    return current + m_current_noise + m_current_offset;
}

double TavoSimChannel::output_power() const
{
    return measured_voltage() * measured_current();
}

// Clears v first, so an unknown code returns false with v empty. Stored methods and result series
// need an index as well and are served by memory_method and result_series instead.
bool TavoSimChannel::value_of(int code, std::vector<std::uint8_t> &v) const
{
    v.clear();
    const bool active = m_run && !m_paused;
    switch (code) {
    case param_session:
        put<quint32>(v, session_value());
        return true;
    case param_state:
        put<quint16>(v, state_word());
        return true;
    case param_work_time:
        put_hms(v, m_run ? qint64(m_run->work_seconds()) : 0);
        return true;
    case param_time_limit:
        v = { m_method.method.seconds, m_method.method.minutes, m_method.method.hours };
        return true;
    case param_current:
        put_fixed(v, measured_current());
        return true;
    case param_current_limit:
        // Both limits read 0 during a pause, while work time, stage and cycle keep their values
        // because the run still exists.
        put_fixed(v, active ? m_run->current_limit() : 0.0);
        return true;
    case param_voltage:
        put_fixed(v, measured_voltage());
        return true;
    case param_voltage_limit:
        put_fixed(v, active ? m_run->voltage_limit() : 0.0);
        return true;
    case param_capacity:
        // A source shows its output power where a charger shows the capacity moved in the stage.
        put_fixed(v, m_config.mode == 0 ? output_power() : (m_run ? m_run->stage_capacity() : 0.0));
        return true;
    case param_stage_number:
        put<quint32>(v, m_run ? quint32(m_run->stage_number()) : 0u);
        return true;
    case param_cycle_number:
        put<quint32>(v, m_run ? quint32(m_run->cycle_number()) : 0u);
        return true;
    case param_error:
        put<quint32>(v, m_error);
        return true;
    case param_14:
        put<quint32>(v, m_method_changes);
        return true;
    case param_temperature:
        put_fixed(v, m_battery->temperature());
        put_fixed(v, m_heatsink);
        put_fixed(v, m_ambient);
        return true;
    case param_electrolyte_voltage:
        // Half the bus voltage, less 1 V for each 400 W in either direction: 268.5 V at rest,
        // 266.5 V at 800 W.
        put_fixed(v, bus_voltage / 2.0 - std::abs(output_power()) / 400.0);
        return true;
    case param_cell_count:
        put<quint16>(v, quint16(m_battery->cells().size()));
        return true;
    case param_mode:
        put<quint32>(v, m_mode);
        return true;
    case param_22:
        put<quint32>(v, quint32(1000 + m_config.number));
        return true;
    case param_fans: {
        // Off up to 35 °C and at full speed from 55 °C: a heatsink at 45 °C gives 50.
        const int fan = std::clamp(int((m_heatsink - 35.0) * 5.0), 0, 100);
        v = { quint8(fan), quint8(fan), quint8(active ? 30 : 0) };
        return true;
    }
    case param_output_power:
        put_fixed(v, output_power());
        return true;
    case param_net_settings:
        v = m_net_settings;
        return true;
    case param_max_voltage:
        put_fixed(v, m_config.limits.max_voltage);
        return true;
    case param_max_current:
        put_fixed(v, m_config.limits.max_current);
        return true;
    case param_max_discharge_current:
        put_fixed(v, m_config.limits.max_discharge_current);
        return true;
    case param_67:
    case param_68:
    case param_69:
    case param_77:
        put<quint32>(v, 0u);
        return true;
    case param_unit_version:
        put<quint32>(v, 3u);
        return true;
    case param_unit_modification:
        put<quint32>(v, m_config.mode == 0 ? 2u : 1u);
        return true;
    case param_fw_version:
        put<quint32>(v, 0x0409u);
        return true;
    case param_fw_modification:
        put<quint32>(v, 1u);
        return true;
    case param_max_discharge_power:
        put_fixed(v, m_config.limits.max_voltage * m_config.limits.max_discharge_current);
        return true;
    case param_max_charge_power:
        put_fixed(v, m_config.limits.max_voltage * m_config.limits.max_current);
        return true;
    case param_method:
        append_method_wire(v, m_method);
        return true;
    case param_temperature_main:
        put_fixed(v, m_battery->temperature());
        return true;
    case param_cells:
        for (int i = 0; i < int(m_battery->cells().size()); ++i) {
            cell_record_t cell;
            const double current = active ? m_run->current() : 0.0;
            // The field is unsigned, so a negative voltage is raised to 0 before the cast; the
            // temperature keeps its sign.
            cell.voltage = quint32(std::max(0.0, std::round(m_battery->cell_voltage(i, current) * 1000.0)));
            cell.temperature = milli(m_battery->cell_temperature(i));
            cell.append_to(v);
        }
        return true;
    case param_results:
        for (const result_record_t &r : m_results)
            r.append_to(v);
        return true;
    case param_hv_bus_voltage:
        put_fixed(v, bus_voltage + m_voltage_noise * 100.0);
        return true;
    case param_mains_voltage:
        put_fixed(v, mains_voltage + m_voltage_noise * 200.0);
        return true;
    case param_consumed_current:
        // Line current of a three-phase supply plus 0.05 A at rest: 6000 W at 0.92 efficiency
        // draws 6522 W, and over 380 V times √3 that makes about 9.96 A.
        put_fixed(v, std::abs(output_power()) / converter_efficiency / (mains_voltage * std::sqrt(3.0)) + 0.05);
        return true;
    case param_restart_count:
        put<quint32>(v, m_restart_count);
        return true;
    case param_restart_timeout:
        put<quint32>(v, m_restart_timeout);
        return true;
    case param_protection_limit:
        v.push_back(m_protection_limit);
        return true;
    case param_load_break_off:
        v.push_back(m_load_break_off);
        return true;
    case param_load_break_timeout:
        put<quint32>(v, m_load_break_timeout);
        return true;
    default:
        break;
    }
    return false;
}

// Appends to report the codes that a write answers with. It sets requested only for a stored
// method or a result series, so the caller must give it a starting value.
void TavoSimChannel::write(
    int code, const std::uint8_t *value, std::size_t size, std::vector<int> &report, int &requested)
{
    // Also lets the cases below read value[0] without a check of their own.
    if (size == 0)
        return;
    // Memory upload lasts while the host writes methods; anything else ends it.
    if (code != param_method)
        m_memory_upload = false;
    switch (code) {
    case param_state:
        // State, mode and error are reported even if the command changed nothing, so the host
        // learns of a refusal too.
        command(get<quint16>(value, size));
        report.push_back(param_state);
        report.push_back(param_mode);
        report.push_back(param_error);
        break;
    case param_method: {
        method_full_t m;
        method_from_wire(value, size, m);
        // During an upload the method joins the memory list, and is dropped once the list is full;
        // otherwise it becomes the channel's current method.
        if (m_memory_upload) {
            if (int(m_memory.size()) < max_memory_methods)
                m_memory.push_back(m);
        } else {
            set_method(m);
        }
        break;
    }
    case param_eprom_method:
        requested = value[0];
        report.push_back(param_eprom_method);
        break;
    case param_mode:
        // The flag was cleared above and is set again here. Repeating this write empties the list
        // and starts the upload over.
        if (value[0] == memory_upload_mode) {
            m_memory_upload = true;
            m_memory.clear();
        }
        break;
    case param_result_series:
        requested = value[0];
        report.push_back(param_result_series);
        break;
    case param_net_settings:
        if (size >= 10) {
            m_net_settings.assign(value, value + 10);
            report.push_back(param_net_settings);
        }
        break;
    case param_calib_voltage:
        // The host sends the true voltage in thousandths. Taking the old offset out of the reading
        // first makes the new one replace it instead of adding up: a raw 24.100 V against a true
        // 24.000 V gives -0.100.
        if (size >= 4)
            m_voltage_offset = get<qint32>(value, size) / 1000.0 - (measured_voltage() - m_voltage_offset);
        break;
    case param_calib_current:
        if (size >= 4)
            m_current_offset = get<qint32>(value, size) / 1000.0 - (measured_current() - m_current_offset);
        break;
    case param_restart_count:
        m_restart_count = get<quint32>(value, size);
        report.push_back(code);
        break;
    case param_restart_timeout:
        m_restart_timeout = get<quint32>(value, size);
        report.push_back(code);
        break;
    case param_protection_limit:
        m_protection_limit = value[0];
        report.push_back(code);
        break;
    case param_load_break_off:
        m_load_break_off = value[0];
        report.push_back(code);
        break;
    case param_load_break_timeout:
        m_load_break_timeout = get<quint32>(value, size);
        report.push_back(code);
        break;
    case param_service_mode:
        if (value[0] == service_mode_key)
            m_service_mode = true;
        break;
    default:
        qCDebug(lcSim) << "channel" << m_config.number << "ignores a write of code" << code;
        break;
    }
}

// The index counts from 0 in upload order; on false the buffer is left untouched.
bool TavoSimChannel::memory_method(int index, std::vector<std::uint8_t> &wire) const
{
    if (index < 0 || index >= int(m_memory.size()))
        return false;
    wire.clear();
    append_method_wire(wire, m_memory[std::size_t(index)]);
    return true;
}

// Looks for the index stored in the series, not its position in the list, and leaves value
// untouched when there is none.
bool TavoSimChannel::result_series(int index, std::vector<std::uint8_t> &value) const
{
    for (const result_series_t &s : m_series) {
        if (s.index == index) {
            value.clear();
            s.append_to(value);
            return true;
        }
    }
    return false;
}

void TavoSimChannel::command(quint16 word)
{
    // Clearing an error comes before the other bits and ends the command, so resuming takes a
    // second write.
    if (word & state_reset_error) {
        m_error = sim_error_none;
        return;
    }
    // Resumes a paused run unless an error stands, starts one if there is none, and does nothing
    // while one is active.
    if (word & state_running) {
        if (m_run && m_paused) {
            if (m_error != sim_error_none)
                return;
            m_paused = false;
            m_mode = sim_mode_running;
        } else if (!m_run) {
            start();
        }
    } else if (word & state_paused) {
        if (m_run && !m_paused) {
            m_paused = true;
            m_mode = sim_mode_user_pause;
        }
    } else if (word == 0 && m_run) {
        stop(sim_mode_user_stop);
    }
}

void TavoSimChannel::start()
{
    if (m_error != sim_error_none)
        return;
    // An empty method raises an error, which then blocks further starts until it is reset.
    if (m_method.stages.empty()) {
        m_error = sim_error_bad_stage;
        return;
    }
    // Cleared here and not when a run ends, so the last run's results stay readable until the next
    // start.
    m_results.clear();
    m_series.clear();
    m_run = std::make_unique<TavoSimRun>(m_method, *m_battery, m_config.limits);
    m_paused = false;
    m_mode = sim_mode_running;
    qCDebug(lcSim) << "channel" << m_config.number << "starts a method of" << m_method.stages.size() << "stages";
}

void TavoSimChannel::stop(quint32 mode)
{
    if (!m_run)
        return;
    // The current stage is closed while the run still exists, since end_run collects the results
    // and then destroys it.
    m_run->end_stage_now();
    end_run(mode);
}

void TavoSimChannel::end_run(quint32 mode)
{
    // Must precede the reset, which takes the run and its uncollected results away.
    collect_results();
    m_run.reset();
    m_paused = false;
    m_mode = mode;
    qCDebug(lcSim) << "channel" << m_config.number << "ends its method, mode" << mode << "with" << m_results.size()
                   << "stage records";
}

void TavoSimChannel::set_method(const method_full_t &method)
{
    // Compared before the assignment below, which would make the two equal.
    const bool changed = !same_method(method, m_method);
    m_method = method;
    // The count follows the stages actually held, whatever the sender put in that field.
    m_method.method.stages_count = quint8(m_method.stages.size());
    if (m_run && changed) {
        m_run->replace_method(m_method);
        // Counts changes to an active run, which param_14 reports; a change made during a pause
        // reaches the run but is not counted.
        if (!m_paused)
            ++m_method_changes;
    }
}

void TavoSimChannel::collect_results()
{
    if (!m_run)
        return;
    // Each result adds one record and one series, so the two lists stay in step.
    for (sim_stage_result &r : m_run->take_results()) {
        m_results.push_back(r.record);
        m_series.push_back(std::move(r.series));
    }
}

void TavoSimChannel::raise_error(quint32 code)
{
    if (code == sim_error_none)
        return;
    m_error = code;
    // An error pauses the run instead of ending it, so the host can clear the error and resume. A
    // run the user had already paused keeps its mode.
    if (m_run && !m_paused) {
        m_paused = true;
        m_mode = sim_mode_error_pause;
    }
    qCDebug(lcSim) << "channel" << m_config.number << "raises error" << code;
}

// The added heat stays on across steps until advance sees the limit reached and switches it off.
void TavoSimChannel::start_overheat()
{
    m_overheating = true;
    m_battery->set_external_heat(overheat_heat);
}

void TavoSimChannel::advance(double dt)
{
    if (dt <= 0)
        return;
    std::normal_distribution<double> noise(0.0, 1.0);
    const double cells = double(m_battery->cells().size());
    // Independent noise of the cells adds up by the square root of their number: 1.5 mV for one
    // cell, about 6.7 mV for 20.
    m_voltage_noise = noise(m_random) * 0.0015 * std::sqrt(cells);
    m_current_noise = noise(m_random) * 0.004;

    const bool active = m_run && !m_paused;
    if (active) {
        m_run->advance(dt);
        // Collected at every step, so finished stages can be read while the run goes on.
        collect_results();
        if (m_run->ended() != TavoSimRun::end_reason::none) {
            end_run(sim_mode_completed);
        }
    } else {
        // The battery still ages through a pause or rest: without current it drifts back towards
        // ambient.
        m_battery->step(0.0, dt);
    }

    // Worked out afresh because the run may have ended above, which leaves active out of date.
    const double current = m_run && !m_paused ? m_run->current() : 0.0;
    // Eight percent of the power heats the heatsink: 960 W loses 76.8 W, which settles 3.84 K
    // above ambient with a time constant of 2000 × 0.05 = 100 s.
    const double loss = std::abs(m_battery->voltage(current) * current) * (1.0 - converter_efficiency);
    // The heatsink's own first-order heating: 2 kJ/K, 0.05 K/W.
    const double settled = m_ambient + loss * 0.05;
    m_heatsink = settled + (m_heatsink - settled) * std::exp(-dt / 100.0);

    // The check on m_error keeps this from firing at each step while the battery cools. If the
    // host clears the error while it is still too hot, the next step raises it again.
    if (m_battery->temperature() >= overheat_limit && m_error != sim_error_battery_overheat) {
        m_error = sim_error_battery_overheat;
        m_overheating = false;
        m_battery->set_external_heat(0.0);
        // Overheating ends the run for good, unlike raise_error; without a run the mode has to be
        // set directly.
        if (m_run)
            stop(sim_mode_overheat_stop);
        else
            m_mode = sim_mode_overheat_stop;
        qCDebug(lcSim) << "channel" << m_config.number << "battery overheated";
    }
}

} // namespace tavo
