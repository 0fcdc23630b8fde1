/*
 * Steps a method through simulated time on a battery. advance cuts the time into short steps; each
 * sets the current, moves the battery and the stage counters, then tests the method's time limit
 * and the stage's finish conditions. A finished stage is recorded before the next one begins,
 * because the record reads the live current, voltage and counters. m_current feeds the voltage,
 * the records and the state bits, so it is regulated again after each step. Records pile up until
 * take_results fetches them.
 */
#include "tavosimrun.h"

#include "duration.h"
#include "stagekinds.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavo {

namespace {

constexpr double rate_unit = 10000.0;

// Method fields hold ten-thousandths of a base value: 5000 with base 12 gives 6.
double rate(quint16 record, double base)
{
    return record / rate_unit * base;
}

// Clamped because converting a double outside the qint32 range is undefined; 12.3456 becomes
// 12346.
qint32 to_milli(double value)
{
    const double m = std::round(value * 1000.0);
    return qint32(
        std::clamp(m, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())));
}

// Sensor readings travel as 16-bit halves: out-of-range readings saturate instead of wrapping.
quint16 saturated_16(double milli)
{
    const double m = std::clamp(std::round(milli), -32768.0, 32767.0);
    return quint16(qint16(m));
}

void put_i32(result_record_t &r, std::size_t at, qint32 v)
{
    qToLittleEndian(v, r.bytes.data() + at);
}

} // namespace

// Copies the method but only refers to the battery, which must outlive the run. An empty method is
// completed at once, without a record.
TavoSimRun::TavoSimRun(const method_full_t &method, TavoSimBattery &battery, const sim_hw_limits &limits)
    : m_method(method)
    , m_battery(battery)
    , m_limits(limits)
{
    if (m_method.stages.empty())
        m_ended = end_reason::completed;
    else
        begin_stage(0);
}

const stage_t *TavoSimRun::stage() const
{
    return m_index < m_method.stages.size() ? &m_method.stages[m_index] : nullptr;
}

TavoSimRun::phase TavoSimRun::current_phase() const
{
    const stage_t *s = stage();
    if (!s || m_ended != end_reason::none)
        return phase::rest;
    const int type = s->type & stage_impulse;
    if (type == stage_impulse) {
        // An impulse stage alternates, charge first. With durations 10 and 5, stage time 12 falls
        // in the discharge part and 16 in the charge part of the second period. The minimum of 1
        // keeps the period from being zero, for which fmod gives no number.
        const double charge = std::max<int>(1, s->ch_duration);
        const double discharge = std::max<int>(1, s->dis_duration);
        return std::fmod(m_stage_time, charge + discharge) < charge ? phase::charge : phase::discharge;
    }
    if (type == stage_charge)
        return phase::charge;
    if (type == stage_discharge)
        return phase::discharge;
    return phase::rest;
}

double TavoSimRun::voltage_limit() const
{
    // s may be null, but then the phase is rest and s is not read.
    const stage_t *s = stage();
    switch (current_phase()) {
    case phase::charge:
        return std::min(rate(s->ch_volt_rate, m_method.method.voltage), m_limits.max_voltage);
    case phase::discharge:
        return rate(s->dis_volt_rate, m_method.method.voltage);
    case phase::rest:
        break;
    }
    return 0.0;
}

double TavoSimRun::current_limit() const
{
    const stage_t *s = stage();
    switch (current_phase()) {
    case phase::charge:
        return std::min(rate(s->ch_cur_rate, m_method.method.current), m_limits.max_current);
    case phase::discharge:
        return -std::min(rate(s->dis_cur_rate, m_method.method.current), m_limits.max_discharge_current);
    case phase::rest:
        break;
    }
    return 0.0;
}

// Constant current until the terminal voltage reaches the set point, then constant voltage with falling current.
void TavoSimRun::regulate()
{
    const phase p = current_phase();
    m_voltage_regulated = false;
    if (p == phase::rest) {
        m_current = 0;
        return;
    }
    const double limit = std::abs(current_limit());
    const double r = std::max(1e-6, m_battery.resistance());
    const double ocv = m_battery.open_circuit_voltage();
    // The current at which the drop over the resistance puts the terminals exactly at the voltage
    // limit. Charging to 14.4 V from 13.9 V through 0.05 ohm gives 10 A: a 20 A limit is cut to 10
    // A under voltage regulation, a 5 A limit stays under current regulation.
    const double at_voltage = p == phase::charge ? (voltage_limit() - ocv) / r : (ocv - voltage_limit()) / r;
    double magnitude = limit;
    if (at_voltage < limit) {
        // Negative when the battery is already past the limit; zero keeps the current from
        // reversing.
        magnitude = std::max(0.0, at_voltage);
        m_voltage_regulated = true;
    }
    m_current = p == phase::charge ? magnitude : -magnitude;
}

