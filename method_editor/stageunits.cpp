/*
 * Converts between the records of a method and what an operator reads or types. Rates are relative
 * to the method header, so the same stage record shows other volts, amps or capacity once the
 * header changes. Values going into records are limited to the field before they are narrowed.
 */
#include "stageunits.h"

#include "duration.h"
#include "rates.h"
#include "stagekinds.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

namespace tavo {

namespace {

// Uses the TavoStagesEditor context, so these strings are looked up among that context's
// translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("TavoStagesEditor", text);
}

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

QString two_digits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// The limit is checked in double, because converting an out-of-range double to 16 bits has no
// defined result. The added half is for rounding: a scaled value of 65534.5 already gives 65535. A
// base near zero returns early, before the division.
quint16 editor_rate_record(double value, double base)
{
    if (std::fabs(base) <= zero_voltage)
        return 0;
    return value * rate_scale / base + 0.5 >= 65535.0 ? quint16(65535) : absolute_to_rate_record(value, base);
}

// For example, 700 is 70000 hundredths, more than the field holds, so 65535 is stored, which reads
// back as 655.35.
quint16 editor_centi_record(double value)
{
    return value * centi_scale >= 65535.0 ? quint16(65535) : centi_to_record(value);
}

// The result can be read back by duration_from_text: "005:30:00" gives 19800 seconds.
QString method_duration_text(const method_t &method)
{
    const duration_parts d = split_duration(method_duration(method));
    return QStringLiteral("%1:%2:%3")
        .arg(d.hours, 3, 10, QLatin1Char('0'))
        .arg(d.minutes, 2, 10, QLatin1Char('0'))
        .arg(d.seconds, 2, 10, QLatin1Char('0'));
}

// Parts count from the left, so "1:30" is an hour and a half, 5400 seconds, and a lone "90" is 90
// hours. A part that is empty, negative or not a number counts as 0, and parts after the third are
// ignored. Minutes and seconds may exceed 59. "256:0:0" is 921600 seconds and comes back as 921599
// with clamped set.
qint64 duration_from_text(const QString &text, bool *clamped)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    const qint64 scale[] = { 3600, 60, 1 };
    qint64 total = 0;
    // The sum is made in 64 bits, so even the largest unsigned hour count cannot overflow before
    // the limit is applied.
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        total += qint64(parts.at(i).trimmed().toUInt()) * scale[i];
    const bool over = total > max_method_duration;
    if (clamped)
        *clamped = over;
    return over ? max_method_duration : total;
}

QList<QPair<QString, QString>> stage_details(const stage_t &stage, const method_t &method, int kind)
{
    QList<QPair<QString, QString>> rows;
    // The row's name comes from the type passed in, charge or discharge, while the pulse row
    // depends on the type of the whole stage.
    const auto set_point = [&](int type, quint16 volt_rate, quint16 cur_rate, quint8 pulse) {
        rows << qMakePair(stage_type_name(type, kind),
            tr("U=%1 В, I=%2 А")
                .arg(fixed2(rate_record_to_absolute(volt_rate, method.voltage)),
                    fixed2(rate_record_to_absolute(cur_rate, method.current))));
        if (stage.type == stage_impulse)
            rows << qMakePair(tr("Время "), tr("%1 сек").arg(pulse));
    };
    if (stage_charges(stage.type))
        set_point(stage_charge, stage.ch_volt_rate, stage.ch_cur_rate, stage.ch_duration);
    if (stage_discharges(stage.type))
        set_point(stage_discharge, stage.dis_volt_rate, stage.dis_cur_rate, stage.dis_duration);

    // The flags are tested independently, so a stage may show several finish conditions or none.
    const quint8 flags = stage.finish_flags;
    if (flags & finish_by_time) {
        rows << qMakePair(tr("Завершение по времени"),
            QStringLiteral("%1:%2:%3")
                .arg(two_digits(stage.finish_hours), two_digits(stage.finish_minutes),
                    two_digits(stage.finish_seconds)));
    }
    if (flags & finish_by_current) {
        rows << qMakePair(tr("Завершение по I"),
            tr("%1 А").arg(fixed2(rate_record_to_absolute(stage.finish_current_rate, method.current))));
    }
    if (flags & finish_by_voltage) {
        rows << qMakePair(tr("Завершение по U"),
            tr("%1 В").arg(fixed2(rate_record_to_absolute(stage.finish_voltage_rate, method.voltage))));
    }
    // The voltage change is a rate of the header's voltage too, not an absolute number of volts.
    if (flags & finish_by_delta_voltage) {
        rows << qMakePair(tr("Завершение по ΔU"),
            tr("%1 В").arg(fixed2(rate_record_to_absolute(stage.finish_delta_volt_rate, method.voltage))));
    }
    // Cell voltage and temperature are stored in hundredths and do not depend on the header: a
    // record of 245 shows as 2.45.
    if (flags & finish_by_cell_voltage)
        rows << qMakePair(tr("Завершение по U-элемента"), tr("%1 В").arg(fixed2(record_to_centi(stage.finish_cell_volt))));
    if (flags & finish_by_temperature)
        rows << qMakePair(tr("Завершение T"), tr("%1 C").arg(fixed2(record_to_centi(stage.finish_temper))));
    if (flags & finish_by_capacity) {
        rows << qMakePair(tr("Завершение по емкости"),
            tr("%1 А*Ч").arg(fixed2(rate_record_to_absolute(stage.finish_capacity_rate, method.capacity))));
    }
    return rows;
}

} // namespace tavo
