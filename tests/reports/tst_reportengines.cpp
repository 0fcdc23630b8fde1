// The report store on both engines: one table of its operations run on the embedded store and on a server, each
// giving the same results; two stations storing at once; a store upgraded by a newer station; the server going
// away and coming back.
#include "batterylookup.h"
#include "librarytypes.h"
#include "pgtestdb.h"
#include "reportcommon.h"
#include "reportcsv.h"
#include "reportdetailsmodel.h"
#include "reportmigrations.h"
#include "reportqueries.h"
#include "reportrecords.h"
#include "reportsql.h"
#include "reportverdicts.h"
#include "viewparts.h"

#include <QApplication>
#include <QBuffer>
#include <QDateEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace report_testing;

namespace {

// Scenarios are plain functions that drive an EngineStore and append what they read to a string
// list; the table-driven test runs each one on a fresh embedded store and on a fresh server
// database and requires equal lists. Fixed inputs and empty starting stores let even row ids take
// part in that comparison. The engine's location and the program folder are process-wide settings,
// so they are set before a ReportDatabase is built and put back once it is gone. The executable
// also has a second role: the two-station test starts it again with "--station", and main then
// runs run_station instead of the tests.
const QDateTime made_at(QDate(2024, 3, 3), QTime(12, 30, 15, 250));

// One engine's report store for a test: the embedded file in a program folder of its own, or a fresh database on
// the test's server.
class EngineStore
{
public:
    // The store is built last, once the program folder and the location are in place. A server
    // database that could not be made is reported by ok(), which a test checks before it uses the
    // store.
    explicit EngineStore(bool server)
    {
        set_app_dir(dir.path());
        if (server) {
            pg = std::make_unique<PgTestDatabase>();
            store_engine::set_location(pg->location());
        } else {
            // A default location means the embedded store. It is set explicitly, so a server
            // location chosen earlier in the same process cannot carry over.
            store_engine::set_location(store_engine::location());
        }
        store = std::make_unique<ReportDatabase>();
    }
    // The store closes first, while its location, database and folder still exist. Only then do
    // the process-wide settings go back to their defaults.
    ~EngineStore()
    {
        store.reset();
        store_engine::set_location(store_engine::location());
        set_app_dir(QString());
    }
    // Each object takes over the process-wide location and folder and resets them when it dies, so
    // a copy would pull them from under the other one.
    EngineStore(const EngineStore &) = delete;
    EngineStore &operator=(const EngineStore &) = delete;

    // An embedded store has no server database that could fail, so it is always ok here. This
    // covers the making of the database, not later statements.
    bool ok() const { return !pg || pg->ok(); }
    QString error() const { return pg ? pg->error() : QString(); }
    QSqlDatabase db() const { return store->database(); }

