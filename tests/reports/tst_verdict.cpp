// The verdict on a battery: capacity against nominal and threshold, runs that measured nothing or were cut
// short, weak cells; verdicts kept with stored reports; one battery's history; the store's schema scripts.
#include "batterylookup.h"
#include "reportmigrations.h"
#include "reportqueries.h"
#include "reportrecords.h"
#include "reportverdicts.h"
#include "verdict.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QTest>

using namespace report_testing;
using namespace battery_verdict;

namespace {
// One stage per capacity (mA·h), flagged as measuring where flags says so.
tavo::result_records_t stages_of(const QVector<int> &flags, const QVector<int> &capacities)
{
    // Stages are numbered from 1 and last one hour each, with currents and voltages left at zero.
    // The loop runs over the capacities, so flags must have at least as many entries.
    tavo::result_records_t out;
    for (int i = 0; i < capacities.size(); ++i)
        out.push_back(record({ i + 1, flags[i], 0, 0, 0, 0, capacities[i], 1, 0, 0 }));
    return out;
}

// Cell voltages (mV) of one stage as its series.
tavo::result_series_t cells_of(int stage, const QVector<int> &millivolts)
{
    tavo::result_series_t s;
    // The series is tied to its stage by this number, which must match the one given by
    // stages_of(). A value's position in the list is its cell, counted from 1 in the verdicts.
    s.index = quint8(stage);
    for (int mv : millivolts)
        s.values.push_back(sensor(25000, mv));
    return s;
}

// The number of the newest schema script the program carries.
int newest_script()
{
    int newest = 0;
    const QStringList names = QDir(report_migrations::builtin_folder()).entryList({ QStringLiteral("*.sql") });
    // The number is the first three characters of the name. A name that does not begin with a
    // number converts to 0 and cannot raise the result, and with no scripts at all the function
    // returns 0.
    for (const QString &name : names)
        newest = std::max(newest, name.left(3).toInt());
    return newest;
}

// A copy of the shipped empty store in dir's data folder, brought up to schema script `upto` only.
QString store_upto(const QTemporaryDir &dir, int upto)
{
    // Uses the same layout below dir that the program looks for below its own folder, so a
    // ReportDatabase opened after set_app_dir() finds this copy. An empty string is returned when
    // copying or upgrading fails, and callers must check for it.
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    const QString path = dir.filePath(QStringLiteral("data/svcreports.db3"));
    QTemporaryDir scripts;
    const QStringList names = QDir(report_migrations::builtin_folder()).entryList({ QStringLiteral("*.sql") });
    for (const QString &name : names) {
        // Leaving the later scripts out of a temporary folder, and applying that folder, is how
        // the upgrade is stopped halfway. With upto = 1 only script 001 is copied.
        if (name.left(3).toInt() <= upto)
            QFile::copy(QDir(report_migrations::builtin_folder()).filePath(name), scripts.filePath(name));
    }
    if (!QFile::copy(QStringLiteral(":/data/svcreports.db3"), path))
        return QString();
    // A file copied out of Qt's resources is read-only, and SQLite has to write to it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The inner block ends the life of the handle before removeDatabase() is called, because
        // Qt warns about a connection that is still referred to.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("upto"));
        db.setDatabaseName(path);
        const bool ok = db.open() && report_migrations::apply(db, scripts.path());
        db.close();
        if (!ok)
            return QString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upto"));
    return path;
}
} // namespace

