/*
 * Converts method headers and stages to and from column maps. The table holds a method's voltage
 * and current as rates while the header holds volts and amperes, so method_from_row needs a
 * battery to scale by, and method_to_row divides the capacity out of the current again. Stage
 * rates stay relative on both sides and only change between fractions and scaled integers.
 */
#include "methodrows.h"

#include "duration.h"
#include "methodname.h"
#include "rates.h"

namespace tavo {

namespace {

// NULL or a missing key gives 0, and a larger number keeps its low 8 bits: 300 becomes 44.
quint8 to_u8(const QVariant &v)
{
    return static_cast<quint8>(v.toLongLong());
}

quint16 to_u16(const QVariant &v)
{
    return static_cast<quint16>(v.toLongLong());
}

} // namespace

// For a 12 V, 60 A·h battery, stored rates of 1 and 0.1 give 12 V and 6 A. A NULL n_cycle_count
// gives 0, which means unlimited, not the struct's default of 1. stages_count is not set here and
// stays 0.
method_t method_from_row(const QVariantMap &row, double battery_voltage, double battery_capacity)
{
    method_t m;
    m.id = to_u16(row.value(QStringLiteral("id")));
    apply_battery(m, row.value(QStringLiteral("n_volt_rate")).toDouble(),
        row.value(QStringLiteral("n_current_rate")).toDouble(), battery_voltage, battery_capacity);
    set_method_duration(m, row.value(QStringLiteral("n_duration")).toLongLong());
    m.cycles = to_u8(row.value(QStringLiteral("n_cycle_count")));
    set_method_name(m, row.value(QStringLiteral("c_name")).toString());
    return m;
}

// 5 A at 50 A·h is stored as the rate 0.1, which a 100 A·h battery reads back as 10 A. The map has
// no id; write_method_header binds that itself.
QVariantMap method_to_row(const method_t &method, const QString &name)
{
    QVariantMap row;
    row.insert(QStringLiteral("c_name"), name);
    row.insert(QStringLiteral("n_volt_rate"), 1.0);
    row.insert(QStringLiteral("n_current_rate"), method_current_rate(method));
    row.insert(QStringLiteral("n_duration"), method_duration(method));
    row.insert(QStringLiteral("n_cycle_count"), int(method.cycles));
    return row;
}

bool stage_from_row(const QVariantMap &row, stage_t &stage)
{
    const QVariant id = row.value(QStringLiteral("id"));
    if (id.isNull())
        return false;

    // A stored 0.1 becomes 1000: 0.1 × 10000 + 0.5 is 1000.5, and the fraction is dropped.
    const auto rate
        = [&row](const char *column) { return rate_to_record(row.value(QLatin1String(column)).toDouble()); };
    const auto centi
        = [&row](const char *column) { return centi_to_record(row.value(QLatin1String(column)).toDouble()); };

    // Filled as a fresh record, so a field without a column, such as marker, gets its default and
    // not what the caller's stage held before.
    stage_t s;
    s.id = to_u16(id);
    s.type = to_u8(row.value(QStringLiteral("id_type")));
    s.pos = to_u8(row.value(QStringLiteral("n_pos")));
    s.ch_duration = to_u8(row.value(QStringLiteral("n_ch_duration")));
    s.dis_duration = to_u8(row.value(QStringLiteral("n_dis_duration")));
    s.finish_flags = to_u8(row.value(QStringLiteral("n_finish_flags")));
    s.stage_flags = to_u8(row.value(QStringLiteral("n_stage_flags")));
    s.ch_volt_rate = rate("n_ch_volt_rate");
    s.dis_volt_rate = rate("n_dis_volt_rate");
    s.ch_cur_rate = rate("n_ch_cur_rate");
    s.dis_cur_rate = rate("n_dis_cur_rate");
    s.finish_voltage_rate = rate("n_finish_voltage_rate");
    s.finish_current_rate = rate("n_finish_current_rate");
    s.finish_capacity_rate = rate("n_finish_capacity_rate");
    s.finish_delta_volt_rate = rate("n_finish_delta_volt_rate");
    s.finish_temper = centi("n_finish_temper");
    s.finish_cell_volt = centi("n_finish_cell_volt");
    set_stage_finish_duration(s, row.value(QStringLiteral("n_finish_duration")).toLongLong());
    stage = s;
    return true;
}

// The keys serve write_stage as SQL column names, so they must match t_stage exactly. A column
// added here also needs a read in stage_from_row, or its value is stored but never loaded.
QVariantMap stage_to_row(const stage_t &stage)
{
    QVariantMap row;
    row.insert(QStringLiteral("id"), stage.id ? QVariant(int(stage.id)) : QVariant());
    row.insert(QStringLiteral("id_type"), int(stage.type));
    row.insert(QStringLiteral("n_pos"), int(stage.pos));
    row.insert(QStringLiteral("n_ch_volt_rate"), record_to_rate(stage.ch_volt_rate));
    row.insert(QStringLiteral("n_dis_volt_rate"), record_to_rate(stage.dis_volt_rate));
    row.insert(QStringLiteral("n_ch_cur_rate"), record_to_rate(stage.ch_cur_rate));
    row.insert(QStringLiteral("n_dis_cur_rate"), record_to_rate(stage.dis_cur_rate));
    row.insert(QStringLiteral("n_ch_duration"), int(stage.ch_duration));
    row.insert(QStringLiteral("n_dis_duration"), int(stage.dis_duration));
    row.insert(QStringLiteral("n_finish_flags"), int(stage.finish_flags));
    row.insert(QStringLiteral("n_finish_voltage_rate"), record_to_rate(stage.finish_voltage_rate));
    row.insert(QStringLiteral("n_finish_current_rate"), record_to_rate(stage.finish_current_rate));
    row.insert(QStringLiteral("n_finish_capacity_rate"), record_to_rate(stage.finish_capacity_rate));
    row.insert(QStringLiteral("n_finish_delta_volt_rate"), record_to_rate(stage.finish_delta_volt_rate));
    row.insert(QStringLiteral("n_finish_temper"), record_to_centi(stage.finish_temper));
    // The three time bytes become one number of seconds: 1:30:00 is stored as 5400.
    row.insert(QStringLiteral("n_finish_duration"), stage_finish_duration(stage));
    row.insert(QStringLiteral("n_finish_cell_volt"), record_to_centi(stage.finish_cell_volt));
    row.insert(QStringLiteral("n_stage_flags"), int(stage.stage_flags));
    return row;
}

} // namespace tavo