    // Every row of a statement as "name=value|…", NULL spelled out; fields named in skip left out.
    QStringList rows(const QString &sql, const QVariantMap &binds = {}, const QStringList &skip = {}) const
    {
        QSqlQuery q(db());
        // A failed statement comes back as one row of error text rather than as an empty list, so
        // it cannot pass for a query that found nothing.
        if (!q.prepare(sql))
            return { QStringLiteral("prepare failed: ") + q.lastError().text() };
        // The keys go to bindValue() as they are, so they must carry the colon, as in ":id".
        for (auto it = binds.cbegin(); it != binds.cend(); ++it)
            q.bindValue(it.key(), it.value());
        if (!q.exec())
            return { QStringLiteral("failed: ") + q.lastError().text() };
        QStringList out;
        while (q.next()) {
            QStringList cells;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                if (skip.contains(r.fieldName(i)))
                    continue;
                // NULL and an empty string both turn into empty text, so NULL gets a word of its
                // own. The values are compared as text, so the engines may use different number
                // types for the same column.
                cells << r.fieldName(i) + QLatin1Char('=')
                        + (r.isNull(i) ? QStringLiteral("NULL") : r.value(i).toString());
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    int count(const QString &table) const
    {
        const QStringList r = rows(QStringLiteral("SELECT count(*) AS n FROM ") + table);
        // The alias fixes the field name on both engines: three rows give "n=3", and cutting two
        // characters leaves 3. A failed statement gives -1, which no real count can equal.
        return r.size() == 1 && r.first().startsWith(QLatin1String("n=")) ? r.first().mid(2).toInt() : -1;
    }

    // A name that is already listed gives the id of the existing type, so scenarios may ask for
    // the same type repeatedly.
    qint64 type(const QString &name, double voltage = 24, double capacity = 40) const
    {
        return library_types::ensure_type(db(), { name, voltage, capacity });
    }
    // The type is ensured first, because the battery needs its id. The type's other values are the
    // defaults of type(), whatever the name suggests.
    qint64 battery(const QString &type_name, const QString &serial) const
    {
        return battery_lookup::register_battery(*store, serial, type(type_name)).id;
    }
    // An operator added through the operators' list, as the page adds one.
    qint64 user(const QString &surname, const QString &first_name) const
    {
        QSqlTableModel *users = store->users_model();
        // The new row exists only in the model until submit_rows() writes it. A negative row means
        // that the store refused to add one.
        const int row = store->new_row(users);
        if (row < 0)
            return -1;
        users->setData(users->index(row, users->fieldIndex(QStringLiteral("sname"))), surname);
        users->setData(users->index(row, users->fieldIndex(QStringLiteral("fname"))), first_name);
        if (!store->submit_rows(users))
            return -1;
        // The new row has the highest id, as nothing else writes to this store meanwhile. "id=7"
        // without its first three characters gives 7; error text gives 0, which fails the callers'
        // check for a positive id.
        return rows(QStringLiteral("SELECT max(id) AS id FROM tusers")).value(0).mid(3).toLongLong();
    }
    bool store_report(qint64 user, qint64 battery, const tavo::result_records_t &results,
        const tavo::result_series_list_t &series, const QDateTime &made = made_at, const QString &uid = QString())
    {
        ReportDatabase::run_facts facts(QStringLiteral("КТЦ"), false);
        // The time is fixed by the caller, so both engines store the same one and rows that
        // contain it can be compared. An empty uid leaves the choice of one to the store.
        facts.made = made;
        facts.uid = uid;
        return store->store_report(user, battery, results, series, facts);
    }

    // Members are destroyed in reverse order, so the folder outlives both the server database and
    // the store whose files may lie in it. Keep this order.
    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;
    std::unique_ptr<ReportDatabase> store;
};

// The second record's -36500 is what the report list shows as a capacity of 36.50. Changing it
// means changing the check in stored_report_read_back, and the number of records is checked as
// well.
const tavo::result_records_t three_stages = records({ { 1, 0, 10000, 1000, 24000, 28000, 2000, 0, 10, 0 },
    { 2, 1, -5000, -5000, 28000, 20000, -36500, 1, 0, 12 }, { 3, 0, 4000, 500, 20000, 27500, 500, 0, 5, 30 } });
// Two series of four points each make the eight sensor rows that several scenarios count. The
// third stage has no series.
const tavo::result_series_list_t two_series { series(1, 4), series(2, 4, -1200, 1250) };

// The name is given with its colon, as EngineStore::rows() binds it unchanged.
QVariantMap id_bind(const QString &name, qint64 id)
{
    return { { name, id } };
}

using scenario = std::function<void(EngineStore &, QStringList &)>;

// A report stored whole and read back through the statements of the browser, the report dialog, the list model
// and the CSV export.
void stored_report_read_back(EngineStore &s, QStringList &out)
{
    const qint64 user = s.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
    const qint64 battery = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-1"));
    // The report refers to both ids, so a failed setup stops here instead of showing up later as a
    // refused report.
    QVERIFY(user > 0 && battery > 0);
    QVERIFY(s.store_report(user, battery, three_stages, two_series));
    QCOMPARE(s.count(QStringLiteral("treport_details")), 3);
    QCOMPARE(s.count(QStringLiteral("treport_details_sensors")), 8);
    // The store was empty before, so the first row is the report just stored.
    const qint64 report = s.rows(QStringLiteral("SELECT id FROM treport")).value(0).mid(3).toLongLong();

    // From here on most results are only collected, not judged: the calling test compares them
    // with those of the other engine.
    out << s.rows(report_sql::report_list(false), id_bind(QStringLiteral(":id_battery"), battery));
    QVariantMap period = id_bind(QStringLiteral(":id_battery"), battery);
    // The bounds go through the dialect's own conversion, so they have the form in which the
    // stored times are compared. The day from 3 March 00:00 to 4 March 00:00 contains made_at.
    period.insert(QStringLiteral(":dtm_beg"), report_dialect::time_value(QDateTime(QDate(2024, 3, 3), QTime(0, 0))));
    period.insert(QStringLiteral(":dtm_end"), report_dialect::time_value(QDateTime(QDate(2024, 3, 4), QTime(0, 0))));
    const QStringList in_period = s.rows(report_sql::report_list(true), period);
    // The size is checked here, because a period that matched nothing on either engine would still
    // give equal lists.
    QCOMPARE(in_period.size(), 1);
    out << in_period;
    out << s.rows(report_sql::report_header(), id_bind(QStringLiteral(":id"), report));
    out << s.rows(report_sql::report_stages(), id_bind(QStringLiteral(":id"), report));
    out << s.rows(report_sql::report_sensors(), id_bind(QStringLiteral(":id"), report));
    out << s.rows(report_sql::report_details(), id_bind(QStringLiteral(":id_report"), report));
    // The time is kept as written, with its milliseconds.
    QVERIFY(s.rows(report_sql::report_header(), id_bind(QStringLiteral(":id"), report))
                .value(0)
                .contains(QLatin1String("dtm=2024-03-03T12:30:15.250")));

    // The list as the browser shows it.
    ReportListModel list;
    QSqlQuery q(s.db());
    QVERIFY(q.prepare(report_sql::report_list(false)));
    q.bindValue(QStringLiteral(":id_battery"), battery);
    QVERIFY(q.exec());
    list.setQuery(q);
    QCOMPARE(list.rowCount(), 1);
    QStringList shown;
    // The cells are read through the model's data(), so the formatting done for display is
    // compared too, not just the values in the query. The columns that only feed the verdict are
    // left out.
    for (int c = 3; c < report_sql::list_verdict_inputs; ++c)
        shown << list.index(0, c).data().toString();
    out << shown.join(QLatin1Char('|'));
    // The stored -36500 has to appear without its sign, divided by 1000 and with two decimals.
    QCOMPARE(list.index(0, ReportListModel::capacity_column).data().toString(), QStringLiteral("36.50"));

    const report_verdicts::report_verdict v = report_verdicts::read_verdict(s.db(), report);
    // The verdict must have been written along with the report; the lines below then compare its
    // parts.
    QVERIFY(v.stored);
    out << QStringLiteral("verdict %1 %2 %3 %4")
               .arg(int(v.verdict.verdict))
               .arg(v.verdict.percent)
               .arg(v.method)
               .arg(v.verdict.threshold);

    QBuffer csv;
    QVERIFY(csv.open(QIODevice::WriteOnly));
    QVERIFY(write_report_csv(s.db(), report, &csv, runlog::csv_dialect()));
    // Split into lines, so that a failed comparison points at the first differing line instead of
    // at one long text.
    out << QString::fromUtf8(csv.data()).split(QLatin1Char('\n'));
}

// The outbox sends a report again when it could not tell whether the first try arrived.
void report_sent_twice_kept_once(EngineStore &s, QStringList &out)
{
    const qint64 user = s.user(QStringLiteral("Петров"), QStringLiteral("Иван"));
    const qint64 battery = s.battery(QStringLiteral("10НКБН-25"), QStringLiteral("B-7"));
    const QString uid = QStringLiteral("5b0e3a57-2f4e-4a0c-9a51-7f1d2c3b4a59");
    QVERIFY(s.store_report(user, battery, three_stages, two_series, made_at, uid));
    // The second try has the same uid but a time one minute later, so the dtm read below tells
    // which of the two was kept, and both engines must agree on it.
    QVERIFY(s.store_report(user, battery, three_stages, two_series, made_at.addSecs(60), uid));
    QCOMPARE(s.count(QStringLiteral("treport")), 1);
    QCOMPARE(s.count(QStringLiteral("treport_details")), 3);
    QCOMPARE(s.count(QStringLiteral("treport_details_sensors")), 8);
    // The tables that hang on the report are counted as well: a repeat that left the report alone
    // but added stages, sensor rows or a verdict would show here.
    QCOMPARE(s.count(QStringLiteral("treport_verdict")), 1);
    out << s.rows(QStringLiteral("SELECT id, uid, dtm FROM treport"));
    // Reports given no uid get one each.
    QVERIFY(s.store_report(user, battery, three_stages, {}));
    QVERIFY(s.store_report(user, battery, three_stages, {}));
    const QStringList uids = s.rows(QStringLiteral("SELECT DISTINCT uid FROM treport WHERE uid IS NOT NULL"));
    // One uid was given above and two were made by the store. The made ones are only counted and
    // never put into out, where their text would have to match between the engines.
    QCOMPARE(uids.size(), 3);
    out << QString::number(s.count(QStringLiteral("treport")));
}

// Of two reports the first is removed, and each table that refers to reports must then hold rows
// of the second alone.
void report_removed(EngineStore &s, QStringList &out)
{
    const qint64 user = s.user(QStringLiteral("Сидоров"), QStringLiteral("Олег"));
    const qint64 battery = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("C-1"));
    QVERIFY(s.store_report(user, battery, three_stages, two_series));
    // Five points instead of eight, so the sensor rows that remain tell which report they belong
    // to.
    QVERIFY(s.store_report(user, battery, three_stages, { series(1, 5) }));
    // Ids start at 1 in a fresh store, so this is the first report.
    QVERIFY(s.store->remove_report(1));
    out << s.rows(QStringLiteral("SELECT id FROM treport"));
    out << s.rows(QStringLiteral("SELECT DISTINCT id_report FROM treport_details"));
    out << s.rows(QStringLiteral("SELECT id_report, count(*) AS n FROM treport_details_sensors GROUP BY id_report"));
    out << s.rows(QStringLiteral("SELECT id_report FROM treport_verdict"));
    QCOMPARE(s.count(QStringLiteral("treport_details_sensors")), 5);
}

// The operators' list: a new row named by the short-name rules, renamed by an edit; a row given only a short name.
void operators_listed_and_named(EngineStore &s, QStringList &out)
{
    QVERIFY(s.user(QStringLiteral("Кузнецова"), QStringLiteral("Анна")) > 0);
    QSqlTableModel *users = s.store->users_model();
    // The patronymic is written through the model, and the short name has to follow: surname, then
    // both initials, "Кузнецова А. И.".
    QVERIFY(users->setData(users->index(0, users->fieldIndex(QStringLiteral("pname"))), QStringLiteral("Ильинична")));
    QSqlQuery q(s.db());
    // These statements go past the model, so the naming rules must hold in the store itself. The
    // leading blank checks trimming: the surname read back is "Орлов О. О." without it.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO tusers (short_fio) VALUES (' Орлов О. О.')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO tusers (sname, fname, pname) VALUES ('  Белов ', '', 'Юрьевич')")));
    // The WHERE repeats the blanks exactly as inserted. exec() is also true when no row matches,
    // so the effect is judged from the rows collected next.
    QVERIFY(q.exec(QStringLiteral("UPDATE tusers SET fname = ' Глеб' WHERE sname = '  Белов '")));
    out << s.rows(QStringLiteral("SELECT id, sname, fname, pname, short_fio, is_del FROM tusers ORDER BY id"));
    // The model does not notice rows inserted by plain statements, so it has to read the table
    // again before its rows are counted.
    QVERIFY(users->select());
    QCOMPARE(users->rowCount(), 3);
    QVERIFY2(out.first().endsWith(QStringLiteral("|short_fio=Кузнецова А. И.|is_del=0")), qPrintable(out.first()));
    QVERIFY2(out.at(1).contains(QStringLiteral("|sname=Орлов О. О.|")), qPrintable(out.at(1)));
}

// The types' and numbers' lists: rows added, edited, marked deleted, listed with the deleted ones and restored; a
// serial number already there is refused.
void lists_edited(EngineStore &s, QStringList &out)
{
    QSqlTableModel *types = s.store->types_model();
    // Added in reverse alphabetical order, so that finding "А-тип" in row 0 after the next
    // select() proves that the list is sorted by name and not by id.
    for (const char *name : { "Б-тип", "А-тип" }) {
        const int row = s.store->new_row(types);
        QVERIFY(row >= 0);
        QVERIFY(types->setData(types->index(row, s.store->type_name_column()), QString::fromUtf8(name)));
        // A fractional capacity, so that an engine that rounded it or wrote it differently would
        // give another row text.
        QVERIFY(types->setData(types->index(row, types->fieldIndex(QStringLiteral("capacity"))), 40.5));
        QVERIFY(s.store->submit_rows(types));
    }
    QVERIFY(types->select());
    QCOMPARE(types->rowCount(), 2);
    QCOMPARE(types->index(0, s.store->type_name_column()).data().toString(), QStringLiteral("А-тип"));
    // An edit of a listed row is written at once.
    QVERIFY(types->setData(types->index(0, types->fieldIndex(QStringLiteral("threshold"))), 75.0));
    const qint64 type = ReportDatabase::row_id(types, 0);

    // Here true hides the deleted rows, whereas true in list_deleted() below shows them.
    QVERIFY(s.store->filter_numbers(type, true));
    QSqlTableModel *numbers = s.store->numbers_model();
    for (const char *serial : { "N-1", "N-2", "N-1" }) {
        const int row = s.store->new_row(numbers);
        QVERIFY(row >= 0);
        numbers->setData(numbers->index(row, numbers->fieldIndex(QStringLiteral("id_type"))), type);
        numbers->setData(numbers->index(row, s.store->serial_column()), QString::fromUtf8(serial));
        // The outcome goes into out as 1 or 0, so both engines must accept and refuse the same
        // rows. The third serial repeats the first.
        out << QStringLiteral("submit %1: %2").arg(QString::fromUtf8(serial)).arg(s.store->submit_rows(numbers));
    }
    // The refused row is still pending in the model. Reverting drops it and leaves the two rows
    // that were written.
    QVERIFY(s.store->revert_rows(numbers));
    QCOMPARE(numbers->rowCount(), 2);

    QVERIFY(s.store->mark_deleted(numbers, 0));
    QCOMPARE(numbers->rowCount(), 1);
    QVERIFY(s.store->filter_numbers(type, false));
    // With deleted rows listed, the marked one is back in row 0, which the next three checks rely
    // on.
    QCOMPARE(numbers->rowCount(), 2);
    QVERIFY(ReportDatabase::is_deleted(numbers, 0));
    QVERIFY(s.store->restore(numbers, 0));
    QVERIFY(!ReportDatabase::is_deleted(numbers, 0));

    QVERIFY(s.store->mark_deleted(types, 0));
    QCOMPARE(types->rowCount(), 1);
    QVERIFY(ReportDatabase::list_deleted(types, true));
    QCOMPARE(types->rowCount(), 2);
    out << s.rows(QStringLiteral("SELECT id, name, voltage, capacity, threshold, is_del FROM tbattery_types "
                                 "ORDER BY id"));
    out << s.rows(QStringLiteral("SELECT id, id_type, serial_number, is_del FROM tbattery_list ORDER BY id"));
    // "А-тип" was marked deleted just above, so only "Б-тип" should be left here.
    out << s.rows(QStringLiteral("SELECT id, name FROM tbattery_types WHERE is_del <> 1 ORDER BY name"));
}

// Registering a battery by its serial number: new, the same again, and one marked deleted brought back under
// another type; found by the typed number, blanks and all.
void batteries_registered(EngineStore &s, QStringList &out)
{
    const qint64 first = s.type(QStringLiteral("20НКБН-40"));
    const qint64 second = s.type(QStringLiteral("10НКБН-25"), 12, 25);
    QCOMPARE(s.type(QStringLiteral("20НКБН-40")), first);
    // The blank and the tab around the number must be dropped on registration: the plain "R-1" in
    // the next call has to give the same id.
    const battery_info a = battery_lookup::register_battery(*s.store, QStringLiteral(" R-1\t"), first);
    QVERIFY(a.known());
    QCOMPARE(battery_lookup::register_battery(*s.store, QStringLiteral("R-1"), first).id, a.id);
    QSqlQuery q(s.db());
    // Marked by a plain statement, after which find() must no longer know the battery, although
    // its row is still there.
    QVERIFY(q.exec(QStringLiteral("UPDATE tbattery_list SET is_del = 1 WHERE serial_number = 'R-1'")));
    QVERIFY(!battery_lookup::find(*s.store, QStringLiteral("R-1")).known());
    // Registering it again revives the old row rather than adding one: the id stays, so earlier
    // reports keep their battery, and only the type changes.
    const battery_info back = battery_lookup::register_battery(*s.store, QStringLiteral("R-1"), second);
    QCOMPARE(back.id, a.id);
    QCOMPARE(back.type_id, second);
    QVERIFY(battery_lookup::register_battery(*s.store, QStringLiteral("R-2"), second).known());
    // Five calls touched these numbers, yet there are only two batteries, R-1 and R-2.
    QCOMPARE(s.count(QStringLiteral("tbattery_list")), 2);
    out << s.rows(QStringLiteral("SELECT id, id_type, serial_number, is_del FROM tbattery_list ORDER BY id"));
    const battery_info found = battery_lookup::find(*s.store, QStringLiteral("R-1 "));
    out << QStringLiteral("%1 %2 %3 %4 %5")
               .arg(found.id)
               .arg(found.serial, found.type_name)
               .arg(found.voltage)
               .arg(found.capacity);
    for (const auto &t : battery_lookup::types(*s.store))
        out << QStringLiteral("type %1 %2").arg(t.first).arg(t.second);
}

// A battery's history as its dialog shows it, the batteries it offers, and the method each battery last ran.
void battery_history(EngineStore &s, QStringList &out)
{
    const qint64 user = s.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
    const qint64 battery = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("H-1"));
    const qint64 other = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("H-0"));
    // The later report is stored first: 5 March, then 2 March for the same battery. The history
    // therefore has to be ordered by time, not by id, for the first entry to be the earlier one.
    QVERIFY(s.store_report(user, battery, three_stages, two_series, made_at.addDays(2)));
    QVERIFY(s.store_report(user, other, three_stages, {}, made_at));
    QVERIFY(s.store_report(
        user, battery, records({ { 1, 1, -5000, -5000, 26000, 20000, -20000, 0, 9, 0 } }), {}, made_at.addDays(-1)));
    const QVector<report_verdicts::history_entry> history = report_verdicts::battery_history(s.db(), battery);
    // The third report belongs to the other battery and must not be counted.
    QCOMPARE(history.size(), 2);
    QVERIFY(history.first().when < history.last().when);
    for (const report_verdicts::history_entry &e : history)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(e.report_id)
                   .arg(e.when.toString(Qt::ISODateWithMs), e.method, e.operator_name)
                   .arg(int(e.verdict.verdict.verdict))
                   .arg(e.verdict.verdict.percent);
    for (const report_verdicts::battery &b : report_verdicts::batteries(s.db()))
        out << QStringLiteral("%1 %2 %3").arg(b.id).arg(b.type, b.serial);
    out << QString::number(report_verdicts::find_battery(s.db(), QStringLiteral(" H-1 ")).id);
    out << QString::number(report_verdicts::battery_terms(s.db(), battery).nominal);

