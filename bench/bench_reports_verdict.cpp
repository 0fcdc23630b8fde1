// The battery verdict's costs: opening one battery's history (1,000 reports among 100,000, in the store and in
// the history dialog), and what judging adds to storing a report of 20 stages with 255 sensors (5,100 sensor
// rows), against storing that report whole. QT_QPA_PLATFORM=offscreen.
#include "batteryhistorydialog.h"
#include "paths.h"
#include "reportdatabase.h"
#include "reportverdicts.h"

#include <QApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

tavo::result_records_t stage_records(int stages)
{
    tavo::result_records_t out;
    for (int s = 1; s <= stages; ++s) {
        tavo::result_record_t r;
        r.bytes[0] = quint8(s);
        r.bytes[1] = quint8(s % 2);
        for (int b = 2; b < 22; ++b)
            r.bytes[std::size_t(b)] = quint8(s * 7 + b);
        // Must follow the loop above, which also writes byte 21 and would otherwise leave its
        // pattern there. Odd stages get 0xFF, even ones 0.
        r.bytes[21] = s % 2 ? 0xFF : 0; // measuring stages discharge
        r.bytes[23] = 30;
        out.push_back(r);
    }
    return out;
}

tavo::result_series_list_t stage_series(int stages, int sensors)
{
    tavo::result_series_list_t out;
    for (int s = 1; s <= stages; ++s) {
        tavo::result_series_t series;
        series.index = quint8(s);
        for (int i = 0; i < sensors; ++i)
            series.values.push_back(quint32(25000 + i) | (quint32(1300 + s - (i % 50 == 0 ? 200 : 0)) << 16));
        out.push_back(series);
    }
    return out;
}

// 100 batteries with 1,000 reports each, every report with its verdict, dated in no particular order.
bool fill_store(ReportDatabase &store)
{
    QSqlDatabase db = store.database();
    QSqlQuery q(db);
    // Without a transaction each of the 200,000 inserts below would be committed singly, so the
    // fill gives up if none can be started.
    if (!db.transaction()) {
        qWarning("no transaction: %s", qPrintable(db.lastError().text()));
        return false;
    }
    q.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Иванов', 'Пётр')"));
    q.exec(QStringLiteral("INSERT INTO tbattery_types (name, capacity) VALUES ('20НКБН-40', 40)"));
    for (int b = 1; b <= 100; ++b)
        q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'N-%1')")
                   .arg(b, 3, 10, QLatin1Char('0')));
    QSqlQuery report(db);
    report.prepare(QStringLiteral("INSERT INTO treport (id_battery, id_user, dtm, total_duration, total_energy, "
                                  "total_capacity) VALUES (:b, 1, :dtm, 36000, 1.5, :c)"));
    QSqlQuery verdict(db);
    verdict.prepare(QStringLiteral("INSERT INTO treport_verdict (id_report, method, verdict, reason, capacity, nominal, "
                                   "percent, threshold) VALUES (:r, 'КТЦ', :v, 0, :c, 40, :p, 80)"));
    const QDateTime start = QDateTime::currentDateTime().addYears(-5);
    for (int r = 1; r <= 100000; ++r) {
        // Spreads the capacities over 28.0 to 40.9 in steps of 0.1, the same in each run. Report 1
        // gives 7919 % 130 = 119, so 39.9; report 10 gives 20, so 30.0. The largest product is
        // about 792 million and fits an int.
        const double capacity = 28 + (r * 7919 % 130) / 10.0;
        report.bindValue(QStringLiteral(":b"), (r - 1) % 100 + 1);
        // The factor shares no divisor with 100000, so each report gets a different slot of 25
        // minutes, in scattered order: report 1 falls in slot 4729, some 82 days after the start.
        // The last slot is about 4.75 years in, still in the past. The product passes 10 billion,
        // hence qint64.
        report.bindValue(QStringLiteral(":dtm"), start.addSecs(qint64(r) * 104729 % 100000 * 1500));
        report.bindValue(QStringLiteral(":c"), capacity);
        if (!report.exec())
            return false;
        // Ties the verdict to the report just inserted, so this has to be read before the report
        // query runs again.
        verdict.bindValue(QStringLiteral(":r"), report.lastInsertId());
        // The limit of 32 is the threshold of 80 percent of the nominal 40, so verdict and
        // percentage agree. 39.9 is 99.75 percent and gets 1; 30.0 is 75 percent and gets 2.
        verdict.bindValue(QStringLiteral(":v"), capacity >= 32 ? 1 : 2);
        verdict.bindValue(QStringLiteral(":c"), capacity);
        verdict.bindValue(QStringLiteral(":p"), capacity / 40 * 100);
        if (!verdict.exec())
            return false;
    }
    return db.commit();
}

// Keeps the folder and the store in it together. The folder is set before the store opens, and on
// the way out the store is closed before the folder setting is cleared and the directory removed.
struct filled_store
{
    QTemporaryDir dir;
    std::unique_ptr<ReportDatabase> store;
    // False after a failed fill. The object is kept all the same, so the second benchmark skips
    // too and doesn't repeat the long fill.
    bool ok = false;
    filled_store()
    {
        set_app_dir(dir.path());
        store = std::make_unique<ReportDatabase>();
        ok = fill_store(*store);
    }
    ~filled_store()
    {
        store.reset();
        set_app_dir(QString());
    }
};

