// The report store: writing a 20-stage report with 255 sensors per stage, and the browser's report list (with
// the first report's stages) for one battery among 10,000 stored reports. QT_QPA_PLATFORM=offscreen.
// Each on the embedded store (argument 0) and on a server (argument 1): run under tests/support/pg-run.sh for
// the latter, which then uses a fresh database of that throwaway cluster.
#include "paths.h"
#include "pgtestdb.h"
#include "reportcommon.h"
#include "reportdatabase.h"
#include "reportsql.h"

#include <QApplication>
#include <QDateTime>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The bytes depend only on the stage number, so both engines are given identical records. Bytes 2
// to 21 hold s * 7 + b, which peaks at 161 for 20 stages and so fits a byte. Byte 1 is 1 for odd
// stages and 0 for even ones.
tavo::result_records_t stage_records(int stages)
{
    tavo::result_records_t out;
    for (int s = 1; s <= stages; ++s) {
        tavo::result_record_t r;
        r.bytes[0] = quint8(s);
        r.bytes[1] = quint8(s % 2);
        for (int b = 2; b < 22; ++b)
            r.bytes[std::size_t(b)] = quint8(s * 7 + b);
        r.bytes[23] = 30;
        out.push_back(r);
    }
    return out;
}

// One series for each stage, matched to its record by index. Each word packs 25000 + i into the
// low 16 bits and 1300 + s into the high ones: with 255 sensors the low half reaches 25254, well
// short of spilling over.
tavo::result_series_list_t stage_series(int stages, int sensors)
{
    tavo::result_series_list_t out;
    for (int s = 1; s <= stages; ++s) {
        tavo::result_series_t series;
        series.index = quint8(s);
        for (int i = 0; i < sensors; ++i)
            series.values.push_back(quint32(25000 + i) | (quint32(1300 + s) << 16));
        out.push_back(series);
    }
    return out;
}

// The engine of a benchmark's first argument, for as long as it lives: a program folder of its own, and on the
// server a database of its own.
class Engine
{
public:
    // If the server can't be used, the constructor records the reason with SkipWithError and
    // leaves ok_ false. A benchmark must then return before its timing loop.
    explicit Engine(benchmark::State &state)
    {
        // Set first, for both engines, so that the files of a run go to the temporary folder.
        set_app_dir(dir.path());
        if (state.range(0) == 0) {
            store_engine::set_location(store_engine::location());
            ok_ = true;
            return;
        }
        if (!PgTestDatabase::available()) {
            state.SkipWithError("no server: run under tests/support/pg-run.sh");
            return;
        }
        pg = std::make_unique<PgTestDatabase>();
        if (!pg->ok()) {
            state.SkipWithError(qPrintable(pg->error()));
            return;
        }
        store_engine::set_location(pg->location());
        ok_ = true;
    }
    // The body runs before the members are destroyed. So the store no longer points at the test
    // database when pg drops it, nor the program folder at dir when that is removed.
    ~Engine()
    {
        store_engine::set_location(store_engine::location());
        set_app_dir(QString());
    }
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;
    bool ok_ = false;
};

// An operator, a type and a battery, each with id 1.
bool add_battery(ReportDatabase &store)
{
    QSqlQuery q(store.database());
    return q.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Иванов', 'Пётр')"))
        && q.exec(QStringLiteral("INSERT INTO tbattery_types (name, capacity) VALUES ('20НКБН-40', 40)"))
        && q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'N-1')"));
}