// The first tests work on values alone. The later ones open a store, each in a folder of its own,
// so report ids start from 1 and can be written as plain numbers.
class VerdictTest : public QObject
{
    Q_OBJECT

private slots:
    void judge_data()
    {
        QTest::addColumn<QVector<int>>("flags");
        QTest::addColumn<QVector<int>>("capacities");
        QTest::addColumn<double>("nominal");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("why");
        // A value of -1 means that no percentage is expected, and judge() then skips the
        // comparison.
        QTest::addColumn<int>("percent");

        // Enum values travel through the table as ints, which saves registering the types with
        // Qt's meta-type system.
        const int good = int(state::good), bad = int(state::bad), none = int(state::undetermined);
        const int ok = int(reason::none);
        // Only the flagged stage counts: 36.8 of 40 is 92 %. The charge of 40000 and the later
        // 37000 are larger but not flagged. Discharge is negative, so the sign is dropped.
        QTest::newRow("above the threshold") << QVector<int> { 0, 1, 0 } << QVector<int> { 40000, -36800, 37000 }
                                             << 40.0 << 80.0 << false << good << ok << 92;
        // 32 of 40 is exactly 80 %, and reaching the threshold is enough.
        QTest::newRow("at the threshold") << QVector<int> { 1 } << QVector<int> { -32000 } << 40.0 << 80.0 << false
                                          << good << ok << 80;
        // 31.99 of 40 is 79.975 %. Ordinary rounding would show 80 next to a failed verdict with a
        // threshold of 80, so the shown figure is expected as 79.
        QTest::newRow("just below, not shown as reaching it")
            << QVector<int> { 1 } << QVector<int> { -31990 } << 40.0 << 80.0 << false << bad << ok << 79;
        QTest::newRow("below the threshold") << QVector<int> { 0, 1 } << QVector<int> { 30000, -28000 } << 40.0
                                             << 80.0 << false << bad << ok << 70;
        // 34 of 40 is 85 %, which passes at 80 but fails at this type's 90.
        QTest::newRow("the type's own threshold") << QVector<int> { 1 } << QVector<int> { -34000 } << 40.0 << 90.0
                                                  << false << bad << ok << 85;
        QTest::newRow("unusable threshold: the default") << QVector<int> { 1 } << QVector<int> { -34000 } << 40.0
                                                         << 0.0 << false << good << ok << 85;
        // The second measurement, 34 of 40, gives 85 %. The first alone would give 75 and fail.
        QTest::newRow("largest of two measurements") << QVector<int> { 1, 0, 1 }
                                                     << QVector<int> { -30000, 40000, -34000 } << 40.0 << 80.0
                                                     << false << good << ok << 85;
        QTest::newRow("no capacity stage") << QVector<int> { 0, 0 } << QVector<int> { 40000, -36800 } << 40.0
                                           << 80.0 << false << none << int(reason::no_measurement) << -1;
        // A zero in a flagged stage is treated as no measurement, not as a battery with 0 %
        // capacity.
        QTest::newRow("measuring stage of zero") << QVector<int> { 1 } << QVector<int> { 0 } << 40.0 << 80.0
                                                 << false << none << int(reason::no_measurement) << -1;
        // A stop falls in the last stage of the list. Here that is the measuring one, so its 36.8
        // is only part of a discharge and must not be judged, even though it would reach 92 %.
        QTest::newRow("stopped during the measuring stage")
            << QVector<int> { 0, 1 } << QVector<int> { 40000, -36800 } << 40.0 << 80.0 << true << none
            << int(reason::stopped_early) << -1;
        // The stop hit stage 2, after the measurement in stage 1 was complete, so that result
        // stands.
        QTest::newRow("stopped after the measuring stage")
            << QVector<int> { 1, 0 } << QVector<int> { -36800, 20000 } << 40.0 << 80.0 << true << good << ok << 92;
        // The last stage was cut short and its 39 is left out although it is the largest. What
        // remains is 30 of 40, or 75 %.
        QTest::newRow("stopped in a second measurement: the first counts")
            << QVector<int> { 1, 0, 1 } << QVector<int> { -30000, 40000, -39000 } << 40.0 << 80.0 << true << bad
            << ok << 75;
        // The capacity is known here, but there is nothing to divide it by, so the reason differs
        // from the rows where nothing was measured.
        QTest::newRow("type without nominal") << QVector<int> { 1 } << QVector<int> { -36800 } << 0.0 << 80.0
                                              << false << none << int(reason::no_nominal) << -1;
        QTest::newRow("no stages") << QVector<int> {} << QVector<int> {} << 40.0 << 80.0 << false << none
                                   << int(reason::no_measurement) << -1;
    }
    void judge()
    {
        QFETCH(QVector<int>, flags);
        QFETCH(QVector<int>, capacities);
        QFETCH(double, nominal);
        QFETCH(double, threshold);
        QFETCH(bool, stopped);
        QFETCH(int, verdict);
        QFETCH(int, why);
        QFETCH(int, percent);
        // The empty braces pass no cell series, so these rows check the capacity rules on their
        // own.
        const verdict_t v = battery_verdict::judge(stages_of(flags, capacities), {}, nominal, threshold, { stopped });
        QCOMPARE(int(v.verdict), verdict);
        QCOMPARE(int(v.why), why);
        if (percent >= 0)
            QCOMPARE(shown_percent(v.percent), percent);
        // Never a pass without a measured capacity and a nominal to compare it with.
        if (v.verdict == state::good)
            QVERIFY(v.has_capacity && v.nominal > 0);
        // A reason is given exactly when the verdict is undetermined: good and bad must come
        // without one, and undetermined must not come without one.
        QCOMPARE(reason_text(v).isEmpty(), v.verdict != state::undetermined);
    }