    // Two methods are noted one after the other under the same kind. The later one, 14, has to
    // win, and the other battery must still have none.
    for (quint16 id : { 12, 14 }) {
        battery_method m;
        m.kind = 0;
        m.model = QStringLiteral("20НКБН-40");
        m.method_id = id;
        m.name = QStringLiteral("Метод %1").arg(id);
        QVERIFY(battery_lookup::note_method(*s.store, battery, m));
    }
    const battery_method last = battery_lookup::last_method(*s.store, battery, 0);
    QCOMPARE(last.method_id, quint16(14));
    out << last.name << last.model;
    QVERIFY(!battery_lookup::last_method(*s.store, other, 0).known());
}

// The list's period: from the start of the first day to the start of the day after the last, both included.
void reports_of_a_period(EngineStore &s, QStringList &out)
{
    const qint64 user = s.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
    const qint64 battery = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("P-1"));
    // The times lie just inside and just outside both bounds and are stored out of order. From 1
    // March 00:00 to 6 March 00:00 inclusive, three remain: both bounds and 5 March 23:59:59.999.
    // One millisecond before the first or after the last is out.
    const QDateTime times[]
        = { QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0, 1)), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)),
              QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999)),
              QDateTime(QDate(2024, 3, 6), QTime(0, 0)), QDateTime(QDate(2024, 3, 10), QTime(9, 5)) };
    for (const QDateTime &at : times)
        QVERIFY(s.store_report(user, battery, {}, {}, at));
    QVariantMap period = id_bind(QStringLiteral(":id_battery"), battery);
    period.insert(QStringLiteral(":dtm_beg"), report_dialect::time_value(QDateTime(QDate(2024, 3, 1), QTime(0, 0))));
    period.insert(QStringLiteral(":dtm_end"), report_dialect::time_value(QDateTime(QDate(2024, 3, 6), QTime(0, 0))));
    const QStringList listed = s.rows(report_sql::report_list(true), period);
    QCOMPARE(listed.size(), 3);
    for (const QString &row : listed)
        out << row.section(QLatin1Char('|'), 3, 3);
    // Oldest first without a period as well.
    const QStringList all = s.rows(report_sql::report_list(false), id_bind(QStringLiteral(":id_battery"), battery));
    // One leading field per row is enough to show the order. By time it is the second, third,
    // fourth, fifth, first and sixth report stored.
    for (const QString &row : all)
        out << row.section(QLatin1Char('|'), 0, 0);
}

