// Method library operations on real SQLite files: insert or update, nested
// transactions, composite saves and deletions, reads.
#include "libraryfolder.h"
#include "methodcomposite.h"
#include "methodqueries.h"
#include "methodwrites.h"
#include "stagekinds.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QTest>

using namespace tavo;

namespace {

// Global because a Qt message handler is a plain function and cannot carry state. init() empties
// it for each test.
QStringList debug_lines;
// While installed, it takes messages of every severity and prints none; cleanup() puts the default
// handler back.
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    debug_lines << message;
}

// A second connection on the same file: sees only what was committed.
class Observer
{
public:
    // Needs a connection of its own because SQLite shows uncommitted rows to the connection that
    // wrote them. The name is fixed, so one Observer may exist at a time.
    explicit Observer(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~Observer() { QSqlDatabase::removeDatabase(name_); }
    // Queries afresh on each call, so one Observer can be asked before and after a commit. Without
    // a condition it counts the whole table.
    int count(const QString &table, const QString &where = QString()) const
    {
        return count_rows(QSqlDatabase::database(name_), table, where);
    }

private:
    QString name_ = QStringLiteral("observer");
};

// finish_minutes repeats the position, so a stage read back can be recognised by a second field.
// The id keeps its default; the write functions assign it.
stage_t make_stage(quint8 pos, quint8 type = stage_charge)
{
    stage_t s;
    s.pos = pos;
    s.type = type;
    s.ch_volt_rate = 12000;
    s.ch_cur_rate = 10000;
    s.finish_flags = finish_by_time;
    s.finish_minutes = pos;
    return s;
}

// Two hours are stored as 7200 seconds. The current is stored relative to the capacity, so tests
// choose the two as a pair: 8 and 40 give a rate of 0.2.
method_t make_header(double current, double capacity)
{
    method_t m;
    m.current = current;
    m.capacity = capacity;
    m.voltage = 12;
    m.hours = 2;
    m.cycles = 3;
    return m;
}

// Makes the statement that matches `when` fail on the given table and event.
void refuse(const QSqlDatabase &db, const QString &event, const QString &table, const QString &when)
{
    // RAISE(ABORT) undoes the failing statement but leaves the transaction open with its earlier
    // changes, so taking those back is left to the code under test. The trigger is named after the
    // event, which allows one per event in a database.
    QSqlQuery q(db);
    // A failed check here leaves this helper but not the calling test function.
    QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON %2 WHEN %3 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
                        .arg(event, table, when)),
        qPrintable(q.lastError().text()));
}

// Lets every statement of the event on the table succeed and the commit that
// follows fail: the trigger leaves a dangling reference that is checked only
// at commit.
void refuse_commit(const QSqlDatabase &db, const QString &event, const QString &table)
{
    QSqlQuery q(db);
    for (const QString &sql : { QStringLiteral("PRAGMA foreign_keys = ON"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS guard_parent (id INTEGER PRIMARY KEY)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS guard_child (id_parent INTEGER REFERENCES guard_parent (id) "
                            "DEFERRABLE INITIALLY DEFERRED)"),
             QStringLiteral("CREATE TRIGGER refuse_commit AFTER %1 ON %2 BEGIN INSERT INTO guard_child VALUES (-1); END")
                 .arg(event, table) })
        QVERIFY2(q.exec(sql), qPrintable(sql + QLatin1Char(' ') + q.lastError().text()));
}

// Selects the function that the insert-or-update test calls.
enum class writer { type, model, method };
// Selects the call made by the failed-commit test. The rename and update values share a function
// with their insert counterparts and differ in the id passed.
enum class operation {
    insert_type,
    rename_type,
    insert_model,
    update_model,
    link,
    unlink,
    delete_model,
    delete_type,
    delete_method
};

} // namespace
// Lets the enums travel through QVariant, which addColumn() and QFETCH require. The macro has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(writer)
Q_DECLARE_METATYPE(operation)

class tst_methoddb : public QObject
{
    Q_OBJECT

