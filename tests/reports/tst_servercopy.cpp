// Moving a station's local stores onto the shop's server: a method's fingerprint, the copy run twice, two
// stations copying at once (two processes), and an interrupted copy finished by a second run.
#include "batterylookup.h"
#include "methodcomposite.h"
#include "methoddb.h"
#include "methodwrites.h"
#include "pgtestdb.h"
#include "reportdatabase.h"
#include "reportlistcopy.h"
#include "reportrecords.h"
#include "servercopy.h"
#include "servercopy_p.h"
#include "servercopydialog.h"
#include "stagekinds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace report_testing;
using server_copy::method_content;
using server_copy::summary;
using server_copy::tally;

// QTest::addColumn and QFETCH carry the fingerprint samples in a QVariant, which needs the type
// declared here, outside any namespace and ahead of its first use in the class.
Q_DECLARE_METATYPE(method_content)

namespace {

// ---- what a station holds

struct battery_plan
{
    QString type;
    QString serial;
    int reports = 1;
};

// One library method to save. Every field goes into what is saved, so two stations given an equal
// plan hold the same method, under whatever id each library hands out.
struct method_plan
{
    // Picks the library: 0 for sources, 1 for chargers. A battery can be noted as having run a
    // method of kind 1 from the plan, but not one of kind 0.
    int kind = 1;
    QString name;
    // With the header's current of 6, a value of 7000 means 0.7 × 6 = 4.2. Stages after the first
    // all get 5000.
    quint16 first_rate = 10000; // the first stage's charge current, ×10000 of the header's
    int stages = 2;
};

// Operators and methods may be left empty, but a plan with batteries needs an operator, because
// the reports are stored under the one with the lowest id.
struct station_plan
{
    QStringList operators; // surnames
    QVector<battery_plan> batteries;
    QVector<method_plan> methods;
};

// The same header for every planned method, so planned methods differ from each other by name,
// stage count and stage rates alone.
tavo::method_t header()
{
    tavo::method_t m;
    m.current = 6;
    m.voltage = 12;
    m.capacity = 60;
    m.hours = 2;
    m.cycles = 3;
    return m;
}

tavo::stage_t stage(quint8 pos, quint16 rate)
{
    tavo::stage_t s;
    s.pos = pos;
    s.type = tavo::stage_charge;
    s.ch_volt_rate = 12000;
    s.ch_cur_rate = rate;
    s.finish_flags = tavo::finish_by_time;
    // The position doubles as the finishing time. Stages after the first share one rate, so the
    // minutes are what tells stage 2 (2 minutes) from stage 3 (3 minutes) when their contents are
    // compared.
    s.finish_minutes = pos;
    return s;
}

// Warns with the statement and the driver's error and returns false, so a caller can wrap it in
// QVERIFY. Where the result is dropped, the warning in the test log is the one trace of a failure.
bool exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning() << sql << q.lastError().text();
    return false;
}

// The station's own files in folder, written by its own code: reports stored, batteries registered, the method
// each battery ran noted, library methods saved and linked to a model. Returns an empty text or what failed.
QString make_station(const QString &folder, const station_plan &plan)
{
    // The folder has to be set before the libraries and the report store are opened below, since
    // neither call is given a path.
    set_app_dir(folder);
    // The batteries run the station's first charger method of its own, else the first shipped one.
    battery_method method;
    method.kind = 1;
    method.model = QStringLiteral("6СТ-55");
    method.method_id = 1;
    method.name = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
    for (const method_plan &m : plan.methods) {
        QSqlDatabase db = method_library(m.kind);
        method_save_t save;
        save.name = m.name;
        save.method = header();
        save.user_voltage = 12;
        save.user_capacity = 60;
        for (int s = 1; s <= m.stages; ++s) {
            save.stages.push_back(stage(quint8(s), s == 1 ? m.first_rate : 5000));
            save.descriptions << QStringLiteral("этап %1").arg(s);
        }
        // save_method leaves the new id in save.method_id, which is why the link comes second.
        // Each planned method is tied to model 1, and those ties are what the copy later counts as
        // links.
        if (!save_method(db, save) || !link_method(db, save.method_id, 1))
            return QStringLiteral("method %1 not saved").arg(m.name);
        // Id 1 means the shipped default is still in place, so the first planned method of kind 1
        // wins and later ones are passed over. For first_station that is «Свой заряд»; «Общий
        // заряд» comes too late.
        if (m.kind == 1 && method.method_id == 1) {
            method.method_id = quint16(save.method_id.toUInt());
            method.name = m.name;
        }
    }
    release_method_library(0);
    release_method_library(1);
    {
        // The store lives in a block of its own, so it is destroyed before the application folder
        // is put back.
        ReportDatabase store;
        QSqlDatabase db = store.database();
        if (!db.isOpen())
            return QStringLiteral("no local report store");
        // Operators and types are typed into the station's lists; here straight into their tables.
        for (const QString &surname : plan.operators)
            exec(db, QStringLiteral("INSERT INTO tusers (sname, fname, pname) VALUES ('%1', 'Иван', 'Петрович')").arg(surname));
        QSqlQuery users(db);
        users.exec(QStringLiteral("SELECT min(id) FROM tusers"));
        // All reports of the station go under its first operator. A plan without operators gives
        // -1, which is harmless as long as it has no batteries either, as in the plan that holds a
        // single method.
        const qint64 user = users.next() ? users.value(0).toLongLong() : -1;
        int n = 0;
        for (const battery_plan &b : plan.batteries) {
            // A type already in the table is left as it is, so naming one type for several
            // batteries adds it once. All types get the same 24 and 40, which leaves the name as
            // their difference.
            exec(db, QStringLiteral("INSERT OR IGNORE INTO tbattery_types (name, voltage, capacity) VALUES ('%1', 24, 40)")
                         .arg(b.type));
            QSqlQuery type(db);
            type.exec(QStringLiteral("SELECT id FROM tbattery_types WHERE name = '%1'").arg(b.type));
            const qint64 type_id = type.next() ? type.value(0).toLongLong() : -1;
            const battery_info battery = battery_lookup::register_battery(store, b.serial, type_id);
            if (!battery.known())
                return QStringLiteral("battery %1 not registered").arg(b.serial);
            if (!battery_lookup::note_method(store, battery.id, method))
                return QStringLiteral("method of %1 not noted").arg(b.serial);
            // n runs on across batteries while r starts again for each. The n in the record values
            // makes every report of the station different, so one swapped for another shows in the
            // comparison.
            for (int r = 0; r < b.reports; ++r, ++n) {
                const tavo::result_records_t results = records({ { 1, 1, 5000, 500, 24000, 28000, 30000 + n, 0, 9, r },
                    { 2, 0, -5000, -5000, 28000, 20000, -1000 - n, 1, 0, 0 } });
                // For the six reports of first_station, 3 + n % 4 gives 3, 4, 5, 6, 3 and 4
                // sensors in the first stage. Just n = 3, the first report of B-1, reaches six,
                // and the refusing trigger in the interruption test depends on that.
                const tavo::result_series_list_t sensors { series(1, 3 + n % 4), series(2, 2) };
                if (!store.store_report(user, battery.id, results, sensors, { method.name, false }))
                    return QStringLiteral("report of %1 not stored").arg(b.serial);
            }
        }
    }
    set_app_dir(QString());
    return QString();
}