// Report types taken from the method library's models: each name once, a deleted one brought back.
void library_types_added_once(EngineStore &s, QStringList &out)
{
    const QVector<library_types::model> models { { QStringLiteral("12СЦС-30"), 12, 30 },
        { QStringLiteral("20НКБН-40"), 24, 40 } };
    // The result is the number of types added, so the same models give 2 the first time and 0 the
    // second.
    QCOMPARE(library_types::add_missing_types(s.db(), models), 2);
    QCOMPARE(library_types::add_missing_types(s.db(), models), 0);
    QSqlQuery q(s.db());
    QVERIFY(q.exec(QStringLiteral("UPDATE tbattery_types SET is_del = 1 WHERE name = '12СЦС-30'")));
    // The deleted type must come back under its old id, not as a second row with the same name;
    // the rows collected below show both.
    QVERIFY(library_types::ensure_type(s.db(), models.first()) > 0);
    out << s.rows(QStringLiteral("SELECT id, name, voltage, capacity, threshold, is_del FROM tbattery_types "
                                 "ORDER BY id"));
}

// Pairs the name shown for a data row with the function it runs.
struct named_scenario
{
    const char *name;
    scenario run;
};

// A new scenario needs a function and an entry here; the data function builds one test row per
// entry. The order is free, as each run gets fresh stores.
const named_scenario scenarios[] = {
    { "stored report read back", stored_report_read_back },
    { "report sent twice kept once", report_sent_twice_kept_once },
    { "report removed", report_removed },
    { "operators listed and named", operators_listed_and_named },
    { "lists edited", lists_edited },
    { "batteries registered", batteries_registered },
    { "battery history", battery_history },
    { "reports of a period", reports_of_a_period },
    { "library types added once", library_types_added_once },
};