    void texts_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<double>("nominal");
        QTest::addColumn<QString>("capacity_text");
        QTest::addColumn<QString>("verdict_text");
        QTest::newRow("good") << -36800 << 40.0 << "36.8 А·ч — 92 % от номинала 40 А·ч" << "Годна";
        // 27.55 of 40.5 is 68.02 %, shown as 68. Figures keep the decimals they need, and a whole
        // nominal such as 40 is written without any.
        QTest::newRow("bad") << -27550 << 40.5 << "27.55 А·ч — 68 % от номинала 40.5 А·ч" << "Не годна";
        // A measured capacity is still shown when the type has no nominal, with a note in place of
        // the percentage.
        QTest::newRow("no nominal") << -36800 << 0.0 << "36.8 А·ч — номинал типа не задан" << "Не определена";
        QTest::newRow("nothing measured") << 0 << 40.0 << "не измерена" << "Не определена";
    }
    void texts()
    {
        QFETCH(int, capacity);
        QFETCH(double, nominal);
        QFETCH(QString, capacity_text);
        QFETCH(QString, verdict_text);
        // One flagged stage at a fixed threshold of 80, so that each row varies only the capacity
        // and the nominal.
        const verdict_t v = battery_verdict::judge(stages_of({ 1 }, { capacity }), {}, nominal, 80, {});
        QCOMPARE(battery_verdict::capacity_text(v), capacity_text);
        QCOMPARE(battery_verdict::verdict_text(v.verdict), verdict_text);
    }

    void weakCells_data()
    {
        // Voltages are in volts, and the expected weak cells are positions counted from 1, in
        // ascending order.
        QTest::addColumn<QVector<double>>("voltages");
        QTest::addColumn<QVector<int>>("weak");
        QTest::newRow("even cells") << QVector<double> { 1.05, 1.04, 1.06, 1.05 } << QVector<int> {};
        // The third cell lies about 0.13 V below its neighbours, while the 0.02 V spread of the
        // others is ignored.
        QTest::newRow("one sagging cell") << QVector<double> { 1.05, 1.04, 0.92, 1.06, 1.05 } << QVector<int> { 3 };
        QTest::newRow("exactly at the margin is not weak")
            << QVector<double> { 2.0, 2.0, 1.9, 2.0 } << QVector<int> {};
        // Compared with the row before, the third cell is one millivolt lower, 1.899 instead of
        // 1.9, and that puts it over the limit.
        QTest::newRow("just past the margin") << QVector<double> { 2.0, 2.0, 1.899, 2.0 } << QVector<int> { 3 };
        QTest::newRow("two weak cells among many")
            << QVector<double> { 3.3, 3.31, 2.9, 3.29, 3.3, 3.32, 2.5, 3.3 } << QVector<int> { 3, 7 };
        // At the knee of discharge the cells spread out: only the one far outside that spread is weak.
        QTest::newRow("widely spread cells, one far out")
            << QVector<double> { 1.10, 1.02, 0.98, 1.06, 0.99, 1.08, 0.60, 1.04, 0.97, 1.05 } << QVector<int> { 7 };
        // Three cells are enough for a comparison, and a reading of 0.0 counts as a cell at zero
        // volts, not as a missing value.
        QTest::newRow("a dead cell") << QVector<double> { 1.2, 0.0, 1.2 } << QVector<int> { 2 };
        // With only two cells there is no telling which one is out of line, so the result is empty
        // even at 1.2 against 0.5.
        QTest::newRow("too few cells to compare") << QVector<double> { 1.2, 0.5 } << QVector<int> {};
    }
    void weakCells()
    {
        QFETCH(QVector<double>, voltages);
        QFETCH(QVector<int>, weak);
        QCOMPARE(battery_verdict::weak_cells(voltages), weak);
    }

    // The cells are read at the end of the measuring discharge, not at the end of a later charge.
    void weakCells_comeFromTheMeasuringDischarge()
    {
        // Charge, measuring discharge, charge. The sign of the capacity tells the two kinds apart.
        const tavo::result_records_t results = stages_of({ 0, 1, 0 }, { 40000, -36000, 38000 });
        // Stages 2 and 3 each have one low cell, but a different one: cell 4 at 900 mV in stage 2,
        // cell 3 at 1200 mV in stage 3. The expected answer of 4 therefore shows that stage 2 was
        // read.
        const tavo::result_series_list_t series { cells_of(1, { 1400, 1400, 1400, 1400 }),
            cells_of(2, { 1050, 1040, 1060, 900 }), cells_of(3, { 1400, 1200, 1400, 1400 }) };
        const verdict_t v = battery_verdict::judge(results, series, 40, 80, {});
        QCOMPARE(v.cells, 4);
        QCOMPARE(v.weak_cells, QVector<int> { 4 });
        QCOMPARE(weak_cells_text(v), QStringLiteral("4"));

        // Without a measuring stage: the last discharge.
        const verdict_t last = battery_verdict::judge(stages_of({ 0, 0, 0 }, { 40000, -36000, 38000 }), series, 40,
            80, {});
        // No stage is flagged now, but stage 2 is the only one with a negative capacity, so the
        // answer is the same.
        QCOMPARE(last.weak_cells, QVector<int> { 4 });
        // Nothing discharged: no cells to judge.
        QCOMPARE(battery_verdict::judge(stages_of({ 0 }, { 40000 }), series, 40, 80, {}).cells, 0);
    }

    // The verdict is stored with the report: a later change of the type's terms does not rewrite it.
    void storedVerdict_survivesAChangeOfTheType()
    {
        StoreFolder f;
        const qint64 battery = f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        const qint64 user = f.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        // Sets only the nominal. The threshold of 80 checked next is the default the schema gives
        // a new type.
        QVERIFY(f.exec(QStringLiteral("UPDATE tbattery_types SET capacity = 40")));
        QCOMPARE(f.value(QStringLiteral("SELECT threshold FROM tbattery_types")).toDouble(), 80.0);
        // A single stage whose third cell, at 900 mV, is the weak one expected in the stored
        // verdict.
        const tavo::result_series_list_t series { cells_of(1, { 1050, 1040, 900, 1060 }) };
        QVERIFY(f.store->store_report(
            user, battery, stages_of({ 1 }, { -36800 }), series, { QStringLiteral("20НКБН-40:Разряд"), false }));

        // The threshold is edited with the other columns of the types list.
        QSqlTableModel *types = f.store->types_model();
        QVERIFY(types->select());
        const int threshold_column = types->fieldIndex(QStringLiteral("threshold"));
        QVERIFY(threshold_column >= 0);
        QCOMPARE(types->headerData(threshold_column, Qt::Horizontal).toString(), QStringLiteral("Порог годности, %"));
        // The edit goes through the model as it would from the table on screen. The query below
        // sees it without a submit call, so the model writes each change at once.
        QVERIFY(types->setData(types->index(0, threshold_column), 95));
        QVERIFY(types->setData(types->index(0, types->fieldIndex(QStringLiteral("capacity"))), 30));
        QCOMPARE(f.value(QStringLiteral("SELECT capacity || '/' || threshold FROM tbattery_types")).toString(),
            QStringLiteral("30.0/95.0"));
        // Report 1 is the first in this fresh store. The verdict must still carry the terms it was
        // made with, a nominal of 40 and a threshold of 80, where 36.8 is 92 %. Judged anew
        // against 30 it would come to about 123 %.
        const report_verdicts::report_verdict kept = report_verdicts::read_verdict(f.store->database(), 1);
        QVERIFY(kept.stored);
        QCOMPARE(kept.method, QStringLiteral("20НКБН-40:Разряд"));
        QCOMPARE(int(kept.verdict.verdict), int(state::good));
        QCOMPARE(kept.verdict.nominal, 40.0);
        QCOMPARE(kept.verdict.threshold, 80.0);
        QCOMPARE(shown_percent(kept.verdict.percent), 92);
        QCOMPARE(kept.verdict.weak_cells, QVector<int> { 3 });
        QCOMPARE(kept.verdict.cells, 4);

        // A report made now is judged by the new terms.
        QVERIFY(f.store->store_report(user, battery, stages_of({ 1 }, { -28000 }), {}));
        const report_verdicts::report_verdict now = report_verdicts::read_verdict(f.store->database(), 2);
        // 28 of the new nominal of 30 is about 93 %, below the new threshold of 95. The nominal is
        // compared as well, because 28 would also have failed under the old terms.
        QCOMPARE(int(now.verdict.verdict), int(state::bad));
        QCOMPARE(now.verdict.nominal, 30.0);

        // A run cut short is stored as undetermined, never as a pass.
        QVERIFY(f.exec(QStringLiteral("UPDATE tbattery_types SET capacity = 40, threshold = 80")));
        // The run details hold an empty method name and the stopped flag. The measuring stage is
        // the last, so its 36.8 of 40 is not used.
        QVERIFY(f.store->store_report(user, battery, stages_of({ 0, 1 }, { 40000, -36800 }), {}, { {}, true }));
        const report_verdicts::report_verdict cut = report_verdicts::read_verdict(f.store->database(), 3);
        QCOMPARE(int(cut.verdict.verdict), int(state::undetermined));
        QCOMPARE(int(cut.verdict.why), int(reason::stopped_early));

        // Removing a report removes its verdict too.
        QVERIFY(f.store->remove_report(1));
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM treport_verdict WHERE id_report = 1")).toInt(), 0);
    }

    // Reports stored before verdicts were kept are judged from their stored capacity and the type's terms.
    void reportWithoutStoredVerdict_isJudgedFromItsCapacity()
    {
        StoreFolder f;
        const qint64 battery = f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        const qint64 user = f.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        QVERIFY(f.exec(QStringLiteral("UPDATE tbattery_types SET capacity = 40")));
        QVERIFY(f.store->store_report(user, battery, stages_of({ 1 }, { -30000 }), {}));
        // Deleting the verdict rows leaves the store as it would be for reports saved before
        // verdicts were kept.
        QVERIFY(f.exec(QStringLiteral("DELETE FROM treport_verdict")));
        const report_verdicts::report_verdict v = report_verdicts::read_verdict(f.store->database(), 1);
        // The flag tells a verdict worked out on reading from one taken from the store, so a
        // caller can distinguish them.
        QVERIFY(!v.stored);
        QCOMPARE(int(v.verdict.verdict), int(state::bad));
        // 30 of the type's present nominal of 40.
        QCOMPARE(shown_percent(v.verdict.percent), 75);
    }

    void history_comesBackInTimeOrder()
    {
        StoreFolder f;
        const qint64 battery = f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        // The second battery has the same type, so a history picked by type instead of by battery
        // would return four entries and not three.
        const qint64 other = f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-18"));
        const qint64 user = f.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        QVERIFY(f.exec(QStringLiteral("UPDATE tbattery_types SET capacity = 40")));
        // Stored in this order, dated out of order.
        const struct
        {
            qint64 battery;
            int capacity;
            const char *dtm;
        } reports[] = {
            { battery, -30000, "2026-03-05T10:00:00.000" },
            { battery, -38000, "2025-11-20T09:30:00.000" },
            { other, -20000, "2026-01-01T08:00:00.000" },
            { battery, -34000, "2026-01-15T16:45:00.000" },
        };
        for (const auto &r : reports) {
            QVERIFY(f.store->store_report(user, r.battery, stages_of({ 1 }, { r.capacity }), {}));
            // The date is rewritten right after each insert, while the new report still has the
            // highest id. Without this the dates would follow the order of storing, and the
            // sorting would not be tested.
            QVERIFY(f.exec(QStringLiteral("UPDATE treport SET dtm = '%1' WHERE id = (SELECT max(id) FROM treport)")
                               .arg(QLatin1String(r.dtm))));
        }
        // Expected oldest first, with the report of the other battery left out.
        const QVector<report_verdicts::history_entry> h = report_verdicts::battery_history(f.store->database(), battery);
        QCOMPARE(h.size(), 3);
        QStringList dates;
        QList<int> percents;
        for (const report_verdicts::history_entry &e : h) {
            dates << e.when.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
            percents << shown_percent(e.verdict.verdict.percent);
            QCOMPARE(e.operator_name, QStringLiteral("Иванов П."));
        }
        QCOMPARE(dates, QStringList({ "2025-11-20 09:30", "2026-01-15 16:45", "2026-03-05 10:00" }));
        // In time order the capacities are 38, 34 and 30 of 40, giving 95, 85 and 75 %. They were
        // stored as 30, 38 and 34, so both the ids and the insertion order would give another
        // sequence.
        QCOMPARE(percents, QList<int>({ 95, 85, 75 }));
        // The last entry is the newest, so this is the battery's latest verdict, and 75 % is below
        // the threshold of 80.
        QCOMPARE(int(h.last().verdict.verdict.verdict), int(state::bad));
    }

    void findBattery_bySerialNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "A-17" << true;
        QTest::newRow("blanks around") << "  A-17 \t" << true;
        QTest::newRow("unknown") << "A-99" << false;
        // An empty entry finds nothing, so clearing the search field does not pick a battery.
        QTest::newRow("empty") << "" << false;
    }
    void findBattery_bySerialNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        StoreFolder f;
        const qint64 battery = f.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        const report_verdicts::battery b = report_verdicts::find_battery(f.store->database(), typed);
        // An unknown serial number is reported through the id -1, and the type is only meaningful
        // when a battery was found.
        QCOMPARE(b.id, found ? battery : -1);
        if (found)
            QCOMPARE(b.type, QStringLiteral("20НКБН-40"));
    }

    // A store written before the schema scripts existed: brought up to date on open, its rows untouched,
    // and nothing applied twice.
    void oldStore_isUpgradedOnOpen()
    {
        QTemporaryDir dir;
        // Directs the program to this folder, so the ReportDatabase made below opens the copy in
        // its data folder.
        set_app_dir(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        const QString path = dir.filePath(QStringLiteral("data/svcreports.db3"));
        QVERIFY(QFile::copy(QStringLiteral(":/data/svcreports.db3"), path));
        // The copy from the resources is read-only, which would block both the inserts here and
        // the upgrade on open.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            // A plain connection, used so that the rows go in without the program's own opening
            // code, which would upgrade the store first.
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            old.setDatabaseName(path);
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tbattery_types (name, capacity) VALUES ('10НКБН-25', 25)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'B-1')")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tusers (sname) VALUES ('Петров')")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO treport (id_battery, id_user, dtm, total_capacity) "
                                          "VALUES (1, 1, '2024-03-01T10:00:00.000', 21.5)")));
            // The query must fail: a missing threshold column proves that the shipped store still
            // has the old schema, and so that there is something to upgrade.
            QVERIFY(!q.exec(QStringLiteral("SELECT threshold FROM tbattery_types")));
            old.close();
        }
        // Called after the block, once the handle and the query are gone, so the file is no longer
        // held when the program opens it.
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        {
            // Constructing the store is all it takes. No upgrade is called here, and the version
            // is already that of the newest script.
            ReportDatabase store;
            QSqlDatabase db = store.database();
            QCOMPARE(report_migrations::current_version(db), newest_script());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT name, capacity, threshold FROM tbattery_types")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("10НКБН-25"));
            // The old row had no threshold, so the script that adds the column must also give
            // existing types the default.
            QCOMPARE(q.value(2).toDouble(), 80.0);
            // The old report reads as before and gets a verdict from its stored capacity.
            QVERIFY(q.prepare(report_sql::report_header()));
            q.bindValue(QStringLiteral(":id"), 1);
            QVERIFY(q.exec() && q.next());
            QCOMPARE(q.value(QStringLiteral("akb_number")).toString(), QStringLiteral("B-1"));
            // 21.5 of 25 is 86 %, above the default threshold of 80.
            const report_verdicts::report_verdict v = report_verdicts::read_verdict(db, 1);
            QCOMPARE(int(v.verdict.verdict), int(state::good));
            QCOMPARE(shown_percent(v.verdict.percent), 86);
            // Applying again changes nothing.
            QVERIFY(report_migrations::apply(db));
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM schema_version")) && q.next());
            // One row per applied script, so a second pass that recorded them again would show up
            // as a higher count.
            QCOMPARE(q.value(0).toInt(), newest_script());
        }
        // The folder set above is deleted when the function returns, so the setting is dropped for
        // the tests that follow.
        set_app_dir(QString());
    }

    // The log of methods each battery ran comes from a schema script. A store whose log an earlier build made on
    // first use opens and upgrades with its rows kept; one without it gets it when opened, not on first use.
    void methodLog_comesFromTheSchemaScripts_data()
    {
        QTest::addColumn<bool>("made_on_first_use");
        QTest::newRow("store without the log") << false;
        QTest::newRow("log made by an earlier build") << true;
    }
    void methodLog_comesFromTheSchemaScripts()
    {
        QFETCH(bool, made_on_first_use);
        QTemporaryDir dir;
        set_app_dir(dir.path());
        // Stops at script 1, the state in which the log table is not yet part of the schema. The
        // table may then be there or not, depending on the row.
        const QString path = store_upto(dir, 1);
        QVERIFY(!path.isEmpty());
        if (made_on_first_use) {
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            old.setDatabaseName(path);
            QVERIFY(old.open());
            QSqlQuery q(old);
            // As the earlier build wrote it.
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tbattery_methods ("
                                          " id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
                                          " id_battery INTEGER NOT NULL REFERENCES tbattery_list (id),"
                                          " dtm DATETIME NOT NULL,"
                                          " kind INTEGER NOT NULL,"
                                          " model TEXT,"
                                          " method_id INTEGER NOT NULL,"
                                          " method_name TEXT)")));
            QVERIFY(q.exec(QStringLiteral(
                "CREATE INDEX IF NOT EXISTS battery_methods_idx ON tbattery_methods (id_battery, kind, id)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tbattery_types (name) VALUES ('20НКБН-40')")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'A-1')")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tbattery_methods (id_battery, dtm, kind, model, method_id, "
                                          "method_name) VALUES (1, '2024-03-01T10:00:00', 0, 'M', 12, 'Разряд')")));
            old.close();
        }
        // Qt ignores a name that was not added, so this is harmless in the row that skipped the
        // block above.
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        {
            ReportDatabase store;
            QSqlDatabase db = store.database();
            QCOMPARE(report_migrations::current_version(db), newest_script());
            QVERIFY(db.tables().contains(QStringLiteral("tbattery_methods")));
            QSqlQuery q(db);
            // Checked apart from the table, because a script that found the table already there
            // could still have left out its index.
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                          "AND name = 'battery_methods_idx'")) && q.next());
            // The log row written by hand must survive the upgrade, and its battery has id 1. In
            // the other row the tables are still empty, so a type and a battery are added to give
            // note_method() the same id 1 to refer to.
            if (made_on_first_use) {
                const battery_method kept = battery_lookup::last_method(store, 1, 0);
                QCOMPARE(kept.method_id, quint16(12));
                QCOMPARE(kept.name, QStringLiteral("Разряд"));
            } else {
                QVERIFY(q.exec(QStringLiteral("INSERT INTO tbattery_types (name) VALUES ('20НКБН-40')")));
                QVERIFY(q.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (1, 'A-1')")));
            }
            battery_method next;
            // The kind has to match the last argument of last_method(), which looks up one battery
            // and one kind.
            next.kind = 0;
            next.model = QStringLiteral("M");
            next.method_id = 14;
            next.name = QStringLiteral("Заряд");
            QVERIFY(battery_lookup::note_method(store, 1, next));
            // The newest entry wins: 14 replaces the kept 12 where there was one.
            QCOMPARE(battery_lookup::last_method(store, 1, 0).method_id, quint16(14));
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM tbattery_methods")) && q.next());
            // Noting a method adds a row and does not overwrite, so the kept row and the new one
            // make 2, or 1 where the log began empty.
            QCOMPARE(q.value(0).toInt(), made_on_first_use ? 2 : 1);
        }
        set_app_dir(QString());
    }

    // A script that fails leaves the store as it was and is not recorded.
    void failingScript_isRolledBack()
    {
        StoreFolder f;
        QSqlDatabase db = f.store->database();
        const int before = report_migrations::current_version(db);
        QCOMPARE(before, newest_script());
        QTemporaryDir scripts;
        // Pads the next free number to three digits, since the name's first three characters are
        // read as the number. With before = 2 the file would be 003-half.sql.
        QFile bad(scripts.filePath(QStringLiteral("%1-half.sql").arg(before + 1, 3, 10, QLatin1Char('0'))));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The first statement succeeds on its own, which gives the rollback something to undo. The
        // second fails because its table does not exist.
        bad.write("-- a table, then a statement that fails\nCREATE TABLE tpartial (a INTEGER);\n"
                  "INSERT INTO tnowhere VALUES (1);\n");
        bad.close();
        QVERIFY(!report_migrations::apply(db, scripts.path()));
        QCOMPARE(report_migrations::current_version(db), before);
        // SQLite takes back a CREATE TABLE along with the rest of a transaction, so the table must
        // be gone too. An empty record means that it is not there.
        QVERIFY(db.record(QStringLiteral("tpartial")).isEmpty());

        // Mended, it goes in once.
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file keeps its name and number. It is run again because the failed try was not
        // recorded, and it can only succeed if no tpartial was left behind.
        bad.write("CREATE TABLE tpartial (a INTEGER);\nINSERT INTO tpartial VALUES (1);\n");
        bad.close();
        QVERIFY(report_migrations::apply(db, scripts.path()));
        // The second call must skip the script, as running it again would fail on the existing
        // table. The single row counted below confirms it.
        QVERIFY(report_migrations::apply(db, scripts.path()));
        QCOMPARE(report_migrations::current_version(db), before + 1);
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM tpartial")).toInt(), 1);
    }
};

QTEST_MAIN(VerdictTest)
#include "tst_verdict.moc"