// ---- looking at the server

QSqlDatabase server_store(const PgTestDatabase &pg, const QString &store)
{
    return store_engine::open_store(store, QStringLiteral("check-%1-%2").arg(store, pg.name()), pg.location());
}

// The first column of the first row. A failed statement and an empty result both give an invalid
// QVariant, and both are logged.
QVariant value(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        qWarning() << sql << q.lastError().text();
        return QVariant();
    }
    return q.value(0);
}

// The name as a list of none or one, so a missing id compares as an empty list instead of passing
// for an empty name.
QStringList names_of(const QSqlDatabase &db, qint64 method_id)
{
    QSqlQuery q(db);
    QStringList out;
    q.exec(QStringLiteral("SELECT c_name FROM t_method WHERE id = %1").arg(method_id));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A query that fails or returns no row gives -1, so it can't pass where a test expects 0. The
// tests also use it to fetch a single id, not just for count(*).
int count(const QSqlDatabase &db, const QString &sql)
{
    const QVariant v = value(db, sql);
    return v.isValid() ? v.toInt() : -1;
}

// Groups holding the same thing twice; 0 when each is there once.
int duplicates(const QSqlDatabase &db, const QString &table, const QString &key)
{
    // This counts groups, not surplus rows: three equal operators give 1. key may list several
    // columns, and GROUP BY puts NULLs together, so two operators alike and both without a
    // patronymic count as a duplicate.
    return count(db, QStringLiteral("SELECT count(*) FROM (SELECT %2 FROM %1 GROUP BY %2 HAVING count(*) > 1) d")
                         .arg(table, key));
}

// Counts methods whose content is already there under another id. SQL alone can't tell, because
// the content is spread over t_method and t_stage, so both tables are read whole, joined by id and
// compared by the fingerprint the copy itself provides. Three equal methods give 2, where
// duplicates() would give 1.
int method_duplicates(const QSqlDatabase &db)
{
    QHash<QByteArray, int> seen;
    QSqlQuery m(db);
    m.exec(QStringLiteral("SELECT * FROM t_method"));
    QHash<qint64, method_content> all;
    while (m.next()) {
        QVariantMap row;
        for (int i = 0; i < m.record().count(); ++i)
            row.insert(m.record().fieldName(i), m.value(i));
        all[m.value(QStringLiteral("id")).toLongLong()].method = row;
    }
    QSqlQuery s(db);
    s.exec(QStringLiteral("SELECT * FROM t_stage"));
    while (s.next()) {
        QVariantMap row;
        for (int i = 0; i < s.record().count(); ++i)
            row.insert(s.record().fieldName(i), s.value(i));
        // The rows arrive in no set order. That does no harm, as the fingerprint goes by n_pos and
        // not by the order of the list.
        all[s.value(QStringLiteral("id_method")).toLongLong()].stages.append(row);
    }
    int twice = 0;
    for (const method_content &c : qAsConst(all))
        twice += seen[server_copy::method_fingerprint(c)]++ > 0 ? 1 : 0;
    return twice;
}

// The report rows of every report by uid: "details/sensors/verdict" counts, so a half-copied report shows.
QMap<QString, QString> report_shapes(const QSqlDatabase &db)
{
    QMap<QString, QString> shapes;
    QSqlQuery q(db);
    q.exec(QStringLiteral(
        "SELECT r.uid, (SELECT count(*) FROM treport_details d WHERE d.id_report = r.id), "
        "(SELECT count(*) FROM treport_details_sensors s WHERE s.id_report = r.id), "
        "(SELECT count(*) FROM treport_verdict v WHERE v.id_report = r.id), b.serial_number, r.dtm, r.total_energy "
        "FROM treport r JOIN tbattery_list b ON b.id = r.id_battery"));
    while (q.next())
        shapes.insert(q.value(0).toString(),
            QStringLiteral("%1/%2/%3 %4 %5 %6")
                .arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString(),
                    q.value(5).toString(), QString::number(q.value(6).toDouble())));
    return shapes;
}

