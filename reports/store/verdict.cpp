/*
 * Judges a battery from its result records and turns the verdict into text. judge picks the
 * largest completed capacity measurement, lets judge_capacity compare it with the nominal and
 * threshold, then looks for weak cells in the voltages of a discharging stage. Reports without a
 * stored verdict enter at judge_capacity and so get no cell check. The text functions read only
 * the finished verdict, and the field functions convert the weak cell list to and from its stored
 * form.
 */
#include "verdict.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace battery_verdict {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("battery_verdict", text);
}

// The stage whose end shows the cells at the end of discharge: the measuring stage when it discharged,
// otherwise the last discharging stage; -1 when nothing discharged.
int discharge_stage(const tavo::result_records_t &results, int measuring_stage)
{
    int last = -1;
    for (const tavo::result_record_t &r : results) {
        // Only a negative capacity counts as discharge. A measuring stage that charged is
        // therefore never matched, and the last discharging stage is used.
        if (r.capacity() >= 0)
            continue;
        if (int(r.stage_number()) == measuring_stage)
            return measuring_stage;
        last = r.stage_number();
    }
    return last;
}

QVector<double> cell_voltages(const tavo::result_series_list_t &series, int stage)
{
    QVector<double> out;
    for (const tavo::result_series_t &s : series) {
        if (int(s.index) != stage)
            continue;
        // The voltage is the upper half of each word, signed and in thousandths: an upper half of
        // 3300 gives 3.3. The cast keeps small negative readings negative. Only the first series
        // of the stage is used.
        for (std::uint32_t v : s.values)
            out << std::int16_t(v >> 16) / 1000.0;
        break;
    }
    return out;
}
} // namespace

double usable_threshold(double threshold)
{
    // NaN fails the comparisons and so also ends up as the default.
    return (threshold > 0 && threshold <= 1000 && std::isfinite(threshold)) ? threshold : default_threshold;
}

verdict_t judge_capacity(bool has_capacity, double capacity, double nominal, double threshold)
{
    verdict_t v;
    v.threshold = usable_threshold(threshold);
    // Zero or a negligible capacity counts as not measured. This is tested before the nominal, so
    // no_measurement wins when both are missing.
    v.has_capacity = has_capacity && capacity > 1e-12;
    v.capacity = v.has_capacity ? capacity : 0;
    v.nominal = (nominal > 0 && std::isfinite(nominal)) ? nominal : 0;
    if (!v.has_capacity) {
        v.why = reason::no_measurement;
        return v;
    }
    if (v.nominal <= 0) {
        v.why = reason::no_nominal;
        return v;
    }
    v.percent = v.capacity / v.nominal * 100.0;
    // At the threshold the battery still passes; the small allowance keeps 32.0 of 40 at 80 %.
    v.verdict = v.percent >= v.threshold - 1e-9 ? state::good : state::bad;
    v.why = reason::none;
    return v;
}

verdict_t judge(const tavo::result_records_t &results, const tavo::result_series_list_t &series, double nominal,
    double threshold, run_end end)
{
    double largest = 0;
    int measuring_stage = -1;
    bool any_measurement = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const tavo::result_record_t &r = results[i];
        // Bit 0 of the flags marks a record that counts as a capacity measurement; other stages
        // are passed over.
        if (!(r.flags() & 1))
            continue;
        any_measurement = true;
        // A stop cuts the stage it falls into short: its capacity is no measurement.
        if (end.stopped_early && i + 1 == results.size())
            continue;
        // Records hold thousandths, with a sign for the direction: -36800 becomes 36.8. Of equal
        // capacities the earlier stage stays the measuring one.
        const double capacity = std::fabs(r.capacity() / 1000.0);
        if (capacity > largest) {
            largest = capacity;
            measuring_stage = r.stage_number();
        }
    }
    verdict_t v = judge_capacity(largest > 0, largest, nominal, threshold);
    // Set only when a measurement was begun but none was completed. If an earlier one was
    // completed, the verdict rests on it even though the run was stopped.
    if (!v.has_capacity && any_measurement && end.stopped_early)
        v.why = reason::stopped_early;

    // Runs even when the capacity is undetermined: with measuring_stage at -1 the last discharging
    // stage supplies the voltages.
    const QVector<double> voltages = cell_voltages(series, discharge_stage(results, measuring_stage));
    if (voltages.size() >= weak_cell_minimum) {
        v.cells = voltages.size();
        v.weak_cells = weak_cells(voltages);
    }
    return v;
}