quint16 TavoSimRun::regulation_bits() const
{
    if (m_ended != end_reason::none)
        return 0;
    quint16 bits = sim_relay_on;
    if (std::abs(m_current) < 1e-3)
        return bits;
    bits |= m_current > 0 ? sim_current_out : sim_current_in;
    bits |= m_voltage_regulated ? sim_voltage_regulation : sim_current_regulation;
    return bits;
}

int TavoSimRun::stage_number() const
{
    return stage() ? int(m_index) + 1 : 0;
}

void TavoSimRun::begin_stage(std::size_t index)
{
    m_index = index;
    m_stage_time = 0;
    m_stage_capacity = 0;
    m_begin_taken = false;
    // Needs the new index and the zeroed stage time, which decide the phase; the start voltages
    // below depend on the current set here.
    regulate();
    m_start_voltage = voltage();
    m_voltage_peak = m_start_voltage;
    m_voltage_trough = m_start_voltage;
    double highest = 0;
    for (int i = 0; i < int(m_battery.cells().size()); ++i)
        highest = std::max(highest, m_battery.cell_voltage(i, m_current));
    m_start_cell_voltage = highest;
}

void TavoSimRun::step(double dt)
{
    regulate();
    if (!m_begin_taken) {
        m_begin_current = m_current;
        m_begin_voltage = voltage();
        m_begin_taken = true;
    }
    m_battery.step(m_current, dt);
    m_stage_capacity += m_current * dt / 3600.0;
    m_stage_time += dt;
    m_work_time += dt;
    const double v = voltage();
    const phase p = current_phase();
    if (p == phase::charge)
        m_voltage_peak = std::max(m_voltage_peak, v);
    else if (p == phase::discharge)
        m_voltage_trough = std::min(m_voltage_trough, v);
}

bool TavoSimRun::voltage_reached(double value, double limit, double start) const
{
    const stage_t *s = stage();
    switch (s->type & stage_impulse) {
    case stage_charge:
        return value >= limit;
    case stage_discharge:
        return value <= limit;
    case stage_impulse:
        return current_phase() == phase::charge && value >= limit;
    default:
        break;
    }
    // A rest ends when the voltage comes to the limit from the side it started on.
    return start < limit ? value >= limit : value <= limit;
}

bool TavoSimRun::stage_finished() const
{
    const stage_t *s = stage();
    if (!s)
        return true;
    // The flagged conditions are alternatives: the first one met ends the stage.
    const quint8 f = s->finish_flags;
    const method_t &m = m_method.method;
    const double v = voltage();
    if ((f & finish_by_time) && m_stage_time >= double(stage_finish_duration(*s)) - 1e-9)
        return true;
    // The regulation needs a moment before its current means anything.
    if ((f & finish_by_current) && m_stage_time >= max_step
        && std::abs(m_current) <= rate(s->finish_current_rate, m.current))
        return true;
    if ((f & finish_by_voltage) && voltage_reached(v, rate(s->finish_voltage_rate, m.voltage), m_start_voltage))
        return true;
    if (f & finish_by_delta_voltage) {
        const double delta = rate(s->finish_delta_volt_rate, m.voltage);
        const int type = s->type & stage_impulse;
        // How far the voltage has come back from its extreme: down from the peak in a charge or
        // impulse, up from the trough in a discharge, either way from the start in a pause. Base
        // 12 with rate 50 makes the delta 0.06 V, so a peak of 14.50 V and 14.43 V now end the
        // stage.
        const double moved = type == stage_discharge ? v - m_voltage_trough
            : type == stage_pause                    ? std::abs(v - m_start_voltage)
                                                     : m_voltage_peak - v;
        if (m_stage_time > 0 && moved >= delta)
            return true;
    }
    if ((f & finish_by_temperature) && m_battery.temperature() >= s->finish_temper / 100.0)
        return true;
    if ((f & finish_by_capacity) && std::abs(m_stage_capacity) >= rate(s->finish_capacity_rate, m.capacity))
        return true;
    if (f & finish_by_cell_voltage) {
        const double limit = s->finish_cell_volt / 100.0;
        const bool down = (s->type & stage_impulse) == stage_discharge
            || (current_phase() == phase::discharge && (s->type & stage_impulse) != stage_impulse);
        double highest = -1e9;
        double lowest = 1e9;
        for (int i = 0; i < int(m_battery.cells().size()); ++i) {
            const double cv = m_battery.cell_voltage(i, m_current);
            highest = std::max(highest, cv);
            lowest = std::min(lowest, cv);
        }
        // The lowest cell decides a discharge, the highest cell the other stages.
        if (down ? lowest <= limit : voltage_reached(highest, limit, m_start_cell_voltage))
            return true;
    }
    return false;
}