// Filled once for both history benchmarks: the benchmark runner calls each of them more than once.
std::unique_ptr<filled_store> shared_store;
// Fills the store at the first call, which the benchmarks make before their timing loop.
filled_store &store_of_100000()
{
    if (!shared_store)
        shared_store = std::make_unique<filled_store>();
    return *shared_store;
}

void BM_BatteryHistoryFromTheStore(benchmark::State &state)
{
    filled_store &f = store_of_100000();
    if (!f.ok) {
        state.SkipWithError("could not fill the store");
        return;
    }
    for (auto _ : state) {
        // Battery 50 is one of the hundred that share the reports evenly, so exactly 1,000 entries
        // must come back.
        const auto history = report_verdicts::battery_history(f.store->database(), 50);
        if (history.size() != 1000)
            state.SkipWithError("the history does not hold the battery's 1,000 reports");
        benchmark::DoNotOptimize(history.data());
    }
}

// The dialog shown, then the battery scanned in: the query, the table and the chart.
void BM_BatteryHistoryDialogOpens(benchmark::State &state)
{
    filled_store &f = store_of_100000();
    if (!f.ok) {
        state.SkipWithError("could not fill the store");
        return;
    }
    for (auto _ : state) {
        // The dialog is built and destroyed within the timed pass, so the figure covers its whole
        // life and not just the query.
        BatteryHistoryDialog dialog;
        dialog.show();
        // Serial N-050 belongs to battery 50, the one that the store benchmark reads, so the two
        // times can be set side by side.
        if (!dialog.show_serial(QStringLiteral("N-050")) || dialog.entries().size() != 1000)
            state.SkipWithError("the battery's history did not open");
        // Lets the pending paint events run, so that drawing is part of the time.
        QApplication::processEvents();
    }
}

// What judging adds to storing: the type's terms, the verdict with its weak cells, and its row.
void BM_VerdictAddedToStoring(benchmark::State &state)
{
    QTemporaryDir dir;
    set_app_dir(dir.path());
    {
        ReportDatabase store;
        QSqlDatabase db = store.database();
        QSqlQuery q(db);
        q.exec(QStringLiteral("INSERT INTO tbattery_types (name, capacity) VALUES ('20НКБН-40', 40)"));
        q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'N-1')"));
        const tavo::result_records_t records = stage_records(20);
        const tavo::result_series_list_t series = stage_series(20, 255);
        // Counted up to give each verdict a report number of its own. No treport row is written
        // here, which keeps the cost of storing the report out of the figure.
        qint64 report_id = 0;
        // One transaction surrounds the whole loop and is committed after it, so the time per pass
        // holds no commit.
        db.transaction();
        for (auto _ : state) {
            // Read again on each pass, because looking up the terms is part of what a verdict
            // costs.
            const report_verdicts::terms terms = report_verdicts::battery_terms(db, 1);
            const battery_verdict::verdict_t v
                = battery_verdict::judge(records, series, terms.nominal, terms.threshold, {});
            if (!report_verdicts::insert_verdict(db, ++report_id, v, QStringLiteral("КТЦ")))
                state.SkipWithError("the verdict was not stored");
        }
        db.commit();
    }
    // Comes after the inner block, so the store and its query are gone before the folder setting
    // is cleared and the directory deleted.
    set_app_dir(QString());
}
BENCHMARK(BM_VerdictAddedToStoring)->Unit(benchmark::kMillisecond);

// The whole report for comparison, verdict included.
void BM_StoreReportWithVerdict(benchmark::State &state)
{
    QTemporaryDir dir;
    set_app_dir(dir.path());
    {
        ReportDatabase store;
        QSqlQuery q(store.database());
        q.exec(QStringLiteral("INSERT INTO tbattery_types (name, capacity) VALUES ('20НКБН-40', 40)"));
        q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'N-1')"));
        // Same sizes as in the verdict benchmark above, so that its time can be read as a share of
        // this one.
        const tavo::result_records_t records = stage_records(20);
        const tavo::result_series_list_t series = stage_series(20, 255);
        for (auto _ : state) {
            // There is no surrounding transaction here, so whatever committing a report needs is
            // within the time.
            if (!store.store_report(1, 1, records, series, { QStringLiteral("КТЦ"), false }))
                state.SkipWithError("store_report failed");
        }
    }
    set_app_dir(QString());
}
BENCHMARK(BM_StoreReportWithVerdict)->Unit(benchmark::kMillisecond)->Iterations(20);

// After the storing ones: the first store opened is the one every later store object shares.
BENCHMARK(BM_BatteryHistoryFromTheStore)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order of registration. Once a history benchmark has run, the filled store
// stays open until main releases it, so a new benchmark that needs a store of its own has to be
// registered above these two.
BENCHMARK(BM_BatteryHistoryDialogOpens)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the shared store and removes its folder while the QApplication still exists, which a
    // global left to itself would outlive.
    shared_store.reset();
    return 0;
}