QVector<int> weak_cells(const QVector<double> &voltages)
{
    QVector<int> out;
    if (voltages.size() < weak_cell_minimum)
        return out;
    QVector<double> sorted = voltages;
    std::sort(sorted.begin(), sorted.end());
    // Needs a sorted, non-empty list; an even count averages the middle two.
    const auto median_of = [](const QVector<double> &v) {
        const int n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    };
    const double median = median_of(sorted);
    // The margin is a share of the median, so it means nothing for a median of zero or below.
    if (median <= 0)
        return out;
    // Near the end of discharge every cell's voltage falls steeply, so cells spread widely: a cell is weak only
    // when it also stands out from that spread (the median deviation, scaled to a standard deviation).
    QVector<double> deviations;
    for (double v : voltages)
        deviations << std::fabs(v - median);
    std::sort(deviations.begin(), deviations.end());
    const double spread = 1.4826 * median_of(deviations);
    // The larger allowance wins. For 2.0, 2.0, 2.0, 1.8 the spread is 0 and the limit 2.0 - 0.1 =
    // 1.9, so cell 4 is weak. For 2.0, 1.9, 1.8, 1.7, 1.6 the median is 1.8 and the spread about
    // 0.148, so the limit is about 1.36 and no cell is weak, though 5 % alone would flag the last
    // two.
    const double limit = median - std::max(median * weak_cell_margin, weak_cell_spreads * spread);
    for (int i = 0; i < voltages.size(); ++i) {
        if (voltages[i] < limit)
            out << i + 1;
    }
    return out;
}

int shown_percent(double percent)
{
    // The allowance keeps 80 from showing as 79 when the division lands a hair below it; 79.99
    // still shows as 79.
    return int(std::floor(percent + 1e-6));
}

QString short_number(double value)
{
    QString text = QString::number(std::round(value * 100.0) / 100.0, 'f', 2);
    // Two fixed decimals guarantee a point, which stops the stripping: "40.00" becomes "40." and
    // then "40", never "4".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString verdict_text(state verdict)
{
    switch (verdict) {
    case state::good:
        return tr("Годна");
    case state::bad:
        return tr("Не годна");
    // A number read from the store may match no enumerator; it leaves the switch too and reads as
    // undetermined.
    case state::undetermined:
        break;
    }
    return tr("Не определена");
}

QString capacity_text(const verdict_t &v)
{
    if (!v.has_capacity)
        return tr("не измерена");
    if (v.nominal <= 0)
        return tr("%1 А·ч — номинал типа не задан").arg(short_number(v.capacity));
    return tr("%1 А·ч — %2 % от номинала %3 А·ч")
        .arg(short_number(v.capacity))
        .arg(shown_percent(v.percent))
        .arg(short_number(v.nominal));
}

QString reason_text(const verdict_t &v)
{
    if (v.verdict != state::undetermined)
        return QString();
    switch (v.why) {
    case reason::stopped_early:
        return tr("метод остановлен до конца измерения ёмкости");
    case reason::no_nominal:
        return tr("у типа АКБ не задана номинальная ёмкость");
    case reason::no_measurement:
    case reason::none:
        break;
    }
    return tr("нет завершенного этапа измерения ёмкости");
}

QString weak_cells_text(const verdict_t &v)
{
    if (v.weak_cells.isEmpty())
        return tr("нет");
    QStringList numbers;
    for (int c : v.weak_cells)
        numbers << QString::number(c);
    return numbers.join(QStringLiteral(", "));
}

QString weak_cells_rule()
{
    // The numbers come from the constants weak_cells uses, so the printed rule follows any change
    // to them.
    return tr("напряжение в конце разряда ниже медианы элементов более чем на %1 % и более чем на %2σ")
        .arg(int(std::lround(weak_cell_margin * 100)))
        .arg(int(weak_cell_spreads));
}

QString weak_cells_field(const QVector<int> &cells)
{
    QStringList numbers;
    for (int c : cells)
        numbers << QString::number(c);
    return numbers.join(QLatin1Char(','));
}

QVector<int> weak_cells_from_field(const QString &field)
{
    QVector<int> out;
    const QStringList parts = field.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        // Parts that are not whole numbers are dropped: "3,x,7" gives 3 and 7, and an empty field
        // gives an empty list.
        if (ok)
            out << n;
    }
    return out;
}

} // namespace battery_verdict