void TavoSimRun::record_stage()
{
    // Later stages still run but leave no record.
    if (m_records >= max_records)
        return;
    const stage_t *s = stage();
    sim_stage_result out;
    result_record_t &r = out.record;
    r.bytes[0] = quint8(++m_records);
    r.bytes[1] = (s && (s->stage_flags & stage_capacity_measure)) ? 1 : 0;
    put_i32(r, 2, to_milli(m_begin_taken ? m_begin_current : m_current));
    put_i32(r, 6, to_milli(m_current));
    put_i32(r, 10, to_milli(m_begin_taken ? m_begin_voltage : voltage()));
    put_i32(r, 14, to_milli(voltage()));
    put_i32(r, 18, to_milli(m_stage_capacity));
    const qint64 seconds = qint64(std::llround(m_stage_time));
    // 3725 s is stored as 1, 2 and 5. Hours stop at 127, the most a signed byte holds, while
    // minutes and seconds go on.
    r.bytes[22] = quint8(qint8(std::min<qint64>(127, seconds / 3600)));
    r.bytes[23] = quint8((seconds % 3600) / 60);
    r.bytes[24] = quint8(seconds % 60);

    out.series.index = r.bytes[0];
    const int cells = int(m_battery.cells().size());
    for (int i = 0; i < cells; ++i) {
        const quint16 t = saturated_16(m_battery.cell_temperature(i) * 1000.0);
        const quint16 u = saturated_16(m_battery.cell_voltage(i, m_current) * 1000.0);
        // Temperature in the low half, voltage in the high half: 25 °C and 2.1 V become 25000 and
        // 2100, packed as 0x083461A8.
        out.series.values.push_back(quint32(t) | (quint32(u) << 16));
    }
    m_results.push_back(std::move(out));
}

void TavoSimRun::next_stage()
{
    const std::size_t next = m_index + 1;
    if (next < m_method.stages.size()) {
        begin_stage(next);
        return;
    }
    const int cycles = m_method.method.cycles;
    // 0 repeats without end. With 3, m_cycle runs 1, 2, 3 and the method completes after the third
    // pass.
    if (cycles == 0 || m_cycle < cycles) {
        ++m_cycle;
        begin_stage(0);
        return;
    }
    m_ended = end_reason::completed;
    m_current = 0;
}

void TavoSimRun::advance(double dt)
{
    const qint64 limit = method_duration(m_method.method);
    while (dt > 1e-9 && m_ended == end_reason::none) {
        // 2.5 s run as 1, 1 and 0.5. The step is also cut to land on the stage's end or the
        // method's limit, and the floor of 1 ms keeps a rounding remainder from giving a zero or
        // negative step.
        double h = std::min(dt, max_step);
        const stage_t *s = stage();
        if (s->finish_flags & finish_by_time)
            h = std::min(h, std::max(1e-3, double(stage_finish_duration(*s)) - m_stage_time));
        if (limit > 0)
            h = std::min(h, std::max(1e-3, double(limit) - m_work_time));
        step(h);
        dt -= h;
        regulate();
        // Tested before the stage's own conditions, so a stage ending at the same moment is
        // recorded once and no further stage begins.
        if (limit > 0 && m_work_time >= double(limit) - 1e-9) {
            record_stage();
            m_ended = end_reason::time_limit;
            m_current = 0;
            break;
        }
        if (stage_finished()) {
            record_stage();
            next_stage();
        }
    }
}

// Leaves m_ended and the stage as they are, so a later advance would go on with the same stage. A
// stage that has not run yet gets no record.
void TavoSimRun::end_stage_now()
{
    if (m_ended == end_reason::none && stage() && m_stage_time > 0)
        record_stage();
    m_current = 0;
}

void TavoSimRun::replace_method(const method_full_t &method)
{
    m_method = method;
    if (m_method.stages.empty()) {
        m_ended = end_reason::completed;
        m_current = 0;
        return;
    }
    // A kept stage also keeps its elapsed time, capacity and voltage extremes. Cycle and work time
    // go on in either case.
    if (m_index >= m_method.stages.size())
        begin_stage(0);
    regulate();
}

std::vector<sim_stage_result> TavoSimRun::take_results()
{
    std::vector<sim_stage_result> out;
    // Empties the list but not m_records, so the numbering goes on.
    out.swap(m_results);
    return out;
}

} // namespace tavo