void BM_StoreReport(benchmark::State &state)
{
    Engine engine(state);
    if (!engine.ok())
        return;
    {
        // Declared after the engine and in an inner block, so the store is closed before the
        // engine takes its location away.
        ReportDatabase store;
        if (!add_battery(store)) {
            state.SkipWithError("could not add the battery");
            return;
        }
        // The input is built before the loop, so only store_report is timed.
        const tavo::result_records_t records = stage_records(20);
        const tavo::result_series_list_t series = stage_series(20, 255);
        // Each pass stores the same report for the same battery once more, so later passes write
        // into a fuller store.
        for (auto _ : state) {
            if (!store.store_report(1, 1, records, series))
                state.SkipWithError("store_report failed");
        }
        // A plain counter for the output, 5,100 rows for each report; it is not multiplied by the
        // iterations or turned into a rate.
        state.counters["sensor_rows"] = 20 * 255;
    }
}
// The fixed count of 20 keeps the amount of data written the same for both engines, which keeps
// their times comparable.
BENCHMARK(BM_StoreReport)->Unit(benchmark::kMillisecond)->Iterations(20)->Arg(0)->Arg(1);

// 100 batteries of one type with 100 reports of 20 stages each.
bool fill_store(ReportDatabase &store)
{
    QSqlDatabase db = store.database();
    QSqlQuery q(db);
    db.transaction();
    q.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Иванов', 'Пётр')"));
    q.exec(QStringLiteral("INSERT INTO tbattery_types (name) VALUES ('20НКБН-40')"));
    for (int b = 1; b <= 100; ++b)
        q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'N-%1')").arg(b, 3, 10, QLatin1Char('0')));
    QSqlQuery report(db);
    report.prepare(QStringLiteral("INSERT INTO treport (id_battery, id_user, dtm, total_duration, total_energy, "
                                  "total_capacity) VALUES (:b, 1, :dtm, 36000, 1.5, 2.5)"));
    // Reports follow each other by one minute, and 10,000 minutes are just under seven days. The
    // dates run from 20 to about 13 days ago, none in the future.
    const QDateTime start = QDateTime::currentDateTime().addDays(-20);
    for (int r = 1; r <= 10000; ++r) {
        // Deals the reports out in turn: 1 goes to battery 1, 100 to battery 100 and 101 to
        // battery 1 again. A battery's 100 reports are thus spread through the whole table.
        report.bindValue(QStringLiteral(":b"), (r - 1) % 100 + 1);
        // The date goes through report_dialect because the same statement runs on both engines.
        report.bindValue(QStringLiteral(":dtm"), report_dialect::time_value(start.addSecs(r * 60)));
        if (!report.exec())
            return false;
    }
    // Twenty stages for every report, made by the engine itself.
    if (!q.exec(QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 20) "
                               "INSERT INTO treport_details (id_report, stage_number, stage_duration, i_beg, i_end, "
                               "u_beg, u_end, capacity) SELECT r.id, s.n, 1800, 10, 1, 24, 28, 1.2 FROM treport r, s")))
        return false;
    return db.commit();
}

void BM_ReportListOfOneBattery(benchmark::State &state)
{
    Engine engine(state);
    if (!engine.ok())
        return;
    {
        ReportDatabase store;
        if (!fill_store(store)) {
            state.SkipWithError("could not fill the store");
            return;
        }
        ReportCommon browser;
        browser.resize(1200, 800);
        browser.show();
        // The type is selected before the number, as a user would do it. Row 49 of the numbers is
        // one battery out of the hundred.
        browser.findChild<QTableView *>(QStringLiteral("TypesTable"))->setCurrentIndex(store.types_model()->index(0, 1));
        auto *numbers = browser.findChild<QTableView *>(QStringLiteral("NumbersTable"));
        numbers->setCurrentIndex(store.numbers_model()->index(49, store.serial_column()));
        // The check below expects all 100 reports of the battery, whatever their dates.
        browser.findChild<QPushButton *>(QStringLiteral("bAllTimes"))->setChecked(true);
        for (auto _ : state) {
            browser.read_reports();
            benchmark::DoNotOptimize(browser.report_list()->rowCount());
        }
        // Checked once after the loop, so that the check adds nothing to the timing.
        if (browser.report_list()->rowCount() != 100)
            state.SkipWithError("the list does not hold the battery's 100 reports");
    }
}
// Without a fixed count the library picks the number of iterations and may call the function
// several times. Each call makes a new Engine and fills its store again, outside the timed loop.
BENCHMARK(BM_ReportListOfOneBattery)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform when it is constructed. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