// Stations storing at once meet at an advisory lock the test holds until both wait for it.
constexpr int start_lock = 4242;
// Must be a multiple of shared_batteries, because the final check expects every battery to have
// the same number of reports: 50 / 10 = 5 from each station.
constexpr int reports_per_station = 50;
constexpr int shared_batteries = 10;

// Plays one station: registers the shop's batteries by serial number and stores reports for them.
int run_station(const QStringList &args)
{
    // The arguments are the program, "--station", the database, the station's name and the
    // operator's id. Each failing step returns a code of its own, from 10 to 14, so the exit code
    // the test sees tells where the station stopped.
    if (args.size() < 5)
        return 10;
    // A folder of its own, so the two stations share nothing but the server.
    QTemporaryDir dir;
    set_app_dir(dir.path());
    store_engine::location where;
    where.on_server = true;
    where.server = PgTestDatabase::server();
    where.server.database = args.at(2);
    // Has to come before the store below is built, or that store would not open on the test's
    // database.
    store_engine::set_location(where);
    const QString station = args.at(3);
    const qint64 user = args.at(4).toLongLong();
    ReportDatabase store;
    {
        // A shared lock has to wait while the test holds the exclusive one, and both stations get
        // theirs together once it is released. The store is already open by then, so its start-up
        // time does not spread the two apart. Unlocking at once is enough, as the lock is only a
        // gate.
        QSqlQuery start(store.database());
        if (!start.exec(QStringLiteral("SELECT pg_advisory_lock_shared(%1)").arg(start_lock))
            || !start.exec(QStringLiteral("SELECT pg_advisory_unlock_shared(%1)").arg(start_lock)))
            return 11;
    }
    // Both stations ask for the same new type at nearly the same moment, and the test later
    // expects to find just one.
    const qint64 type = library_types::ensure_type(store.database(), { QStringLiteral("20НКБН-40"), 24, 40 });
    if (type <= 0)
        return 12;
    for (int i = 0; i < reports_per_station; ++i) {
        // The remainder goes round the numbers SN-0 to SN-9, so i = 0, 10, 20, 30 and 40 all use
        // SN-0. The other station does the same, which makes the two meet on the same serials.
        const battery_info b
            = battery_lookup::register_battery(store, QStringLiteral("SN-%1").arg(i % shared_batteries), type);
        if (!b.known())
            return 13;
        ReportDatabase::run_facts facts(QStringLiteral("КТЦ"), false);
        // The station's name keeps the uids apart, as in "st0-17" and "st1-17". Equal uids would
        // be taken for one report sent twice, and the total would fall short.
        facts.uid = QStringLiteral("%1-%2").arg(station).arg(i);
        if (!store.store_report(user, b.id, three_stages, two_series, facts))
            return 14;
    }
    return 0;
}

} // namespace