QMap<QString, QString> local_report_shapes(const QString &folder)
{
    const QString name = QStringLiteral("local-shapes");
    QMap<QString, QString> shapes;
    {
        // The handle sits in an inner block because removeDatabase needs every QSqlDatabase and
        // query of that connection gone first. Otherwise Qt warns that the connection is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(folder + QStringLiteral("/data/svcreports.db3"));
        db.open();
        shapes = report_shapes(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return shapes;
}

// Rows typed into the station's own report store as they are, NULLs included.
bool add_local_rows(const QString &folder, const QStringList &statements)
{
    const QString name = QStringLiteral("local-rows");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(folder + QStringLiteral("/data/svcreports.db3"));
        ok = db.open();
        // The && stops at the first failure: after a failed open or statement the remaining ones
        // are not run, and the result stays false.
        for (const QString &sql : statements)
            ok = ok && exec(db, sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Runs a whole copy in this process as the station in folder. The copy has finished when
// copy_to_server returns, so the application folder can be put back straight away. Without a
// progress function the copy is not interrupted from here.
summary copy_from(const QString &folder, const PgTestDatabase &pg, const server_copy::progress_fn &progress = {})
{
    set_app_dir(folder);
    const summary s = server_copy::copy_to_server(pg.location(), progress);
    set_app_dir(QString());
    return s;
}

QString describe(const tally &t)
{
    return QStringLiteral("%1 copied, %2 present, %3 conflicts, %4 failed").arg(t.copied).arg(t.present).arg(t.conflicts).arg(t.failed);
}

// Checks copied and present exactly and wants failed to be 0. Conflicts are printed but not
// checked, so tests that expect some compare them apart. QVERIFY2 returns from the enclosing
// function on failure, so this belongs directly in a test method and not in a helper that returns
// a value.
#define COMPARE_TALLY(actual, expect_copied, expect_present)                                                       \
    QVERIFY2((actual).copied == (expect_copied) && (actual).present == (expect_present) && (actual).failed == 0, \
        qPrintable(QStringLiteral(#actual ": ") + describe(actual)))

// ---- the other station: this executable run again, copying its own folder

const char *const child_flag = "--copy-station";

// The body of the second process. It waits at the gate, copies its folder and turns the outcome
// into an exit code: 0 for a complete copy, 2 for an incomplete one, 3 when the gate connection
// can't be opened. The summary goes to stdout, which the test prints when the code is not 0.
int run_child(const QString &folder, const QString &database)
{
    store_engine::location where;
    where.on_server = true;
    where.server = PgTestDatabase::server();
    where.server.database = database;
    // Wait at the start line the test holds, so both stations begin their copy together.
    {
        QSqlDatabase gate = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("gate"));
        gate.setHostName(where.server.host);
        gate.setPort(where.server.port);
        gate.setUserName(where.server.user);
        gate.setDatabaseName(database);
        if (!gate.open())
            return 3;
        QSqlQuery q(gate);
        // The test holds this lock exclusively, so the call blocks until it lets go. Asking for it
        // shared lets both stations through at once; with exclusive requests one would have to
        // wait for the other. Unlocking follows directly, as the lock has no use beyond the start.
        q.exec(QStringLiteral("SELECT pg_advisory_lock_shared(4242)"));
        q.exec(QStringLiteral("SELECT pg_advisory_unlock_shared(4242)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gate"));
    set_app_dir(folder);
    const summary s = server_copy::copy_to_server(where);
    std::printf("%s\n", qPrintable(s.text()));
    return s.complete() ? 0 : 2;
}

// The numbers in the tests rest on this plan: two operators, three batteries of two types, 2 + 1 +
// 3 = 6 reports, and three methods, of which two are for chargers and one is a source. A change
// here means going through the expected tallies below.
const station_plan first_station {
    { QStringLiteral("Иванов"), QStringLiteral("Сидоров") },
    { { QStringLiteral("20НКБН-25"), QStringLiteral("A-1"), 2 }, { QStringLiteral("20НКБН-25"), QStringLiteral("A-2"), 1 },
        { QStringLiteral("12САМ-28"), QStringLiteral("B-1"), 3 } },
    { { 1, QStringLiteral("Свой заряд"), 10000, 2 }, { 0, QStringLiteral("Свой источник"), 8000, 3 },
        { 1, QStringLiteral("Общий заряд"), 7000, 2 } },
};

} // namespace

// Qt Test runs each private slot as a test and feeds it rows from the slot of the same name ending
// in _data. The tests that copy set up their own server database and temporary stations, so they
// don't depend on each other's order. The application folder and the store location are shared by
// the whole process, however, and each test has to put them back.
class ServerCopyTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row changes one thing in sample() and says whether the fingerprint must stay the same.
    // The first group holds differences that come from storage, the second differences in the
    // method itself. A wrong «same» would merge two methods on the server, and a wrong «different»
    // would copy one method again on each run.
    void fingerprint_data()
    {
        QTest::addColumn<method_content>("changed");
        QTest::addColumn<bool>("same");
        const method_content base = sample();

        method_content reversed = base;
        std::reverse(reversed.stages.begin(), reversed.stages.end());
        QTest::newRow("stage rows stored in another order") << reversed << true;
        method_content renumbered = base;
        // Positions become 10, 20 and 30. Their order is unchanged, and the order is what counts,
        // not the numbers.
        for (int i = 0; i < renumbered.stages.size(); ++i)
            renumbered.stages[i].insert(QStringLiteral("n_pos"), 10 * (i + 1));
        QTest::newRow("positions numbered otherwise, same order") << renumbered << true;
        method_content bookkeeping = base;
        bookkeeping.method.insert(QStringLiteral("id"), 77);
        bookkeeping.method.insert(QStringLiteral("gid"), QStringLiteral("X"));
        bookkeeping.stages[0].insert(QStringLiteral("id"), 99);
        bookkeeping.stages[0].insert(QStringLiteral("id_method"), 77);
        QTest::newRow("other ids and gids") << bookkeeping << true;
        method_content integral = base;
        integral.method.insert(QStringLiteral("n_duration"), 7200.0);
        QTest::newRow("a whole number read back as a double") << integral << true;
        method_content empty_text = base;
        empty_text.stages[1].insert(QStringLiteral("st_descript"), QString());
        QTest::newRow("no description and an empty one") << empty_text << true;

        method_content swapped = base;
        // Positions 1 and 3 change places while the rows stay where they are in the list, so this
        // fails if the fingerprint follows the list instead of n_pos.
        swapped.stages[0].insert(QStringLiteral("n_pos"), 3);
        swapped.stages[2].insert(QStringLiteral("n_pos"), 1);
        QTest::newRow("stages in another order") << swapped << false;
        method_content fewer = base;
        fewer.stages.removeLast();
        QTest::newRow("a stage fewer") << fewer << false;
        method_content zero = base;
        zero.method.insert(QStringLiteral("n_user_volt"), 0);
        QTest::newRow("user voltage 0 instead of none") << zero << false;
        // One row per field, so a field left out of the fingerprint is reported by name. 13.5 is a
        // value no method field of the sample has.
        for (const QString &field : base.method.keys()) {
            method_content c = base;
            c.method.insert(field, field == QLatin1String("c_name") ? QVariant(QStringLiteral("другой")) : QVariant(13.5));
            QTest::addRow("method %s changed", qPrintable(field)) << c << false;
        }
        // 0.25 differs from every value of the second stage, which run from 201 to 216. n_pos is
        // skipped because the rows above cover it: a new number alone must not count as a change.
        for (const QString &field : base.stages[1].keys()) {
            if (field == QLatin1String("n_pos"))
                continue;
            method_content c = base;
            c.stages[1].insert(field, field == QLatin1String("st_descript") ? QVariant(QStringLiteral("иначе")) : QVariant(0.25));
            QTest::addRow("stage %s changed", qPrintable(field)) << c << false;
        }
    }
    void fingerprint()
    {
        QFETCH(method_content, changed);
        QFETCH(bool, same);
        QCOMPARE(server_copy::method_fingerprint(changed) == server_copy::method_fingerprint(sample()), same);
    }

    void copiedTwice_secondFindsEverythingThere()
    {
        PG_TEST_DATABASE(pg);
        QTemporaryDir station;
        QCOMPARE(make_station(station.path(), first_station), QString());
        // What the station's lists leave NULL: an operator without a patronymic, a method noted without a name.
        QVERIFY(add_local_rows(station.path(),
            { QStringLiteral("INSERT INTO tusers (sname, fname, pname) VALUES ('Петров', 'Пётр', NULL)"),
                QStringLiteral("INSERT INTO tbattery_methods (id_battery, dtm, kind, model, method_id, method_name) "
                               "SELECT id, '2026-01-02T03:04:05.000', 0, NULL, 0, NULL FROM tbattery_list "
                               "WHERE serial_number = 'A-1'") }));
        const QMap<QString, QString> local = local_report_shapes(station.path());
        // 2 + 1 + 3 reports. Checking the local side first keeps the later comparison from passing
        // on two empty maps.
        QCOMPARE(local.size(), 6);
        // Another station's method went first, so this station's methods get other ids on the server.
        QTemporaryDir other;
        QCOMPARE(make_station(other.path(), { {}, {}, { { 1, QStringLiteral("Чужой заряд"), 4000, 1 } } }), QString());
        QVERIFY(copy_from(other.path(), pg).complete());

        const summary first = copy_from(station.path(), pg);
        QVERIFY2(first.complete(), qPrintable(first.text()));
        COMPARE_TALLY(first.reports, 6, 0);
        COMPARE_TALLY(first.batteries, 3, 0);
        COMPARE_TALLY(first.battery_types, 2, 0);
        // The plan's two operators and the one added without a patronymic. The battery methods
        // below are likewise one per battery plus the added row without a name.
        COMPARE_TALLY(first.operators, 3, 0);
        COMPARE_TALLY(first.battery_methods, 4, 0);
        // Three methods of the station's own; the shipped ones the server library was made with are there.
        COMPARE_TALLY(first.methods, 3, first.methods.present);
        // The tally above compares present with itself, so it checks copied and failed alone. This
        // line makes sure that shipped methods really were found on the server.
        QVERIFY(first.methods.present > 0);
        QCOMPARE(first.models.copied, 0);
        QVERIFY(first.conflicts.isEmpty());

        QSqlDatabase reports = server_store(pg, QStringLiteral("svcreports"));
        QSqlDatabase chargers = server_store(pg, tavo::library_name(1));
        QCOMPARE(report_shapes(reports), local);
        const int server_methods = count(chargers, QStringLiteral("SELECT count(*) FROM t_method"));
        // The method each battery ran names the server's copy of the library method.
        QCOMPARE(value(reports, QStringLiteral("SELECT string_agg(DISTINCT m.c_name, ',') FROM tbattery_methods b "
                                               "JOIN cmethods.t_method m ON m.id = b.method_id")).toString(),
            QStringLiteral("Свой заряд"));
        // The link was carried over to the server's id of the method. The model may be asked for
        // as 1 because no model was copied, so the station's model 1 matched one already there.
        QCOMPARE(count(chargers, QStringLiteral("SELECT count(*) FROM tl_model_method l JOIN t_method m ON m.id = l.id_method "
                                                "WHERE m.c_name = 'Общий заряд' AND l.id_model = 1")), 1);

        const summary second = copy_from(station.path(), pg);
        QVERIFY2(second.complete(), qPrintable(second.text()));
        COMPARE_TALLY(second.reports, 0, 6);
        COMPARE_TALLY(second.batteries, 0, 3);
        COMPARE_TALLY(second.battery_types, 0, 2);
        COMPARE_TALLY(second.operators, 0, 3);
        COMPARE_TALLY(second.battery_methods, 0, 4);
        // Whatever the first run copied or found must now be found: for methods, the station's
        // three plus the shipped ones. This would break if a fingerprint changed on its way
        // through PostgreSQL.
        COMPARE_TALLY(second.methods, 0, first.methods.copied + first.methods.present);
        COMPARE_TALLY(second.links, 0, first.links.copied + first.links.present);
        COMPARE_TALLY(second.models, 0, first.models.present);
        QVERIFY(second.text().contains(QStringLiteral("Отчёты: перенесено 0, уже были 6.")));

        QCOMPARE(report_shapes(reports), local);
        QCOMPARE(count(chargers, QStringLiteral("SELECT count(*) FROM t_method")), server_methods);
        QCOMPARE(method_duplicates(chargers), 0);
        // The tallies are the copy's own account, so the rows are counted as well. The operator
        // with a NULL patronymic is the hard case here, since in SQL NULL = NULL is not true and a
        // plain comparison would add him again.
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM tusers")), 3);
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM tbattery_methods")), 4);
    }

    void serialUnderAnotherType_isLeftBehindWithItsReports()
    {
        PG_TEST_DATABASE(pg);
        QTemporaryDir first;
        QCOMPARE(make_station(first.path(), first_station), QString());
        QVERIFY(copy_from(first.path(), pg).complete());

        // The second station knows B-1 as another type: which one is right is not the copy's to decide.
        QTemporaryDir second;
        const station_plan other { { QStringLiteral("Иванов") },
            { { QStringLiteral("6СТ-55"), QStringLiteral("B-1"), 2 }, { QStringLiteral("6СТ-55"), QStringLiteral("C-1"), 1 } },
            {} };
        QCOMPARE(make_station(second.path(), other), QString());
        const summary s = copy_from(second.path(), pg);
        // A conflict is not a failure: the copy counts as complete although B-1 stayed behind.
        QVERIFY2(s.complete(), qPrintable(s.text()));
        QCOMPARE(s.batteries.conflicts, 1);
        COMPARE_TALLY(s.batteries, 1, 0);
        // Both reports of B-1 are held back with their battery, and so is its method note, while
        // C-1 goes over with its one report. The conflict list still has a single line, for the
        // battery and not for each report.
        QCOMPARE(s.reports.conflicts, 2);
        COMPARE_TALLY(s.reports, 1, 0);
        QCOMPARE(s.battery_methods.conflicts, 1);
        COMPARE_TALLY(s.operators, 0, 1);
        QCOMPARE(s.conflicts.size(), 1);
        QVERIFY2(s.conflicts.first().contains(QStringLiteral("B-1")) && s.conflicts.first().contains(QStringLiteral("«6СТ-55»"))
                && s.conflicts.first().contains(QStringLiteral("«12САМ-28»")),
            qPrintable(s.conflicts.first()));
        QVERIFY(s.text().contains(s.conflicts.first()));

        QSqlDatabase reports = server_store(pg, QStringLiteral("svcreports"));
        QCOMPARE(value(reports, QStringLiteral("SELECT t.name FROM tbattery_list l JOIN tbattery_types t ON t.id = l.id_type "
                                               "WHERE l.serial_number = 'B-1'")).toString(),
            QStringLiteral("12САМ-28"));
        // The three reports of the first station. With the two of the second station put under the
        // same serial it would be 5.
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM treport r JOIN tbattery_list l ON l.id = r.id_battery "
                                               "WHERE l.serial_number = 'B-1'")), 3);
    }

    // A shipped method edited on the server: a station still holding the shipped original leaves it behind (the
    // server's edit stands, and the station's battery log points at it); a station that edited it itself copies
    // its own version.
    void shippedMethodEditedOnServer_data()
    {
        QTest::addColumn<bool>("edited_here");
        QTest::addColumn<int>("versions");
        QTest::newRow("unedited on the station") << false << 1;
        QTest::newRow("edited on the station") << true << 2;
    }

    void shippedMethodEditedOnServer()
    {
        QFETCH(bool, edited_here);
        QFETCH(int, versions);
        PG_TEST_DATABASE(pg);
        const QString shipped = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        const QString stage_of_it
            = QStringLiteral("UPDATE t_stage SET n_ch_cur_rate = %1 WHERE id_method = 1 AND n_pos = 1");
        {
            // The server's library is made with the shipped methods; someone edits the first one there.
            store_engine::set_location(pg.location());
            // With the location set to the server, method_library opens the server's library
            // instead of the station's file. The release and the empty location afterwards are
            // needed so that make_station writes local files again.
            QVERIFY(exec(method_library(tavo::library_charger), stage_of_it.arg(777)));
            release_method_library(tavo::library_charger);
            store_engine::set_location({});
        }
        QTemporaryDir station;
        QCOMPARE(make_station(station.path(),
                     { { QStringLiteral("Иванов") }, { { QStringLiteral("20НКБН-25"), QStringLiteral("A-1"), 1 } }, {} }),
            QString());
        set_app_dir(station.path());
        // The stage update goes by id 1, so this makes sure that id 1 in the station's library is
        // the shipped method the test means.
        QCOMPARE(names_of(method_library(tavo::library_charger), 1), QStringList { shipped });
        if (edited_here)
            QVERIFY(exec(method_library(tavo::library_charger), stage_of_it.arg(555)));
        release_method_library(tavo::library_charger);
        set_app_dir(QString());

        const summary s = copy_from(station.path(), pg);
        QVERIFY2(s.complete(), qPrintable(s.text()));
        QCOMPARE(s.methods.copied, edited_here ? 1 : 0);
        QCOMPARE(s.methods.failed, 0);
        QSqlDatabase chargers = server_store(pg, tavo::library_name(1));
        QCOMPARE(count(chargers, QStringLiteral("SELECT count(*) FROM t_method WHERE c_name = '%1'").arg(shipped)),
            versions);
        QCOMPARE(count(chargers, QStringLiteral("SELECT count(*) FROM t_stage WHERE n_ch_cur_rate = 777")), 1);
        QCOMPARE(count(chargers, QStringLiteral("SELECT count(*) FROM t_stage WHERE n_ch_cur_rate = 555")),
            edited_here ? 1 : 0);
        // The battery ran the shipped method: on the server it names the server's row of it, or the station's
        // own version where that was copied.
        QSqlDatabase reports = server_store(pg, QStringLiteral("svcreports"));
        // The edited rate serves as a marker to find the method's id on the server: 555 for the
        // version the station brought, 777 for the server's own. The id can't be assumed, as a
        // copied version gets a new one.
        const int server_id = count(chargers,
            QStringLiteral("SELECT id FROM t_method WHERE id IN (SELECT id_method FROM t_stage WHERE n_ch_cur_rate = %1)")
                .arg(edited_here ? 555 : 777));
        QCOMPARE(count(reports, QStringLiteral("SELECT method_id FROM tbattery_methods")), server_id);
    }

    void twoStationsAtOnce_leaveOneOfEach()
    {
        PG_TEST_DATABASE(pg);
        QTemporaryDir a;
        QTemporaryDir b;
        // Enough methods in common that the two copies overlap while they write them.
        station_plan one = first_station;
        // 24 methods, alternating between the source and the charger library, 12 in each. The
        // first rates from 5000 to 5023 and the names keep them all distinct.
        for (int i = 0; i < 24; ++i)
            one.methods.append({ i % 2, QStringLiteral("Набор %1").arg(i), quint16(5000 + i), 3 });
        QCOMPARE(make_station(a.path(), one), QString());
        // The same batteries and methods in part, and an operator of the same name.
        station_plan other = one;
        // One name shared and one new, so the union is three operators. The batteries work the
        // same way: without A-1 and with B-7 the two stations have A-2 and B-1 in common and four
        // serials between them.
        other.operators = QStringList { QStringLiteral("Сидоров"), QStringLiteral("Петров") };
        other.batteries.removeFirst();
        other.batteries.append({ QStringLiteral("12САМ-28"), QStringLiteral("B-7"), 2 });
        other.methods.removeFirst();
        other.methods.append({ 1, QStringLiteral("Второй заряд"), 9000, 4 });
        // Saved in reverse, the same method has a different id in each station, so matching by id
        // would fail. It also makes «Второй заряд» the first charger method, and so the one the
        // second station's batteries ran.
        std::reverse(other.methods.begin(), other.methods.end());
        QCOMPARE(make_station(b.path(), other), QString());

        // Both wait at a start line this connection holds, then copy at the same moment.
        QSqlDatabase gate = server_store(pg, QStringLiteral("svcreports"));
        // A session lock, held by this connection until the unlock below. Both statements must go
        // through gate, since another connection could not release it.
        QVERIFY(exec(gate, QStringLiteral("SELECT pg_advisory_lock(4242)")));
        QProcess stations[2];
        const QString folders[2] = { a.path(), b.path() };
        for (int i = 0; i < 2; ++i) {
            // Errors of the child go straight to the test's own output. Its stdout stays captured,
            // so that the summary can be quoted if the exit code is wrong.
            stations[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The three arguments make argc 4 with the program's name, which is what main() looks
            // for to take the child's path instead of running the tests.
            stations[i].start(QCoreApplication::applicationFilePath(),
                { QLatin1String(child_flag), folders[i], pg.name() });
            QVERIFY(stations[i].waitForStarted());
        }
        // Two ungranted requests mean both children have reached the gate. Unlocking earlier would
        // let the first one copy while the second is still starting, and the overlap this test is
        // about would be lost.
        QTRY_COMPARE_WITH_TIMEOUT(count(gate, QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                                             "AND NOT granted")), 2, 30000);
        QVERIFY(exec(gate, QStringLiteral("SELECT pg_advisory_unlock(4242)")));
        for (QProcess &p : stations) {
            QVERIFY(p.waitForFinished(120000));
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardOutput().constData());
        }

        QSqlDatabase reports = server_store(pg, QStringLiteral("svcreports"));
        QSqlDatabase chargers = server_store(pg, tavo::library_name(1));
        QSqlDatabase sources = server_store(pg, tavo::library_name(0));
        // The expected server content is the union of both folders by uid, including two separate
        // sets of reports for the batteries the stations share.
        QMap<QString, QString> both = local_report_shapes(a.path());
        both.insert(local_report_shapes(b.path()));
        QCOMPARE(report_shapes(reports), both);
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM tbattery_list")), 4);
        QCOMPARE(duplicates(reports, QStringLiteral("tusers"), QStringLiteral("sname, fname, pname")), 0);
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM tusers")), 3);
        QCOMPARE(duplicates(reports, QStringLiteral("tbattery_types"), QStringLiteral("name")), 0);
        QCOMPARE(duplicates(reports, QStringLiteral("tbattery_methods"), QStringLiteral("id_battery, dtm, kind, method_name")), 0);
        QCOMPARE(method_duplicates(chargers), 0);
        QCOMPARE(method_duplicates(sources), 0);
        QCOMPARE(count(chargers, QStringLiteral("SELECT count(*) FROM t_method WHERE c_name IN ('Свой заряд', 'Общий заряд', "
                                                "'Второй заряд')")), 3);
        QCOMPARE(count(chargers, QStringLiteral("SELECT count(*) FROM t_method WHERE c_name LIKE 'Набор %'"))
                + count(sources, QStringLiteral("SELECT count(*) FROM t_method WHERE c_name LIKE 'Набор %'")),
            24);
        QCOMPARE(duplicates(chargers, QStringLiteral("t_model"), QStringLiteral("c_name, id_type, n_voltage, n_capacity")), 0);
    }

    void interrupted_secondRunFinishes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("server connection cut after the third report") << "cut";
        QTest::newRow("one report's sensor rows refused") << "refuse";
        QTest::newRow("stopped by the user after the second report") << "stop";
    }
    void interrupted_secondRunFinishes()
    {
        QFETCH(QString, how);
        PG_TEST_DATABASE(pg);
        QTemporaryDir station;
        QCOMPARE(make_station(station.path(), first_station), QString());
        const QMap<QString, QString> local = local_report_shapes(station.path());
        const QStringList uids = local.keys();
        QSqlDatabase admin = server_store(pg, QStringLiteral("svcreports"));

        int reports_done = 0;
        // Called along the copy for each unit; units other than reports pass without being
        // counted. Returning false asks the copy to stop, which the «stop» row does at the second
        // report.
        server_copy::progress_fn progress = [&](const server_copy::progress &p) {
            if (p.stage != QStringLiteral("Отчёты"))
                return true;
            ++reports_done;
            // Ends every other session on the test database, including those of the running copy.
            // admin spares itself by its own pid, as it is still needed.
            if (how == QLatin1String("cut") && reports_done == 3)
                exec(admin, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                           "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
            return !(how == QLatin1String("stop") && reports_done == 2);
        };
        if (how == QLatin1String("refuse")) {
            // The server's store made by a copy from an empty station, then a rule that refuses one row: the
            // sixth sensor of a first stage, which only the fourth report has.
            QTemporaryDir empty;
            QVERIFY(copy_from(empty.path(), pg).complete());
            QSqlQuery q(admin);
            // RAISE EXCEPTION makes the insert fail inside the server, so the copy meets a refused
            // row on a working connection. RETURN NEW lets all other rows in; a BEFORE trigger
            // returning NULL would drop them silently.
            QVERIFY2(q.exec(QStringLiteral(
                         "CREATE FUNCTION refuse_sensor() RETURNS trigger AS $$ BEGIN "
                         "IF NEW.stage_number = 1 AND NEW.sensor_number = 5 THEN RAISE EXCEPTION 'refused by test'; "
                         "END IF; RETURN NEW; END $$ LANGUAGE plpgsql")),
                qPrintable(q.lastError().text()));
            QVERIFY(exec(admin, QStringLiteral("CREATE TRIGGER refuse_sensor BEFORE INSERT ON treport_details_sensors "
                                               "FOR EACH ROW EXECUTE FUNCTION refuse_sensor()")));
        }

        const summary first = copy_from(station.path(), pg, progress);
        QSqlDatabase reports = server_store(pg, QStringLiteral("svcreports"));
        const QMap<QString, QString> partial = report_shapes(reports);
        // Whatever got there got there whole.
        for (auto it = partial.cbegin(); it != partial.cend(); ++it)
            QCOMPARE(it.value(), local.value(it.key()));
        // Without this the test could pass although the interruption had no effect, as the shapes
        // above would then match for all six reports.
        QVERIFY(partial.size() < local.size());
        if (how == QLatin1String("refuse")) {
            // The refused report failed alone; the copy went on with the others.
            QVERIFY2(first.complete(), qPrintable(first.text()));
            QVERIFY(first.reports.failed > 0);
            QCOMPARE(first.reports.copied, partial.size());
            QVERIFY(exec(admin, QStringLiteral("DROP TRIGGER refuse_sensor ON treport_details_sensors")));
        } else {
            QVERIFY(!first.complete());
            QVERIFY(first.text().contains(first.error));
        }

        const summary second = copy_from(station.path(), pg);
        QVERIFY2(second.complete(), qPrintable(second.text()));
        // The second run copies just what is missing. In the refused case five reports are there,
        // so it copies 1 and finds 5. The expectation is computed from partial, because the number
        // that got through depends on how the copy was interrupted.
        COMPARE_TALLY(second.reports, local.size() - partial.size(), partial.size());
        QCOMPARE(report_shapes(reports), local);
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM tbattery_list")), 3);
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM tbattery_methods")), 3);
        QCOMPARE(method_duplicates(server_store(pg, tavo::library_name(1))), 0);
        QCOMPARE(method_duplicates(server_store(pg, tavo::library_name(0))), 0);
    }

    void runner_reportsEveryUnitAndTheSummary()
    {
        PG_TEST_DATABASE(pg);
        QTemporaryDir station;
        QCOMPARE(make_station(station.path(), first_station), QString());
        set_app_dir(station.path());
        ServerCopyRunner runner;
        QSignalSpy progressed(&runner, &ServerCopyRunner::progressed);
        QSignalSpy finished(&runner, &ServerCopyRunner::finished);
        // start() returns while the copy is still going, so the spies are connected before it and
        // the application folder stays on the station until finished has arrived. A second start()
        // during a running copy is turned down.
        QVERIFY(runner.start(pg.location()));
        QVERIFY(runner.is_running());
        QVERIFY(!runner.start(pg.location()));
        QVERIFY(finished.wait(60000));
        set_app_dir(QString());
        QVERIFY(!runner.is_running());
        const summary s = finished.first().first().value<summary>();
        QVERIFY2(s.complete(), qPrintable(s.text()));
        COMPARE_TALLY(s.reports, 6, 0);
        // Every report and every method is one step, the last one reaching the total.
        QCOMPARE(progressed.size(), s.reports.copied + s.methods.copied + s.methods.present);
        QCOMPARE(progressed.last().at(0).toInt(), progressed.last().at(1).toInt());
    }

    void dialog_asksFirstAndShowsTheSummary_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::addColumn<bool>("stations_own_server"); // the station keeps its reports there already
        QTest::newRow("declined") << false << false;
        QTest::newRow("agreed") << true << false;
        QTest::newRow("agreed, the station's own server") << true << true;
    }
    void dialog_asksFirstAndShowsTheSummary()
    {
        QFETCH(bool, agree);
        QFETCH(bool, stations_own_server);
        PG_TEST_DATABASE(pg);
        QTemporaryDir station;
        QCOMPARE(make_station(station.path(), first_station), QString());
        set_app_dir(station.path());
        // The station's lists as read from its server before the copy: no operators yet.
        std::unique_ptr<ReportDatabase> store;
        if (stations_own_server) {
            store_engine::set_location(pg.location());
            // Held by pointer so it can be closed at a chosen moment below, after its list has
            // been read and before the kept copy is opened.
            store = std::make_unique<ReportDatabase>();
            QVERIFY(store->users_model());
            QCOMPARE(store->users_model()->rowCount(), 0);
        }
        // Answers each message box as it comes up, keeping its text.
        QStringList shown;
        QTimer answer;
        // run_server_copy blocks in its message boxes, whose own event loops keep this timer
        // firing. A box with a No button is the question and is answered by agree; a box without
        // one is closed with OK. Every text is kept, so the number of boxes can be checked as
        // well.
        QObject::connect(&answer, &QTimer::timeout, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            shown << box->text();
            const bool question = box->standardButtons() & QMessageBox::No;
            box->button(question ? (agree ? QMessageBox::Yes : QMessageBox::No) : QMessageBox::Ok)->click();
        });
        answer.start(20);
        summary s;
        const bool ran = run_server_copy(nullptr, pg.location(), &s);
        if (stations_own_server) {
            // Both the lists on show and their copy for a later start with the server away hold what was sent.
            const int listed = store->users_model()->rowCount();
            store.reset();
            const int kept = count(report_list_copy::open(), QStringLiteral("SELECT count(*) FROM tusers"));
            report_list_copy::close();
            store_engine::set_location(store_engine::location());
            // Compared after the location is back to local: a failing QCOMPARE returns from the
            // test at once and would otherwise leave the server set for the tests that follow.
            QCOMPARE(listed, first_station.operators.size());
            QCOMPARE(kept, first_station.operators.size());
        }
        set_app_dir(QString());
        QCOMPARE(ran, agree);
        // Declining shows the question alone; agreeing shows the question and then the summary.
        QCOMPARE(shown.size(), agree ? 2 : 1);
        QVERIFY(shown.first().contains(pg.name()));
        if (agree) {
            QVERIFY2(s.complete(), qPrintable(s.text()));
            QVERIFY2(shown.last().contains(QStringLiteral("Отчёты: перенесено 6, уже были 0.")), qPrintable(shown.last()));
        } else {
            QCOMPARE(s.reports, tally());
        }
    }

    // A server a newer station upgraded is not written by this one: the copy stops before its first row.
    void newerServerSchema_isRefusedAndLeftAlone()
    {
        PG_TEST_DATABASE(pg);
        QTemporaryDir empty;
        QVERIFY(copy_from(empty.path(), pg).complete());
        QSqlDatabase reports = server_store(pg, QStringLiteral("svcreports"));
        // A version far above any this build brings stands in for a server already upgraded by a
        // newer station. The earlier copy from an empty station was needed to create the table.
        QVERIFY(exec(reports, QStringLiteral("INSERT INTO schema_version (version, name, applied) "
                                             "VALUES (999, '999-future.sql', 'later')")));
        QTemporaryDir station;
        QCOMPARE(make_station(station.path(), first_station), QString());
        const summary s = copy_from(station.path(), pg);
        QVERIFY(!s.complete());
        QVERIFY2(s.error.contains(QStringLiteral("более новой версией")), qPrintable(s.error));
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM treport")), 0);
        QCOMPARE(count(reports, QStringLiteral("SELECT count(*) FROM tusers")), 0);
    }

    void notAServer_isRefused()
    {
        // A default location doesn't name a server, and no database or station is set up here, so
        // the refusal has to come before either is needed.
        const summary s = server_copy::copy_to_server(store_engine::location());
        QVERIFY(!s.complete());
        QCOMPARE(s.reports, tally());
    }

