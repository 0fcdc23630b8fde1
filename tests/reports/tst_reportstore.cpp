// The report store: totals, rows, transactions, reference lists and the list statement's period.
#include "reportqueries.h"
#include "reportrecords.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTest>

using namespace report_testing;

// QFETCH and addColumn move values through QVariant, so the record list has to be a registered
// metatype before it can serve as a column of a data table.
Q_DECLARE_METATYPE(tavo::result_records_t)

class ReportStoreTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFolder> f;

private slots:
    // Qt Test calls init() before each data row as well as each plain test, so a test starts with
    // its own database. Tests rely on this when they name ids outright, such as report 1 for the
    // first one stored.
    void init() { f = std::make_unique<StoreFolder>(); }
    // Dropping the folder here, rather than letting init() overwrite it, matters for order: the
    // assignment in init() builds the new folder before it destroys the old one. The new store
    // would then be a later instance sharing the old connection, as
    // laterInstances_shareTheFirstOnesConnectionAndModels() shows.
    void cleanup() { f.reset(); }

    void storeReport_writesTotals_data()
    {
        // The inputs are raw stage records; the other columns are the header values expected from
        // them. An invalid QVariant as capacity stands for an SQL NULL.
        QTest::addColumn<tavo::result_records_t>("results");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("energy");
        QTest::addColumn<QVariant>("capacity");
        // In a record the second number marks a measured stage, the seventh is its charge in mA·h
        // and the last three are hours, minutes and seconds. Here 600 + 3600 + 330 s gives 4530,
        // 2000 - 1500 + 500 = 1000 mA·h gives 1.0, and the only measured stage, -1500, gives a
        // capacity of 1.5 without its sign.
        QTest::newRow("three stages, middle one measured")
            << records({ { 1, 0, 10000, 1000, 24000, 28000, 2000, 0, 10, 0 },
                   { 2, 1, -5000, -5000, 28000, 20000, -1500, 1, 0, 0 },
                   { 3, 0, 4000, 500, 20000, 27500, 500, 0, 5, 30 } })
            << qint64(4530) << 1.0 << QVariant(1.5);
        // Duration and energy still count unmeasured stages: 600 + 3600 = 4200 s and 2000 - 1500 =
        // 500 mA·h. Only the capacity depends on the measured flag, and without one it is NULL
        // rather than 0.
        QTest::newRow("nothing measured")
            << records({ { 1, 0, 10000, 1000, 24000, 28000, 2000, 0, 10, 0 },
                   { 2, 0, -5000, -5000, 28000, 20000, -1500, 1, 0, 0 } })
            << qint64(4200) << 0.5 << QVariant();
        // A measured stage with zero charge yields no capacity either, so NULL covers both "not
        // measured" and "measured nothing". The durations still add up, 5 + 6 = 11 s.
        QTest::newRow("measured stages moved nothing")
            << records({ { 1, 1, 0, 0, 24000, 24000, 0, 0, 0, 5 }, { 2, 1, 0, 0, 24000, 24000, 0, 0, 0, 6 } })
            << qint64(11) << 0.0 << QVariant();
        // The capacity is the largest magnitude, not the largest signed value, the last or the
        // sum: of 800, 1200 and 1230 it takes 1230, though that stage is negative. The energy
        // keeps its signs: -800 + 1200 - 1230 = -830.
        QTest::newRow("largest magnitude of two measured")
            << records({ { 1, 1, -5000, -5000, 26000, 20000, -800, 0, 9, 0 },
                   { 2, 1, 5000, 500, 20000, 28000, 1200, 0, 15, 0 },
                   { 3, 1, -5000, -5000, 26000, 20000, -1230, 0, 14, 0 } })
            << qint64(2280) << -0.83 << QVariant(1.23);
        // An empty record list is valid input: the header is written with zero totals and a NULL
        // capacity, and no stage rows follow.
        QTest::newRow("no stages") << tavo::result_records_t() << qint64(0) << 0.0 << QVariant();
        // Summed as thousandths in floating point this left -2.8e-17, a "taken out" zero.
        QTest::newRow("+300, -100, -200 mA·h net zero")
            << records({ { 1, 0, 1, 1, 1, 1, 300, 0, 1, 0 }, { 2, 0, 1, 1, 1, 1, -100, 0, 1, 0 },
                   { 3, 0, 1, 1, 1, 1, -200, 0, 1, 0 } })
            << qint64(180) << 0.0 << QVariant();
    }
    void storeReport_writesTotals()
    {
        QFETCH(tavo::result_records_t, results);
        QFETCH(qint64, duration);
        QFETCH(double, energy);
        QFETCH(QVariant, capacity);
        const qint64 battery = f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-1"));
        const qint64 user = f->user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        // The empty last argument means no sensor series; a report does not need them.
        QVERIFY(f->store->store_report(user, battery, results, {}));

        QSqlQuery q(f->store->database());
        QVERIFY(q.exec(QStringLiteral(
            "SELECT id_battery, id_user, total_duration, total_energy, total_capacity, dtm FROM treport")));
        // A failed next() would leave the query without a row, and the reads below would then
        // return invalid values instead of stopping the test.
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), battery);
        QCOMPARE(q.value(1).toLongLong(), user);
        QCOMPARE(q.value(2).toLongLong(), duration);
        // Exactly: the whole mA·h divided once.
        QVERIFY2(q.value(3).toDouble() == energy, qPrintable(q.value(3).toString()));
        QCOMPARE(q.value(4).isNull(), capacity.isNull());
        if (!capacity.isNull())
            QCOMPARE(q.value(4).toDouble(), capacity.toDouble());
        // Saved as local time with milliseconds, the form the list's period bounds are compared with.
        const QDateTime saved = QDateTime::fromString(q.value(5).toString(), Qt::ISODateWithMs);
        // An unparsable text gives an invalid QDateTime, so the format is checked before the time
        // is used.
        QVERIFY(saved.isValid());
        // The difference is taken as a magnitude with a minute's margin for a slow run. A time
        // saved as UTC would miss it wherever the local offset is not zero.
        QVERIFY(qAbs(saved.secsTo(QDateTime::currentDateTime())) < 60);
        // One call writes exactly one header row, however many stages it has.
        QVERIFY(!q.next());
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport_details")).toInt(), int(results.size()));
    }

    void storeReport_writesStageAndSensorRowsInUnits()
    {
        // The values are chosen so that a swapped column or a lost sign shows: the two currents,
        // two voltages and the charge all differ, and some are negative. The duration of the first
        // stage is 2 h 3 min 4 s, which is 7200 + 180 + 4 = 7384 s.
        const tavo::result_records_t results = records({ { 1, 1, 12345, -250, 23999, 28001, -1234, 2, 3, 4 },
            { 2, 0, 7, 8, 9, 10, 11, 0, 0, 1 } });
        // The number that opens a series is its stage, and the readings follow as temperature and
        // voltage in thousandths. 32767 is the top of a signed 16-bit range, so it must come out
        // as 32.767 and not wrap.
        tavo::result_series_list_t series { tavo::result_series_t { 1, { sensor(-5500, 1300), sensor(32767, -1) } },
            tavo::result_series_t { 2, { sensor(0, 1) } } };
        QVERIFY(f->store->store_report(1, 1, results, series));
        // Thousandths are divided by 1000 on the way in, so 12345 becomes 12.345. In SQL, joining
        // a NULL makes the whole string NULL, hence the coalesce around stage_type, which
        // store_report() leaves unset.
        QCOMPARE(f->column(QStringLiteral("SELECT stage_number || '|' || stage_duration || '|' || i_beg || '|' || "
                                          "i_end || '|' || u_beg || '|' || u_end || '|' || capacity || '|' || "
                                          "coalesce(stage_type, 'null') FROM treport_details ORDER BY id")),
            QStringList({ "1|7384|12.345|-0.25|23.999|28.001|-1.234|null", "2|1|0.007|0.008|0.009|0.01|0.011|null" }));
        // Sensors are numbered from 0 within their stage by their place in the series, so the
        // count starts again at stage 2. SQLite prints a real zero as 0.0, which also shows that
        // the column holds a real and not an integer.
        QCOMPARE(f->column(QStringLiteral("SELECT stage_number || '|' || sensor_number || '|' || t || '|' || u "
                                          "FROM treport_details_sensors ORDER BY id")),
            QStringList({ "1|0|-5.5|1.3", "1|1|32.767|-0.001", "2|0|0.0|0.001" }));
    }

    void storeReport_refusesWithoutOperatorOrBattery_data()
    {
        QTest::addColumn<qint64>("user");
        QTest::addColumn<qint64>("battery");
        // -1 is also what row_id() returns for a row that does not exist, so a missing choice in a
        // list arrives here as this value. Zero is refused in the same way.
        QTest::newRow("no battery") << qint64(1) << qint64(-1);
        QTest::newRow("no operator") << qint64(-1) << qint64(1);
        QTest::newRow("neither") << qint64(-1) << qint64(-1);
        QTest::newRow("zero battery") << qint64(1) << qint64(0);
    }
    void storeReport_refusesWithoutOperatorOrBattery()
    {
        QFETCH(qint64, user);
        QFETCH(qint64, battery);
        // The record and the series are valid by themselves, so the refusal can only come from the
        // ids.
        QVERIFY(!f->store->store_report(
            user, battery, records({ { 1, 1, 1, 1, 1, 1, 1000, 0, 1, 0 } }), { series(1, 3) }));
        // A refusal must leave all three tables empty, not just skip the header.
        for (const char *table : { "treport", "treport_details", "treport_details_sensors" })
            QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
    }

    // Foreign keys are not enforced: ids that name no row are written as given.
    void storeReport_keepsIdsItDoesNotKnow()
    {
        // Only ids below 1 are refused. 77 and 99 exist in no table, yet the report is stored, and
        // other tests here depend on that when they pass ids such as 1 or 5 without creating the
        // rows.
        QVERIFY(f->store->store_report(77, 99, records({ { 1, 0, 1, 1, 1, 1, 1, 0, 0, 1 } }), {}));
        QCOMPARE(f->column(QStringLiteral("SELECT id_user || '/' || id_battery FROM treport")), QStringList { "77/99" });
    }

    void storeReport_failingHalfWay_writesNothing_data()
    {
        QTest::addColumn<QString>("table");
        // Failing in either table checks a different depth: at the second stage row, or at the
        // second reading of a series.
        QTest::newRow("stage rows") << "treport_details";
        QTest::newRow("sensor rows") << "treport_details_sensors";
    }
    void storeReport_failingHalfWay_writesNothing()
    {
        QFETCH(QString, table);
        // The second row of the table fails, after the first was written.
        QVERIFY(f->exec(QStringLiteral("CREATE TRIGGER fail_second BEFORE INSERT ON %1 "
                                       "WHEN (SELECT count(*) FROM %1) >= 1 "
                                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                            .arg(table)));
        // There must be at least two stages and two readings, or the trigger's condition would
        // never hold and the call would succeed.
        const tavo::result_records_t results
            = records({ { 1, 1, 1, 1, 1, 1, 1000, 0, 1, 0 }, { 2, 1, 1, 1, 1, 1, 1000, 0, 1, 0 } });
        // In SQLite, RAISE(ABORT) undoes only the failing statement and keeps the transaction open
        // with its earlier inserts. The empty tables below therefore prove that store_report()
        // itself rolls back.
        QVERIFY(!f->store->store_report(1, 1, results, { series(1, 4), series(2, 4) }));
        for (const char *t : { "treport", "treport_details", "treport_details_sensors" })
            QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t))).toInt(), 0);
        // The store is usable again afterwards.
        QVERIFY(f->exec(QStringLiteral("DROP TRIGGER fail_second")));
        // The same input now succeeds, and 2 series of 4 readings make 8 rows. Leftovers from the
        // failed call would raise that count.
        QVERIFY(f->store->store_report(1, 1, results, { series(1, 4), series(2, 4) }));
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport_details_sensors")).toInt(), 8);
    }

    void removeReport_removesAllItsRows_andNoOtherReports()
    {
        const tavo::result_records_t results
            = records({ { 1, 1, 1, 1, 1, 1, 1000, 0, 1, 0 }, { 2, 0, 1, 1, 1, 1, 1000, 0, 1, 0 } });
        // Both reports have the same operator, battery and stage numbers, so only the report id
        // can tell their rows apart. The different series lengths, 12 and 5, show whose readings
        // remain.
        QVERIFY(f->store->store_report(1, 1, results, { series(1, 12), series(2, 12) }));
        QVERIFY(f->store->store_report(1, 1, results, { series(1, 5), series(2, 5) }));
        QVERIFY(f->store->remove_report(1));
        QCOMPARE(f->column(QStringLiteral("SELECT id FROM treport")), QStringList { "2" });
        QCOMPARE(f->column(QStringLiteral("SELECT DISTINCT id_report FROM treport_details")), QStringList { "2" });
        QCOMPARE(f->column(QStringLiteral("SELECT DISTINCT id_report FROM treport_details_sensors")),
            QStringList { "2" });
        // 2 stages of 5 readings remain; the 24 readings of the first report are gone.
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport_details_sensors")).toInt(), 10);
    }

    void removeReport_failingHalfWay_removesNothing_data()
    {
        QTest::addColumn<QString>("table");
        // Whichever table refuses, rows already deleted from the others have to come back, so the
        // removal must be one transaction.
        QTest::newRow("stage rows refuse") << "treport_details";
        QTest::newRow("header refuses") << "treport";
    }
    void removeReport_failingHalfWay_removesNothing()
    {
        QFETCH(QString, table);
        QVERIFY(f->store->store_report(1, 1, records({ { 1, 1, 1, 1, 1, 1, 1000, 0, 1, 0 } }), { series(1, 7) }));
        QVERIFY(f->exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'locked'); END")
                            .arg(table)));
        // The trigger's abort must reach the caller as false, and the counts below must be those
        // from before the call: 1 header, 1 stage and 7 readings.
        QVERIFY(!f->store->remove_report(1));
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 1);
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport_details")).toInt(), 1);
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport_details_sensors")).toInt(), 7);
    }

    void laterInstances_shareTheFirstOnesConnectionAndModels()
    {
        // The first store has its operators model before the second instance exists, so the
        // comparison below is against a model already in use.
        QVERIFY(f->store->users_model());
        // This is a local, so it is destroyed before cleanup() drops the first store whose
        // connection it uses.
        ReportDatabase other;
        // is_shared() is true for the instance the others borrow from and false for the borrower.
        QVERIFY(f->store->is_shared());
        QVERIFY(!other.is_shared());
        // These compare pointers: it is the same model object, not an equal copy, so a change made
        // through one instance shows in the other.
        QCOMPARE(other.users_model(), f->store->users_model());
        QCOMPARE(other.types_model(), f->store->types_model());
        QCOMPARE(other.numbers_model(), f->store->numbers_model());
        // A write through the second instance is counted through the first, which confirms the
        // common database.
        QVERIFY(other.store_report(1, 1, {}, {}));
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 1);
    }

    void newOperator_getsShortNameFromTriggers()
    {
        QSqlTableModel *users = f->store->users_model();
        QVERIFY(users);
        const int row = f->store->new_row(users);
        // The table is empty, so the new row is the first one.
        QCOMPARE(row, 0);
        QVERIFY(users->setData(users->index(row, users->fieldIndex(QStringLiteral("sname"))), QStringLiteral("Иванов")));
        QVERIFY(users->setData(users->index(row, users->fieldIndex(QStringLiteral("fname"))), QStringLiteral("Пётр")));
        // A new row stays in the model until it is submitted, unlike the edit of an existing row
        // further down.
        QVERIFY(f->store->submit_rows(users));
        QCOMPARE(users->rowCount(), 1);
        // The short name was not set here; the database derives it from the surname and the first
        // initial. Seeing it in the model means that the row was read back after the insert. The
        // missing patronymic adds no stray initial.
        QCOMPARE(users->index(0, f->store->short_fio_column()).data().toString(), QStringLiteral("Иванов П."));
        QVERIFY(ReportDatabase::row_id(users, 0) > 0);
        // Row 1 is past the end, and the answer is -1, a value store_report() refuses as an id.
        QCOMPARE(ReportDatabase::row_id(users, 1), qint64(-1));
        // An edit of the existing row is written at once and renames it.
        QVERIFY(users->setData(users->index(0, users->fieldIndex(QStringLiteral("pname"))), QStringLiteral("Ильич")));
        // Read with a separate query, so the check sees what the database holds and not what the
        // model has cached. The new patronymic adds the second initial.
        QCOMPARE(f->column(QStringLiteral("SELECT short_fio FROM tusers")), QStringList { "Иванов П. И." });
    }

    void serialNumberOfAnotherType_isRejected()
    {
        // The two numbers belong to different types, so the list filtered to one type will not
        // show the other's number.
        f->battery(QStringLiteral("12СЦС-30"), QStringLiteral("N-100"));
        f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("N-200"));
        const qint64 type = f->value(QStringLiteral("SELECT id FROM tbattery_types WHERE name = '20НКБН-40'")).toLongLong();
        QVERIFY(f->store->filter_numbers(type, true));
        QSqlTableModel *numbers = f->store->numbers_model();
        QCOMPARE(numbers->rowCount(), 1);
        const int row = f->store->new_row(numbers);
        QVERIFY(row >= 0);
        QVERIFY(numbers->setData(numbers->index(row, numbers->fieldIndex(QStringLiteral("id_type"))), type));
        // N-100 is absent from the filtered model, so the clash cannot be noticed by looking at
        // its rows. The rejection has to cover all types.
        QVERIFY(numbers->setData(numbers->index(row, f->store->serial_column()), QStringLiteral("N-100")));
        QVERIFY(!f->store->submit_rows(numbers));
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM tbattery_list")).toInt(), 2);
        // After a failed submit the pending row is still in the model. Reverting removes it, and
        // only the existing number of this type is left.
        QVERIFY(f->store->revert_rows(numbers));
        QCOMPARE(numbers->rowCount(), 1);
        // A new number is accepted.
        const int again = f->store->new_row(numbers);
        numbers->setData(numbers->index(again, numbers->fieldIndex(QStringLiteral("id_type"))), type);
        numbers->setData(numbers->index(again, f->store->serial_column()), QStringLiteral("N-201"));
        // This also shows that the earlier failure does not block later submits on the same model.
        QVERIFY(f->store->submit_rows(numbers));
        QCOMPARE(f->column(QStringLiteral("SELECT serial_number FROM tbattery_list ORDER BY id")),
            QStringList({ "N-100", "N-200", "N-201" }));
    }

    void markDeleted_hidesTheRow_butKeepsItsBatteries()
    {
        // The names are added in reverse alphabetical order, so finding А in row 0 below shows
        // that the list is sorted by name and not by id.
        f->battery(QStringLiteral("Б"), QStringLiteral("S-1"));
        f->battery(QStringLiteral("А"), QStringLiteral("S-2"));
        QSqlTableModel *types = f->store->types_model();
        QVERIFY(types->select());
        QCOMPARE(types->rowCount(), 2);
        QCOMPARE(types->index(0, f->store->type_name_column()).data().toString(), QStringLiteral("А"));
        // The id is taken before the row is marked, because afterwards row 0 is a different type.
        const qint64 gone = ReportDatabase::row_id(types, 0);
        QVERIFY(f->store->mark_deleted(types, 0));
        QCOMPARE(types->rowCount(), 1);
        QCOMPARE(types->index(0, f->store->type_name_column()).data().toString(), QStringLiteral("Б"));
        // The row stays in the table with is_del set to 1; only the model's filter hides it.
        QCOMPARE(f->value(QStringLiteral("SELECT is_del FROM tbattery_types WHERE id = %1").arg(gone)).toInt(), 1);
        // Both batteries remain, including the one whose type was just hidden, so older reports
        // can still refer to it.
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM tbattery_list")).toInt(), 2);

        // Numbers marked deleted are left out of the active list only.
        const qint64 type = ReportDatabase::row_id(types, 0);
        // The second argument limits the list to numbers not marked deleted. With false, the
        // number hidden a few lines below comes back.
        QVERIFY(f->store->filter_numbers(type, true));
        QSqlTableModel *numbers = f->store->numbers_model();
        QCOMPARE(numbers->rowCount(), 1);
        QVERIFY(f->store->mark_deleted(numbers, 0));
        QCOMPARE(numbers->rowCount(), 0);
        QVERIFY(f->store->filter_numbers(type, false));
        QCOMPARE(numbers->rowCount(), 1);
    }

    // Bounds are the start of the first day and the start of the day after the last, both inclusive.
    void reportList_period_data()
    {
        QTest::addColumn<bool>("with_period");
        QTest::addColumn<QStringList>("listed");
        // The listed names also fix the order, oldest first.
        QTest::newRow("1 to 5 March") << true << QStringList({ "start", "middle", "late", "next midnight" });
        QTest::newRow("all times") << false
                                   << QStringList({ "before", "start", "middle", "late", "next midnight", "after" });
    }
    void reportList_period()
    {
        QFETCH(bool, with_period);
        QFETCH(QStringList, listed);
        // The order is deliberately not chronological, so ids and times disagree and a list sorted
        // by id would fail. The times sit one millisecond either side of the bounds where that
        // matters.
        const struct
        {
            const char *name;
            QDateTime at;
        } saved[] = {
            { "after", QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0, 1)) },
            { "before", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)) },
            { "start", QDateTime(QDate(2024, 3, 1), QTime(0, 0)) },
            { "middle", QDateTime(QDate(2024, 3, 3), QTime(12, 30)) },
            { "late", QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999)) },
            { "next midnight", QDateTime(QDate(2024, 3, 6), QTime(0, 0)) },
        };
        // Maps the id given by the database to the label used in the expected list.
        QHash<qint64, QString> names;
        for (const auto &s : saved) {
            QVERIFY(f->store->store_report(1, 5, {}, {}));
            const qint64 id = f->value(QStringLiteral("SELECT max(id) FROM treport")).toLongLong();
            QSqlQuery q(f->store->database());
            // store_report() stamps the current time, so the wanted time is written over it
            // afterwards.
            QVERIFY(q.prepare(QStringLiteral("UPDATE treport SET dtm = :dtm WHERE id = :id")));
            // Bound as a QDateTime, like the period bounds below, so the SQLite driver turns both
            // into the same ISO text with milliseconds. The text comparison then agrees with the
            // order in time.
            q.bindValue(QStringLiteral(":dtm"), s.at);
            q.bindValue(QStringLiteral(":id"), id);
            QVERIFY(q.exec());
            names.insert(id, QLatin1String(s.name));
        }
        // It keeps its current timestamp, so it would appear in the "all times" list if the
        // statement did not select by battery.
        QVERIFY(f->store->store_report(1, 6, {}, {})); // another battery

        QSqlQuery q(f->store->database());
        QVERIFY(q.prepare(report_sql::report_list(with_period)));
        q.bindValue(QStringLiteral(":id_battery"), 5);
        if (with_period) {
            // For 1 to 5 March the upper bound is 6 March 00:00. The report saved at exactly that
            // time is listed, while the one a millisecond later is not.
            q.bindValue(QStringLiteral(":dtm_beg"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
            q.bindValue(QStringLiteral(":dtm_end"), QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
        }
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // The first column is the report id. An id missing from the map would give an empty string
        // and so fail the comparison.
        QStringList got;
        while (q.next())
            got << names.value(q.value(0).toLongLong());
        QCOMPARE(got, listed);
    }
};

QTEST_MAIN(ReportStoreTest)
#include "tst_reportstore.moc"