// Holds the notices the store shows the operator, so that tests can count and read them. Each test
// sets up its own store, as only the notice handler is shared.
class ReportEnginesTest : public QObject
{
    Q_OBJECT

    QStringList notices;

private slots:
    void init()
    {
        notices.clear();
        // The handler belongs to the class ReportDatabase, not to one store, and it refers to this
        // object, so cleanup() takes it away after each test.
        ReportDatabase::set_notice([this](const QString &text) { notices << text; });
    }
    void cleanup() { ReportDatabase::set_notice(nullptr); }

    void operations_giveTheSameResultsOnBothEngines_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(scenarios)); ++i)
            QTest::newRow(scenarios[i].name) << i;
    }
    void operations_giveTheSameResultsOnBothEngines()
    {
        QFETCH(int, index);
        // Checked before anything is built, because without a server there is nothing to compare
        // the embedded store with.
        if (!PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        QStringList results[2];
        // The flag doubles as the index: results[0] is the embedded store, results[1] the server.
        // Each store dies at the end of its turn, since two of them would fight over the
        // process-wide location.
        for (const bool server : { false, true }) {
            EngineStore s(server);
            QVERIFY2(s.ok(), qPrintable(s.error()));
            scenarios[index].run(s, results[server]);
            // A failed QVERIFY inside a scenario returns only from that function. Without this
            // check the loop would go on and compare half-filled lists.
            if (QTest::currentTestFailed()) {
                qWarning() << (server ? "on the server" : "on the embedded store");
                return;
            }
        }
        // Two empty lists would be equal without proving anything.
        QVERIFY(!results[0].isEmpty());
        QCOMPARE(results[1], results[0]);
    }

    // Both engines refuse every write to a store a newer station upgraded, say so once, and still read it.
    void newerSchema_isOnlyRead_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }
    void newerSchema_isOnlyRead()
    {
        QFETCH(bool, server);
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        EngineStore s(server);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        // The data is written while the schema is still the known one, so there is something to
        // read after the store turns read-only.
        const qint64 user = s.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        const qint64 battery = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-1"));
        QVERIFY(s.store_report(user, battery, three_stages, two_series));
        const int known = schema_migrations::known_version(report_migrations::builtin_folder());
        {
            // Only the version record moves one step past what this program knows; the tables stay
            // as they are, so reading must keep working.
            QSqlQuery q(s.db());
            QVERIFY(q.exec(QStringLiteral("INSERT INTO schema_version (version, name, applied) "
                                          "VALUES (%1, 'from a newer station', '2030-01-01T00:00:00.000')")
                               .arg(known + 1)));
        }
        // The station starts again.
        s.store.reset();
        // The old store was released first. Assigning alone would build the new one while the old
        // one was still open.
        s.store = std::make_unique<ReportDatabase>();
        QVERIFY(s.store->read_only());
        // Opening says nothing by itself; the notice comes with the first refused write.
        QVERIFY(notices.isEmpty());

        QVERIFY(!s.store_report(user, battery, three_stages, two_series));
        // A refusal is not a lost connection, and a caller that would wait and try again must be
        // able to tell them apart.
        QVERIFY(!s.store->last_failure_was_connection());
        QCOMPARE(notices.size(), 1);
        QVERIFY2(
            notices.first().contains(QStringLiteral("схема %1, эта станция знает только %2").arg(known + 1).arg(known)),
            qPrintable(notices.first()));
        QCOMPARE(notices.first(), s.store->read_only_reason());
        // Each kind of write reports the refusal in its own way: false, a row of -1 or a battery
        // that is not known. None of them may add a second notice.
        QVERIFY(!s.store->remove_report(1));
        QSqlTableModel *users = s.store->users_model();
        QVERIFY(users);
        QCOMPARE(s.store->new_row(users), -1);
        QVERIFY(!s.store->mark_deleted(users, 0));
        QVERIFY(!battery_lookup::register_battery(*s.store, QStringLiteral("A-2"), 1).known());
        // An edit straight into a list is refused by the engine itself.
        QVERIFY(!users->setData(users->index(0, users->fieldIndex(QStringLiteral("sname"))), QStringLiteral("Х")));
        QCOMPARE(notices.size(), 1);

        // The refused writes left no trace: there is still one report and one battery.
        QCOMPARE(s.count(QStringLiteral("treport")), 1);
        QCOMPARE(s.count(QStringLiteral("tbattery_list")), 1);
        QCOMPARE(s.rows(QStringLiteral("SELECT sname FROM tusers")), QStringList { "sname=Иванов" });
        QCOMPARE(s.rows(report_sql::report_list(false), id_bind(QStringLiteral(":id_battery"), battery)).size(), 1);
        QVERIFY(battery_lookup::find(*s.store, QStringLiteral("A-1")).known());
        QCOMPARE(users->rowCount(), 1);
    }

    // The browser's period bounds are compared with the stored times as text on both engines.
    void browser_listsTheChosenPeriod_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }
    void browser_listsTheChosenPeriod()
    {
        QFETCH(bool, server);
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        EngineStore s(server);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        const qint64 user = s.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        const qint64 battery = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-1"));
        // Five reports around the bounds. With 1 to 5 March chosen, three belong to the period: 1
        // March 00:00, 5 March 18:00 and 6 March 00:00, as the end is the start of the day after
        // the last one and is included.
        for (const QDateTime &at : { QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)),
                 QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QDateTime(QDate(2024, 3, 5), QTime(18, 0)),
                 QDateTime(QDate(2024, 3, 6), QTime(0, 0)), QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0, 1)) })
            QVERIFY(s.store_report(user, battery, three_stages, {}, at));

        ReportCommon browser;
        browser.show();
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(s.store->types_model()->index(0, 1));
        part<QDateEdit>(&browser, "dtm_beg")->setDate(QDate(2024, 3, 1));
        // The last day is picked as a plain date, so the browser itself has to extend it to the
        // start of 6 March.
        part<QDateEdit>(&browser, "dtm_end")->setDate(QDate(2024, 3, 5));
        part<QPushButton>(&browser, "bReadReports")->click();
        QCOMPARE(browser.report_list()->rowCount(), 3);
        // Drops the period, so the reports outside it are listed too.
        part<QPushButton>(&browser, "bAllTimes")->click();
        QCOMPARE(browser.report_list()->rowCount(), 5);
    }

    // Two stations store 50 reports each at the same moment, registering the same ten batteries as they go.
    void twoStations_storeAtOnce_withoutDuplicateBatteries()
    {
        PG_TEST_DATABASE(pg);
        store_engine::set_location(pg.location());
        QTemporaryDir dir;
        set_app_dir(dir.path());
        qint64 user = -1;
        {
            // This store lives only in this block and is closed before the stations start. The
            // operator is added here so that both stations can be given the same id.
            ReportDatabase store;
            QSqlTableModel *users = store.users_model();
            QVERIFY(users);
            const int row = store.new_row(users);
            users->setData(users->index(row, users->fieldIndex(QStringLiteral("sname"))), QStringLiteral("Смена"));
            QVERIFY(store.submit_rows(users));
            // The id is assigned by the database, so the list is read again before it is taken
            // from row 0.
            QVERIFY(users->select());
            user = ReportDatabase::row_id(users, 0);
        }
        QVERIFY(user > 0);

        const QString barrier_name = QStringLiteral("barrier");
        {
            // An advisory lock belongs to the session that took it, so the barrier has a
            // connection of its own. The block makes sure that every handle and query on it is
            // gone before removeDatabase(), which must not be called while any are left.
            QSqlDatabase barrier = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), barrier_name);
            const store_engine::server_settings server = pg.location().server;
            barrier.setHostName(server.host);
            barrier.setPort(server.port);
            barrier.setUserName(server.user);
            barrier.setDatabaseName(server.database);
            QVERIFY2(barrier.open(), qPrintable(barrier.lastError().text()));
            QSqlQuery hold(barrier);
            // Taken before the stations are started; otherwise the first one could run through the
            // gate.
            QVERIFY(hold.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(start_lock)));

            QProcess stations[2];
            for (int i = 0; i < 2; ++i) {
                stations[i].setProcessChannelMode(QProcess::ForwardedChannels);
                // The same executable in its other role. The arguments arrive in run_station as
                // numbers 2, 3 and 4, so the two places must agree on their order.
                stations[i].start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--station"), pg.name(), QStringLiteral("st%1").arg(i), QString::number(user) });
                QVERIFY(stations[i].waitForStarted());
            }
            // True once both stations are queued: two requests for this lock that are not granted
            // yet. The lock the test holds is granted and so is not counted.
            const auto waiting = [&] {
                QSqlQuery q(barrier);
                return q.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                             "AND objid = %1 AND NOT granted")
                                  .arg(start_lock))
                    && q.next() && q.value(0).toInt() == 2;
            };
            // Releasing the lock earlier would let one station start while the other was still
            // launching, and they might never meet.
            QTRY_VERIFY_WITH_TIMEOUT(waiting(), 30000);
            QVERIFY(hold.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(start_lock)));
            for (QProcess &p : stations) {
                QVERIFY(p.waitForFinished(120000));
                QCOMPARE(p.exitStatus(), QProcess::NormalExit);
                // Any other code names the step of run_station that failed.
                QCOMPARE(p.exitCode(), 0);
            }
            barrier.close();
        }
        QSqlDatabase::removeDatabase(barrier_name);

        ReportDatabase store;
        QSqlQuery q(store.database());
        // Gives the first cell of the result, or -1 when the statement fails or finds no row, so a
        // failure cannot match an expected count.
        const auto value = [&](const QString &sql) { return q.exec(sql) && q.next() ? q.value(0).toInt() : -1; };
        // 2 * 50 = 100 reports with as many different uids, ten batteries, one type, and 100 * 3 =
        // 300 stages.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport")), 2 * reports_per_station);
        QCOMPARE(value(QStringLiteral("SELECT count(DISTINCT uid) FROM treport")), 2 * reports_per_station);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM tbattery_list")), shared_batteries);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM tbattery_types")), 1);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport_details")), 2 * reports_per_station * 3);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport_verdict")), 2 * reports_per_station);
        // Each battery got its five reports from each station.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM (SELECT id_battery FROM treport GROUP BY id_battery "
                                      "HAVING count(*) = %1) b")
                           .arg(2 * reports_per_station / shared_batteries)),
            shared_batteries);
        store_engine::set_location(store_engine::location());
        set_app_dir(QString());
    }

    // The server stopped and started again: writes fail as a connection failure meanwhile, and the same store
    // works again afterwards without the station starting again.
    void serverRestarted_storeWorksAgain()
    {
        EngineStore s(true);
        if (!PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        QVERIFY2(s.ok(), qPrintable(s.error()));
        const qint64 user = s.user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        const qint64 battery = s.battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-1"));
        QVERIFY(s.store_report(user, battery, three_stages, two_series));

        // pg_ctlcluster needs the server's version to find the cluster, and the environment has to
        // supply it.
        const QString version = qEnvironmentVariable("PGVERSION");
        QVERIFY(!version.isEmpty());
        QCOMPARE(QProcess::execute(
                     QStringLiteral("pg_ctlcluster"), { version, QStringLiteral("regress"), QStringLiteral("stop") }),
            0);
        // The uid is given here and used again after the restart, the way a report is sent a
        // second time when the first try failed.
        QVERIFY(!s.store_report(user, battery, three_stages, two_series, made_at, QStringLiteral("after-stop")));
        QVERIFY(s.store->last_failure_was_connection());
        // The store drops the broken connection itself, which leaves the next call free to open a
        // new one.
        QVERIFY(!s.store->database().isOpen());

        QCOMPARE(QProcess::execute(
                     QStringLiteral("pg_ctlcluster"), { version, QStringLiteral("regress"), QStringLiteral("start") }),
            0);
        // No new store is built: the same object has to reconnect within this call.
        QVERIFY(s.store_report(user, battery, three_stages, two_series, made_at, QStringLiteral("after-stop")));
        // One report from before the stop and one from after it; the failed try added nothing.
        QCOMPARE(s.count(QStringLiteral("treport")), 2);
        // The lists read again over the new connection.
        QVERIFY(s.store->users_model()->select());
        QCOMPARE(s.store->users_model()->rowCount(), 1);
        QVERIFY(battery_lookup::find(*s.store, QStringLiteral("A-1")).known());
        // A failure of the write itself is not taken for the server being away.
        QVERIFY(!s.store->store_report(user, battery + 100, three_stages, {}));
        // The flag describes the latest failure, so the one set during the stop must not linger.
        // No battery has the id battery + 100, and that is why this write fails.
        QVERIFY(!s.store->last_failure_was_connection());
    }
};

int main(int argc, char **argv)
{
    // Both roles need the application object: the browser test shows widgets, and a station takes
    // its arguments from it.
    QApplication app(argc, argv);
    // A station returns before any test object exists, and its result becomes the exit code the
    // parent test checks.
    if (argc > 1 && QByteArray(argv[1]) == "--station")
        return run_station(app.arguments());
    ReportEnginesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportengines.moc"