private:
    // The base that all fingerprint rows vary. It is built anew on each call, so a row can change
    // its copy freely. The user voltage and the stage descriptions are typed NULLs, as a database
    // returns for an empty column.
    static method_content sample()
    {
        method_content c;
        c.method = { { QStringLiteral("c_name"), QStringLiteral("Заряд") }, { QStringLiteral("n_volt_rate"), 1.0 },
            { QStringLiteral("n_current_rate"), 0.1 }, { QStringLiteral("n_duration"), 7200 },
            { QStringLiteral("n_cycle_count"), 1 }, { QStringLiteral("n_user_volt"), QVariant(QVariant::Double) },
            { QStringLiteral("n_user_capacity"), 60.0 } };
        const char *const fields[] = { "id_type", "n_ch_volt_rate", "n_dis_volt_rate", "n_ch_cur_rate", "n_dis_cur_rate",
            "n_ch_duration", "n_dis_duration", "n_finish_flags", "n_finish_voltage_rate", "n_finish_current_rate",
            "n_finish_capacity_rate", "n_finish_delta_volt_rate", "n_finish_temper", "n_finish_duration",
            "n_finish_cell_volt", "n_stage_flags" };
        for (int pos = 1; pos <= 3; ++pos) {
            QVariantMap s { { QStringLiteral("n_pos"), pos }, { QStringLiteral("st_descript"), QVariant(QVariant::String) } };
            int k = 0;
            for (const char *f : fields)
                s.insert(QLatin1String(f), pos * 100 + ++k);
            c.stages.append(s);
        }
        return c;
    }
};

int main(int argc, char **argv)
{
    // Checked before QApplication is created: a child station just needs a QCoreApplication and
    // must not start the tests, which would launch further children. Any other command line goes
    // to Qt Test unchanged.
    if (argc == 4 && qstrcmp(argv[1], child_flag) == 0) {
        QCoreApplication app(argc, argv);
        return run_child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    // The full application rather than the core one, because the dialog test shows real message
    // boxes.
    QApplication app(argc, argv);
    ServerCopyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servercopy.moc"
