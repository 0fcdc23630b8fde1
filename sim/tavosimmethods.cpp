/*
 * Builds two ready methods from a battery's chemistry, voltage and capacity. Each starts as a
 * header from make_method(), takes its stages in order of position, and is closed by finish()
 * before it is copied to the result. Voltages in stages are rates of the nominal voltage, so the
 * same stage code fits a battery of any cell count.
 */
#include "tavosimmethods.h"

#include "duration.h"
#include "methodname.h"
#include "rates.h"
#include "stagekinds.h"

namespace tavo {

namespace {

stage_t make_stage(int pos, stage_type type)
{
    stage_t s;
    s.type = type;
    s.pos = quint8(pos);
    return s;
}

method_full_t make_method(const sim_battery_config &battery, const QString &name, quint16 id)
{
    method_full_t m;
    set_method_name(m.method, name);
    m.method.voltage = battery.nominal_voltage;
    m.method.capacity = battery.capacity;
    m.method.current = battery.capacity * 0.2;
    m.method.cycles = 1;
    m.method.id = id;
    return m;
}

// Call this after the last stage is added: it copies the method id into the stages present and
// stores their count, so a later stage would have neither.
void finish(method_full_t &m)
{
    for (stage_t &s : m.stages)
        s.id = m.method.id;
    m.method.stages_count = quint8(m.stages.size());
}

stage_t charge_stage(int pos, sim_chemistry chemistry)
{
    stage_t s = make_stage(pos, stage_charge);
    s.ch_cur_rate = rate_to_record(1.0);
    s.ch_volt_rate = rate_to_record(charge_voltage_rate(chemistry));
    s.finish_flags = finish_by_current | finish_by_time | finish_by_temperature;
    s.finish_current_rate = rate_to_record(0.1);
    s.finish_temper = centi_to_record(45.0);
    set_stage_finish_duration(s, 8 * 3600);
    return s;
}

} // namespace

// Cell charge voltage over cell nominal voltage. For nickel-cadmium 1.47 / 1.2 is 1.225, so a 24 V
// battery charges to 29.4 V. The final return also serves any value outside the enumerators.
double charge_voltage_rate(sim_chemistry chemistry)
{
    switch (chemistry) {
    case sim_chemistry::lead_acid:
        return 2.40 / 2.0;
    case sim_chemistry::lithium_ion:
        return 4.15 / 3.6;
    case sim_chemistry::nickel_cadmium:
        break;
    }
    return 1.47 / 1.2;
}

double discharge_end_rate(sim_chemistry chemistry)
{
    switch (chemistry) {
    case sim_chemistry::lead_acid:
        return 1.75 / 2.0;
    case sim_chemistry::lithium_ion:
        return 3.0 / 3.6;
    case sim_chemistry::nickel_cadmium:
        break;
    }
    return 1.0 / 1.2;
}

std::vector<method_full_t> sim_memory_methods(const sim_battery_config &battery)
{
    std::vector<method_full_t> out;

    method_full_t charge = make_method(battery, QStringLiteral("Заряд 0.2C"), 1);
    charge.stages.push_back(charge_stage(1, battery.chemistry));
    finish(charge);
    out.push_back(charge);

    method_full_t check = make_method(battery, QStringLiteral("Контрольно-тренировочный цикл"), 2);
    check.stages.push_back(charge_stage(1, battery.chemistry));
    stage_t rest = make_stage(2, stage_pause);
    rest.finish_flags = finish_by_time;
    set_stage_finish_duration(rest, 3600);
    check.stages.push_back(rest);
    stage_t discharge = make_stage(3, stage_discharge);
    discharge.dis_cur_rate = rate_to_record(1.0);
    // The voltage setting lies 5 % below the finish voltage, so the finish condition is met first:
    // for 24 V nickel-cadmium, 19 V against 20 V.
    discharge.dis_volt_rate = rate_to_record(discharge_end_rate(battery.chemistry) * 0.95);
    discharge.finish_flags = finish_by_voltage | finish_by_time;
    discharge.finish_voltage_rate = rate_to_record(discharge_end_rate(battery.chemistry));
    discharge.stage_flags = stage_capacity_measure;
    set_stage_finish_duration(discharge, 6 * 3600);
    check.stages.push_back(discharge);
    check.stages.push_back(charge_stage(4, battery.chemistry));
    finish(check);
    out.push_back(check);
    return out;
}

} // namespace tavo
