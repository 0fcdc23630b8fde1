#pragma once
// The verdict on a battery from one run's result records: the measured capacity against the type's nominal,
// pass or fail against the type's threshold, and the cells that sag clearly below the others at the end of
// discharge. Pure computation, shared by the documents, the browser, the CSV and the history.
#include "module_records.h"

#include <QString>
#include <QVector>

namespace battery_verdict {

constexpr double default_threshold = 80.0; // % of nominal
// A cell is weak when its end-of-discharge voltage is below the median of the cells by more than this share of
// the median and by more than weak_cell_spreads standard deviations of the cells (estimated robustly, from the
// median absolute deviation).
constexpr double weak_cell_margin = 0.05;
constexpr double weak_cell_spreads = 3.0;
// Fewer cells than this have no meaningful median to compare with.
constexpr int weak_cell_minimum = 3;

enum class state { undetermined = 0, good = 1, bad = 2 };
// Why a verdict is undetermined; stored with it, so keep the numbers.
enum class reason { none = 0, no_measurement = 1, stopped_early = 2, no_nominal = 3 };

// How the run ended, as far as the station knows.
struct run_end
{
    // Stopped by the operator or by an error: the last stage record is cut short.
    bool stopped_early = false;
};

struct verdict_t
{
    state verdict = state::undetermined;
    reason why = reason::no_measurement;
    bool has_capacity = false;
    double capacity = 0; // A·h, the largest completed capacity measurement
    double nominal = 0; // A·h, 0 when unknown
    double percent = 0; // of nominal, when both are known
    double threshold = default_threshold;
    QVector<int> weak_cells; // 1-based sensor positions
    int cells = 0; // sensors looked at for weak cells; 0 when there were too few
};

// A threshold outside (0, 1000] % falls back to the default.
double usable_threshold(double threshold);

// The whole verdict. nominal <= 0 means the type has none.
verdict_t judge(const tavo::result_records_t &results, const tavo::result_series_list_t &series, double nominal,
    double threshold, run_end end);

// The capacity part only, for a measured capacity known already (a stored report without a verdict of its own).
verdict_t judge_capacity(bool has_capacity, double capacity, double nominal, double threshold);

// 1-based positions of the weak cells by the rule above; empty below weak_cell_minimum.
QVector<int> weak_cells(const QVector<double> &voltages);

// Whole percent as shown: rounded down, so a shown value never reaches the threshold the battery missed.
int shown_percent(double percent);
// A capacity or nominal as shown: at most two decimals, no trailing zeros ("36.8", "40").
QString short_number(double value);

// "Годна", "Не годна", "Не определена".
QString verdict_text(state verdict);
// "36.8 А·ч — 92 % от номинала 40 А·ч", or what is missing for it.
QString capacity_text(const verdict_t &v);
// Why an undetermined verdict is undetermined; empty otherwise.
QString reason_text(const verdict_t &v);
// "3, 7", or "нет".
QString weak_cells_text(const verdict_t &v);
// The rule the weak cells were found by.
QString weak_cells_rule();

// Weak cells stored as text and read back.
QString weak_cells_field(const QVector<int> &cells);
QVector<int> weak_cells_from_field(const QString &field);

} // namespace battery_verdict