    std::unique_ptr<LibraryFolder> folder;
    // A handle to the library's connection, held for the whole test. It must be given up before
    // the connection is released or the folder removed.
    QSqlDatabase db;

private slots:
    // The working file is created before the library is opened, so the tests start from empty
    // tables. Many of them rely on it: the first row inserted gets id 1.
    void init()
    {
        folder = std::make_unique<LibraryFolder>();
        QVERIFY(folder->create_working(library_charger));
        QVERIFY(open_method_library(library_charger));
        db = method_library(library_charger);
        QVERIFY(db.isOpen());
        debug_lines.clear();
    }
    // Order matters: the default handler returns first, then the handle is dropped, and last the
    // folder with the database file goes.
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        db = QSqlDatabase();
        folder.reset();
    }

    void write_insertsOrUpdatesByIdVariable_data()
    {
        QTest::addColumn<writer>("kind");
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<bool>("updates");
        const struct
        {
            const char *name;
            writer kind;
        } writers[] = { { "type", writer::type }, { "model", writer::model }, { "method", writer::method } };
        // Five ids for each of three writers give 15 rows. The invalid variant, the NULL of type
        // int, 0 and the text "x" all mean that there is no stored row yet, so they insert. Id 1
        // is the row the test writes first, so it updates.
        for (const auto &w : writers) {
            QTest::addRow("%s, invalid id", w.name) << w.kind << QVariant() << false;
            QTest::addRow("%s, NULL id", w.name) << w.kind << QVariant(QVariant::Int) << false;
            QTest::addRow("%s, id 0", w.name) << w.kind << QVariant(0) << false;
            QTest::addRow("%s, id not a number", w.name) << w.kind << QVariant(QStringLiteral("x")) << false;
            QTest::addRow("%s, existing id", w.name) << w.kind << QVariant(1) << true;
        }
    }
    void write_insertsOrUpdatesByIdVariable()
    {
        QFETCH(writer, kind);
        QFETCH(QVariant, id);
        QFETCH(bool, updates);

        // Hides the differences between the writers. Types and models are committed by their own
        // call, while write_method_header() leaves its transaction open for stages to follow, so
        // the commit is added here.
        const auto write = [this, kind](QVariant &row_id, const QString &name) {
            switch (kind) {
            case writer::type:
                return write_type(db, row_id, name);
            case writer::model:
                return write_model(db, 7, row_id, name, 24, 40);
            case writer::method: {
                const bool ok = write_method_header(db, row_id, name, make_header(4, 40));
                return ok && trans_commit(db, true);
            }
            }
            // Reached only with a value outside the enum.
            return false;
        };
        const QString table = kind == writer::type ? QStringLiteral("t_akb_type")
            : kind == writer::model                ? QStringLiteral("t_model")
                                                   : QStringLiteral("t_method");

        // An invalid id makes this an insert, and the call writes the new id, 1, back into the
        // variable.
        QVariant first;
        QVERIFY(write(first, QStringLiteral("first")));
        QCOMPARE(first.toInt(), 1);

        // Kept because the writer may change its argument: an update must leave it as given, an
        // insert must replace it with 2.
        const QVariant given = id;
        QVERIFY(write(id, QStringLiteral("second")));
        QCOMPARE(trans_depth(db), 0);
        // After "first" there is one row: an update keeps it at one, an insert makes two.
        QCOMPARE(count_rows(db, table), updates ? 1 : 2);
        if (updates)
            QCOMPARE(id, given);
        else
            QCOMPARE(id.toInt(), 2);
        QCOMPARE(column(db, QStringLiteral("SELECT c_name FROM %1 WHERE id = %2").arg(table).arg(id.toInt())),
            QStringList { QStringLiteral("second") });
    }

    // What is stored is relative to the battery in the header: a current of 8 at a capacity of 40
    // becomes 8 / 40 = 0.2, and 2 hours become 7200 seconds. The user's own voltage is not part of
    // the header write and stays NULL.
    void writeMethodHeader_storesRatesOfTheEditedBattery()
    {
        QVariant id;
        QVERIFY(write_method_header(db, id, QStringLiteral("Заряд"), make_header(8, 40)));
        QVERIFY(trans_commit(db));
        QSqlQuery q = select_method(db, id);
        QVERIFY(q.next());
        QCOMPARE(q.value(QStringLiteral("n_volt_rate")).toDouble(), 1.0);
        QCOMPARE(q.value(QStringLiteral("n_current_rate")).toDouble(), 0.2);
        QCOMPARE(q.value(QStringLiteral("n_duration")).toLongLong(), 7200);
        QCOMPARE(q.value(QStringLiteral("n_cycle_count")).toInt(), 3);
        QVERIFY(q.value(QStringLiteral("n_user_volt")).isNull());
    }

    void transactions_commitOnlyWhenTheOutermostLevelCommits()
    {
        const Observer other(library_working_path(library_charger));
        // trans_begin() returns the new depth, so a nested call answers 2 and opens no second
        // transaction in the database.
        QCOMPARE(trans_begin(db), 1);
        QCOMPARE(trans_begin(db), 2);
        QSqlQuery q(db);
        QVERIFY(exec_in_trans(db, q, QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('a')")));

        // Committing the inner level succeeds but merely lowers the depth from 2 to 1; the second
        // connection must still see no row.
        QVERIFY(trans_commit(db));
        QCOMPARE(trans_depth(db), 1);
        QVERIFY(trans_is_active(db));
        QCOMPARE(other.count(QStringLiteral("t_akb_type")), 0);

        QVERIFY(trans_commit(db));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(other.count(QStringLiteral("t_akb_type")), 1);
        // With nothing open, a commit reports failure, forced or not.
        QVERIFY(!trans_commit(db));
        QVERIFY(!trans_commit(db, true));
    }

    void transactions_forcedCommitEndsEveryLevel()
    {
        const Observer other(library_working_path(library_charger));
        trans_begin(db);
        trans_begin(db);
        QCOMPARE(trans_begin(db), 3);
        QSqlQuery q(db);
        QVERIFY(exec_in_trans(db, q, QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('a')")));
        // One forced commit takes the depth from 3 straight to 0 and makes the row visible to the
        // other connection.
        QVERIFY(trans_commit(db, true));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(other.count(QStringLiteral("t_akb_type")), 1);
    }

    void transactions_rollbackAtAnyDepthUndoesEverything()
    {
        trans_begin(db);
        QSqlQuery q(db);
        QVERIFY(exec_in_trans(db, q, QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('outer')")));
        trans_begin(db);
        QVERIFY(exec_in_trans(db, q, QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES ('inner')")));
        // Called at depth 2, yet it ends both levels and removes the outer row as well. The outer
        // caller notices because its own commit then returns false.
        trans_rollback(db);
        QCOMPARE(trans_depth(db), 0);
        QVERIFY(!trans_commit(db));
        QCOMPARE(count_rows(db, QStringLiteral("t_akb_type")), 0);
    }

    void failingStatement_isLoggedAndRollsBackTheEarlierPrimitives()
    {
        qInstallMessageHandler(capture);
        QVariant type;
        QVERIFY(trans_begin(db));
        QVariant model;
        // An earlier step in the same transaction, which the failure below has to take back.
        QVERIFY(write_model(db, 1, model, QStringLiteral("m"), 12, 60, false));
        QSqlQuery q(db);
        // The table does not exist. exec_in_trans() rolls back by itself on failure, so the depth
        // is 0 without a call to trans_rollback(), and the caller must not go on as if its
        // transaction were open.
        QVERIFY(!exec_in_trans(db, q, QStringLiteral("INSERT INTO t_nowhere VALUES (1)")));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(count_rows(db, QStringLiteral("t_model")), 0);
        // The error of the failed statement must survive the rollback that follows it, or the
        // caller could not show the cause.
        QVERIFY(last_sql_error().text().contains(QLatin1String("t_nowhere")));
        QVERIFY(debug_lines.join(QLatin1Char('\n')).contains(QLatin1String("t_nowhere")));
    }

    void saveMethod_storesHeaderUserValuesStagesAndDescriptions()
    {
        method_save_t save;
        save.name = QStringLiteral("Заряд IU");
        save.method = make_header(6, 60);
        save.user_voltage = 12;
        save.user_capacity = 60;
        save.stages = { make_stage(1), make_stage(2, stage_pause) };
        save.descriptions = QStringList { QStringLiteral("основной"), QStringLiteral("выдержка") };
        // Takes the structure by reference and writes the new ids into it: the method gets 1 and
        // its stages 1 and 2. The next save of the same structure depends on them.
        QVERIFY(save_method(db, save));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(save.method_id.toInt(), 1);
        QCOMPARE(quint16(save.stages[0].id), quint16(1));
        QCOMPARE(quint16(save.stages[1].id), quint16(2));
        // Descriptions are matched to stages by index, so the second text belongs to the stage
        // with id 2.
        QCOMPARE(read_stage_description(db, 2), QStringLiteral("выдержка"));
        // SQL concatenation turns a stored real number into text with its decimal part, hence 12.0
        // and not 12.
        QCOMPARE(column(db, QStringLiteral("SELECT n_user_volt || '/' || n_user_capacity FROM t_method")),
            QStringList { QStringLiteral("12.0/60.0") });

        // A second save updates in place and deletes the removed stage.
        save.removed = { save.stages[1] };
        // The stage is copied to the removed list before it leaves the vector, since the save
        // needs its id to delete the row. The descriptions shrink as well, to keep their indexes
        // in step.
        save.stages.pop_back();
        save.stages[0].ch_cur_rate = 5000;
        save.descriptions = QStringList { QStringLiteral("изменён") };
        QVERIFY(save_method(db, save));
        // Still one method: the id written back by the first save turned the second into an
        // update.
        QCOMPARE(count_rows(db, QStringLiteral("t_method")), 1);
        std::vector<stage_t> stored;
        read_method_stages(db, save.method_id, stored);
        QCOMPARE(int(stored.size()), 1);
        QCOMPARE(quint16(stored[0].ch_cur_rate), quint16(5000));
        QCOMPARE(read_stage_description(db, stored[0].id), QStringLiteral("изменён"));
    }

    // Each condition refuses a statement in the middle or at the end of a save, after other
    // statements have succeeded. For the third stage, for instance, the header and stages 1 and 2
    // are already written. Descriptions and user values are written by UPDATE after the row
    // exists, which is why those rows name that event.
    void saveMethod_failureKeepsTheLibraryAndTheCallersIds_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("when");
        QTest::newRow("new method, third stage refused") << false << "INSERT"
                                                         << "t_stage"
                                                         << "NEW.n_pos = 3";
        QTest::newRow("new method, description refused") << false << "UPDATE"
                                                         << "t_stage"
                                                         << "NEW.st_descript = 'c'";
        QTest::newRow("new method, user values refused") << false << "UPDATE"
                                                         << "t_method"
                                                         << "NEW.n_user_volt IS NOT NULL";
        QTest::newRow("stored method, added stage refused") << true << "INSERT"
                                                            << "t_stage"
                                                            << "NEW.n_pos = 3";
        QTest::newRow("stored method, removal refused") << true << "DELETE"
                                                        << "t_stage"
                                                        << "OLD.n_pos = 2";
    }
    void saveMethod_failureKeepsTheLibraryAndTheCallersIds()
    {
        QFETCH(bool, existing);
        QFETCH(QString, event);
        QFETCH(QString, table);
        QFETCH(QString, when);

        method_save_t save;
        save.name = QStringLiteral("до");
        save.method = make_header(6, 60);
        save.stages = { make_stage(1), make_stage(2) };
        save.descriptions = QStringList { QStringLiteral("a"), QStringLiteral("b") };
        if (existing)
            QVERIFY(save_method(db, save));
        // Opened after the first save, so it sees two stages for a stored method and none for a
        // new one.
        const Observer other(library_working_path(library_charger));
        // Joins method names and stage values into one list of strings, so a changed name, rate,
        // description or row count shows up in a single comparison.
        const QStringList before = column(db,
            QStringLiteral("SELECT c_name FROM t_method UNION ALL SELECT n_pos || ':' || n_ch_cur_rate || ':' || "
                           "ifnull(st_descript, '') FROM t_stage"));
        // Installed after the first save, which has to succeed.
        refuse(db, event, table, when);

        save.name = QStringLiteral("после");
        // For a stored method, stage 2 is removed and stage 3 added, so one save has an update, a
        // deletion and an insertion to undo. A new method simply has stages 1, 2 and 3.
        if (existing) {
            save.removed = { save.stages[1] };
            save.stages.pop_back();
        }
        save.stages[0].ch_cur_rate = 2500;
        save.stages.push_back(make_stage(3));
        save.descriptions = QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
        // The first save left the user values unset, so the trigger on n_user_volt has this save
        // to act on.
        save.user_voltage = 12;
        // Rows inserted before the failure had ids for a moment. The rollback removes those rows,
        // so the caller's structure must show the ids it had before the call, or a retry would
        // update rows that do not exist.
        const method_save_t given = save;

        QVERIFY(!save_method(db, save));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(save.method_id, given.method_id);
        QCOMPARE(int(save.stages.size()), int(given.stages.size()));
        for (size_t i = 0; i < save.stages.size(); ++i)
            QCOMPARE(quint16(save.stages[i].id), quint16(given.stages[i].id));
        QCOMPARE(column(db,
                     QStringLiteral("SELECT c_name FROM t_method UNION ALL SELECT n_pos || ':' || n_ch_cur_rate || ':' "
                                    "|| ifnull(st_descript, '') FROM t_stage")),
            before);
        // The second connection confirms that nothing of the failed save was committed.
        QCOMPARE(other.count(QStringLiteral("t_stage")), existing ? 2 : 0);
    }

    void selectStages_ordersByPositionNotById()
    {
        QVariant method;
        QVERIFY(write_method_header(db, method, QStringLiteral("m"), make_header(1, 10)));
        // Positions 3, 1 and 2 receive the ids 1, 2 and 3. Sorted by position, the first stage
        // therefore has id 2 and the last has id 1, which ordering by id would not give.
        for (quint8 pos : { 3, 1, 2 }) {
            stage_t s = make_stage(pos);
            QVERIFY(write_stage(db, method, s));
        }
        QVERIFY(trans_commit(db));
        std::vector<stage_t> stages;
        read_method_stages(db, method, stages);
        QCOMPARE(int(stages.size()), 3);
        QCOMPARE(quint8(stages[0].pos), quint8(1));
        QCOMPARE(quint16(stages[0].id), quint16(2));
        QCOMPARE(quint8(stages[1].pos), quint8(2));
        QCOMPARE(quint8(stages[2].pos), quint8(3));
        QCOMPARE(quint16(stages[2].id), quint16(1));
        QCOMPARE(quint8(stages[2].finish_minutes), quint8(3));
    }

    void readStages_nullColumnsReadAsZero()
    {
        QSqlQuery q(db);
        // Columns not named here are NULL and must read as 0. The duration of 7201 seconds splits
        // into 2 hours, 0 minutes and 1 second. No method with id 5 exists, and reading the stages
        // does not need one.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_stage (id_method, id_type, n_pos, n_finish_flags, "
                                      "n_finish_duration) VALUES (5, 1, 1, 1, 7201)")));
        std::vector<stage_t> stages;
        read_method_stages(db, 5, stages);
        QCOMPARE(int(stages.size()), 1);
        QCOMPARE(quint8(stages[0].stage_flags), quint8(0));
        QCOMPARE(quint16(stages[0].ch_volt_rate), quint16(0));
        QCOMPARE(quint8(stages[0].finish_hours), quint8(2));
        QCOMPARE(quint8(stages[0].finish_seconds), quint8(1));
    }

    void readMethodHeader_appliesTheBattery_data()
    {
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("capacity");
        QTest::addColumn<double>("headerVoltage");
        QTest::addColumn<double>("headerCurrent");
        QTest::addColumn<double>("headerCapacity");
        // Stored rates: voltage 1.2, current 0.1.
        QTest::newRow("battery 12 V 60 Ah") << 12.0 << 60.0 << 14.4 << 6.0 << 60.0;
        QTest::newRow("no voltage: 1 V base") << 0.0 << 60.0 << 1.2 << 6.0 << 60.0;
        QTest::newRow("negative capacity") << 12.0 << -60.0 << 14.4 << 6.0 << 60.0;
    }
    void readMethodHeader_appliesTheBattery()
    {
        QFETCH(double, voltage);
        QFETCH(double, capacity);
        QSqlQuery q(db);
        // The name is longer than the field is meant to hold. 3661 seconds are 1 hour, 1 minute
        // and 1 second, of which the hours are checked.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_method (c_name, n_volt_rate, n_current_rate, n_duration) "
                                      "VALUES ('Длинное имя метода заряда, больше поля', 1.2, 0.1, 3661)")));
        method_t m;
        // A leftover value, to show that reading a header resets the count instead of keeping what
        // the caller's structure held.
        m.stages_count = 9;
        QVERIFY(read_method_header(db, 1, m, voltage, capacity));
        // QTEST compares with the named data column, and doubles are compared with a tolerance, so
        // 12 * 1.2 need not equal 14.4 to the last bit.
        QTEST(double(m.voltage), "headerVoltage");
        QTEST(double(m.current), "headerCurrent");
        QTEST(double(m.capacity), "headerCapacity");
        QCOMPARE(quint16(m.id), quint16(1));
        QCOMPARE(quint8(m.stages_count), quint8(0));
        QCOMPARE(int(m.hours), 1);
        QCOMPARE(QByteArray(m.name, method_t::name_size).size(), method_t::name_size);
        // A missing row returns false and also marks the structure with no_id, so the values of
        // the method read before cannot be taken for this one.
        QVERIFY(!read_method_header(db, 2, m, voltage, capacity));
        QCOMPARE(quint16(m.id), method_t::no_id);
    }

    // User values are added to an existing row, so an id of 0 or none is refused. The refusal must
    // leave no transaction open.
    void writeUserVoltCapacity_needsAStoredId_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::newRow("id 0") << QVariant(0);
        QTest::newRow("no id") << QVariant();
    }
    void writeUserVoltCapacity_needsAStoredId()
    {
        QFETCH(QVariant, id);
        QVERIFY(!write_user_volt_capacity(db, id, 12, 60));
        QCOMPARE(trans_depth(db), 0);
    }

    void storeUserValues_isAllOrNothing()
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_method (c_name, n_volt_rate, n_current_rate) "
                                      "VALUES ('a', 1, 0.1), ('b', 1, 0.1)")));
        // The first entry is valid and the second has id 0, so the call fails partway and the
        // values of method 1 must be gone again.
        QVERIFY(!store_user_volt_capacity(db, { { 1, 12, 60 }, { 0, 24, 40 }, { 2, 6, 10 } }));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(count_rows(db, QStringLiteral("t_method"), QStringLiteral("n_user_volt IS NOT NULL")), 0);

        QVERIFY(store_user_volt_capacity(db, { { 1, 12, 60 }, { 2, 6, 10 } }));
        QCOMPARE(trans_depth(db), 0);
        // Read as plain numbers the capacities come out as 60 and 10, without the decimals that
        // concatenation in SQL adds.
        QCOMPARE(column(db, QStringLiteral("SELECT n_user_capacity FROM t_method ORDER BY id")),
            (QStringList { QStringLiteral("60"), QStringLiteral("10") }));
    }

    void deleteTypeWithModels_removesModelsAndLinksInOneTransaction_data()
    {
        QTest::addColumn<bool>("refuseSecondModel");
        QTest::newRow("all deleted") << false;
        QTest::newRow("second model refused: nothing deleted") << true;
    }
    void deleteTypeWithModels_removesModelsAndLinksInOneTransaction()
    {
        QFETCH(bool, refuseSecondModel);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_akb_type (id, c_name) VALUES (1, 'a'), (2, 'b')")));
        // Models 1 and 2 belong to type 1. Model 3 belongs to type 2 and, with its link, must
        // survive: of three models and three links one of each remains.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_model (id, c_name, id_type, n_voltage, n_capacity) "
                                      "VALUES (1, 'm1', 1, 12, 60), (2, 'm2', 1, 12, 60), (3, 'm3', 2, 12, 60)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tl_model_method VALUES (1, 1), (2, 1), (3, 1)")));
        // Refusing the second model leaves the deletions made before it to be undone.
        if (refuseSecondModel)
            refuse(db, QStringLiteral("DELETE"), QStringLiteral("t_model"), QStringLiteral("OLD.id = 2"));

        QCOMPARE(delete_type_with_models(db, 1, { 1, 2 }), !refuseSecondModel);
        QCOMPARE(trans_depth(db), 0);
        // Counts through a second connection, so a deletion that was made but not committed would
        // not pass.
        const Observer other(library_working_path(library_charger));
        QCOMPARE(other.count(QStringLiteral("t_akb_type")), refuseSecondModel ? 2 : 1);
        QCOMPARE(other.count(QStringLiteral("t_model")), refuseSecondModel ? 3 : 1);
        QCOMPARE(other.count(QStringLiteral("tl_model_method")), refuseSecondModel ? 3 : 1);
    }

    void deleteType_alone_leavesItsModelsBehind()
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_akb_type (id, c_name) VALUES (1, 'a')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_model (c_name, id_type, n_voltage, n_capacity) "
                                      "VALUES ('m1', 1, 12, 60)")));
        // Deletes the type row and nothing else. A caller that wants the models gone too has to
        // use delete_type_with_models().
        QVERIFY(delete_type(db, 1));
        QCOMPARE(count_rows(db, QStringLiteral("t_akb_type")), 0);
        QCOMPARE(count_rows(db, QStringLiteral("t_model"), QStringLiteral("id_type = 1")), 1);
    }

    // What is left is written as "model:method". Naming model 2 removes 2:1 alone. A model of 0 or
    // none removes every link of method 1, and in each case 1:2 stays because it belongs to method
    // 2.
    void deleteMethodLinks_data()
    {
        QTest::addColumn<QVariant>("model");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one model") << QVariant(2) << QStringList { "1:1", "1:2", "3:1" };
        QTest::newRow("model 0: every model") << QVariant(0) << QStringList { "1:2" };
        QTest::newRow("no model: every model") << QVariant() << QStringList { "1:2" };
    }
    void deleteMethodLinks()
    {
        QFETCH(QVariant, model);
        QFETCH(QStringList, left);
        // The method comes first and the model second, the reverse of the order in the strings
        // compared below.
        QVERIFY(link_method(db, 1, 1));
        QVERIFY(link_method(db, 1, 2));
        QVERIFY(link_method(db, 1, 3));
        QVERIFY(link_method(db, 2, 1));
        // The refused duplicate must not disturb the links already stored or leave a transaction
        // open for the deletion that follows.
        QVERIFY(!link_method(db, 2, 1)); // already linked
        QVERIFY(delete_method_links(db, 1, model));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(
            column(db, QStringLiteral("SELECT id_model || ':' || id_method FROM tl_model_method ORDER BY 1")), left);
    }

    void deleteMethod_joinsAnOuterTransaction()
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate) "
                                      "VALUES (1, 'a', 1, 0.1)")));
        // Two stages belong to method 1 and the third to method 2, so deleting method 1 leaves one
        // stage.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_stage (id_method, id_type, n_pos, n_finish_flags) "
                                      "VALUES (1, 1, 1, 1), (1, 1, 2, 1), (2, 1, 1, 1)")));
        trans_begin(db);
        // Inside a caller's transaction the deletion returns to depth 1 and commits nothing, so
        // the rollback below brings all three stages back. Called alone further down, it commits
        // by itself.
        QVERIFY(delete_method(db, 1));
        QCOMPARE(trans_depth(db), 1);
        trans_rollback(db);
        QCOMPARE(count_rows(db, QStringLiteral("t_stage")), 3);

        QVERIFY(delete_method(db, 1));
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(count_rows(db, QStringLiteral("t_method")), 0);
        QCOMPARE(count_rows(db, QStringLiteral("t_stage")), 1);
    }

    // A caller that joins several saves into one transaction must be able to
    // take all of them back, so no save commits its caller's work.
    void compositeSaves_leaveTheCommitToAnOuterTransaction_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("method") << 0;
        QTest::newRow("type with models") << 1;
        QTest::newRow("user values") << 2;
        QTest::newRow("type") << 3;
    }
    void compositeSaves_leaveTheCommitToAnOuterTransaction()
    {
        QFETCH(int, which);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_akb_type (id, c_name) VALUES (1, 'a')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate) "
                                      "VALUES (1, 'x', 1, 0.1)")));
        // Types, their names and the methods without user values.
        const auto state = [this] {
            return column(db,
                QStringLiteral("SELECT count(*) || '/' || group_concat(c_name) || '/' || "
                               "(SELECT count(*) FROM t_method WHERE n_user_volt IS NULL) FROM t_akb_type"));
        };
        const QStringList before = state();
        const Observer other(library_working_path(library_charger));
        // Committed rows as another connection sees them. The count must not move while the outer
        // transaction is open.
        const int stored_types = other.count(QStringLiteral("t_akb_type"));

        QCOMPARE(trans_begin(db), 1);
        QVariant model;
        // Work of the caller's own, done before the composite call. Losing it in the rollback
        // shows that the call had not committed it.
        QVERIFY(write_model(db, 1, model, QStringLiteral("m"), 12, 60));
        QVariant type;
        method_save_t save;
        save.name = QStringLiteral("neu");
        save.method = make_header(6, 60);
        save.stages = { make_stage(1) };
        // Each case leaves a trace that the checks after the rollback would find: case 0 a stage,
        // case 1 a missing type, case 2 a method that has user values, case 3 a second type.
        switch (which) {
        case 0:
            QVERIFY(save_method(db, save));
            break;
        case 1:
            QVERIFY(delete_type_with_models(db, 1, { model }));
            break;
        case 2:
            QVERIFY(store_user_volt_capacity(db, { { 1, 12, 60 } }));
            break;
        case 3:
            QVERIFY(write_type(db, type, QStringLiteral("b")));
            break;
        }
        // Still at the caller's level: the composite call closed the levels it opened and no more.
        QCOMPARE(trans_depth(db), 1);
        QCOMPARE(other.count(QStringLiteral("t_akb_type")), stored_types);
        trans_rollback(db);
        QCOMPARE(count_rows(db, QStringLiteral("t_model")), 0);
        QCOMPARE(count_rows(db, QStringLiteral("t_stage")), 0);
        QCOMPARE(state(), before);
    }

    // The "row" condition counts what the operation affects, and "rows_after" is that count once
    // the operation has succeeded: 1 for something added or renamed, 0 for something deleted.
    // Before it, the counts are 0 and 1 respectively.
    void failedCommit_rollsBackAndLeavesNoTransactionOpen_data()
    {
        QTest::addColumn<operation>("op");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row"); // what the operation adds or removes
        QTest::addColumn<int>("rows_after");
        const QString named = QStringLiteral("c_name = 'neu'");
        QTest::newRow("new type") << operation::insert_type << "INSERT" << "t_akb_type" << named << 1;
        QTest::newRow("renamed type") << operation::rename_type << "UPDATE" << "t_akb_type" << named << 1;
        QTest::newRow("new model") << operation::insert_model << "INSERT" << "t_model" << named << 1;
        QTest::newRow("changed model") << operation::update_model << "UPDATE" << "t_model" << named << 1;
        QTest::newRow("link") << operation::link << "INSERT" << "tl_model_method" << "id_model = 2" << 1;
        QTest::newRow("unlink") << operation::unlink << "DELETE" << "tl_model_method" << "id_model = 1" << 0;
        QTest::newRow("deleted model") << operation::delete_model << "DELETE" << "t_model" << "id = 1" << 0;
        QTest::newRow("deleted type") << operation::delete_type << "DELETE" << "t_akb_type" << "id = 2" << 0;
        QTest::newRow("deleted method") << operation::delete_method << "DELETE" << "t_method" << "id = 1" << 0;
    }
    void failedCommit_rollsBackAndLeavesNoTransactionOpen()
    {
        QFETCH(operation, op);
        QFETCH(QString, event);
        QFETCH(QString, table);
        QFETCH(QString, row);
        QFETCH(int, rows_after);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_akb_type (id, c_name) VALUES (1, 'a'), (2, 'b')")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_model (id, c_name, id_type, n_voltage, n_capacity) "
                                      "VALUES (1, 'm1', 1, 12, 60)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate) "
                                      "VALUES (1, 'x', 1, 0.1)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tl_model_method VALUES (1, 1)")));
        const Observer other(library_working_path(library_charger));
        // Taken after the fixtures are committed and before the attempt that must fail, whose end
        // state is compared with it.
        const int rows_before = other.count(table, row);

        QVariant new_id;
        // Runs the selected operation once. It is called twice, and each call starts with a fresh
        // id variable, so the second attempt owes nothing to the first. Row 1 is the target of a
        // rename or update, and an invalid id asks for an insert.
        const auto run = [&] {
            QVariant id = (op == operation::rename_type || op == operation::update_model) ? QVariant(1) : QVariant();
            bool ok = false;
            switch (op) {
            case operation::insert_type:
            case operation::rename_type:
                ok = write_type(db, id, QStringLiteral("neu"));
                break;
            case operation::insert_model:
            case operation::update_model:
                ok = write_model(db, 1, id, QStringLiteral("neu"), 12, 60);
                break;
            case operation::link:
                ok = link_method(db, 1, 2);
                break;
            case operation::unlink:
                ok = delete_method_links(db, 1, 1);
                break;
            case operation::delete_model:
                ok = delete_model(db, 1);
                break;
            case operation::delete_type:
                ok = delete_type(db, 2);
                break;
            case operation::delete_method:
                ok = delete_method(db, 1);
                break;
            }
            // Lets the test see what the call did to its id argument even after a failure.
            new_id = id;
            return ok;
        };

        // Comes after the fixtures, which would otherwise fail to commit too, and outside a
        // transaction, so that foreign key checks do get switched on.
        refuse_commit(db, event, table);
        // The statement itself succeeds and the commit fails. The operation has to report that and
        // roll back, since SQLite keeps a transaction open after such a commit.
        QVERIFY(!run());
        QCOMPARE(trans_depth(db), 0);
        // Nothing is left open on the connection either.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN")));
        // SQLite refuses BEGIN inside a transaction, so the success above is the proof. This ends
        // the probe before the next attempt.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(other.count(table, row), rows_before);
        // An id left over from the failed insert would make the caller's next save an update of a
        // row that does not exist.
        if (op == operation::insert_type || op == operation::insert_model)
            QVERIFY(!id_present(new_id));

        // The next attempt stands alone: it is stored once, and for good.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER refuse_commit")));
        // The dangling guard row went with the rollback, so dropping the trigger is enough for the
        // commit to succeed.
        QVERIFY(run());
        QCOMPARE(trans_depth(db), 0);
        QCOMPARE(other.count(table, row), rows_after);
    }

    void notALibrary_readsNothingAndSaysWhy()
    {
        // The test's handle must go before the library is released, and the library before its
        // file is overwritten, so that no connection keeps the old file in use.
        db = QSqlDatabase();
        release_method_library(library_charger);
        // 4096 bytes of x have the size of a database page but no SQLite header.
        QVERIFY(LibraryFolder::write(library_working_path(library_charger), QByteArray(4096, 'x')));
        // Installed before opening, so messages logged while the library is opened are captured
        // too.
        qInstallMessageHandler(capture);
        // Opening succeeds even so: SQLite does not read the file until a statement needs it. The
        // error has to be looked for in the queries.
        QVERIFY(open_method_library(library_charger));
        db = method_library(library_charger);
        QSqlQuery types = select_types(db);
        QVERIFY(!types.next());
        // An empty result alone would look like a library without types; the error on the query
        // tells the two apart.
        QVERIFY(types.lastError().isValid());
        QVariant id;
        QVERIFY(!write_type(db, id, QStringLiteral("a")));
        // A failed insert leaves the caller's id invalid, so it cannot pass for a stored row.
        QVERIFY(!id.isValid());
        QCOMPARE(trans_depth(db), 0);
        QVERIFY2(debug_lines.join(QLatin1Char('\n')).contains(QLatin1String("not a database")),
            qPrintable(debug_lines.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(tst_methoddb)
#include "tst_methoddb.moc"
