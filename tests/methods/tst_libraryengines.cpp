// The method library on both engines: the same operations give the same results on the local file and on a
// server schema, a method changed elsewhere is not overwritten, a new server library holds what a new station
// has, and with the server away the last copy serves read-only.
#include "libraryfiles.h"
#include "libraryfolder.h"
#include "librarystore.h"
#include "methodcomposite.h"
#include "methodqueries.h"
#include "methodwrites.h"
#include "pgcluster.h"
#include "pgtestdb.h"
#include "storeengine.h"

#include <QScopeGuard>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

using namespace tavo;

namespace {

// The shipped library of a kind, opened where the test says: the station's own file, or a fresh database on
// the test server (where opening it loads the shipped content).
class EngineLibrary
{
public:
    // folder_ is constructed before this body runs, so the temporary program folder is already in
    // force when the library is opened.
    EngineLibrary(bool server, int kind)
        : kind_(kind)
    {
        // The store location is global to the process, so it is set either way; an empty location
        // selects the local file.
        if (server) {
            pg_ = std::make_unique<PgTestDatabase>();
            store_engine::set_location(pg_->location());
        } else {
            store_engine::set_location({});
        }
        // The short circuit keeps pg_ from being dereferenced for a local library, and a test
        // database that failed to come up is never opened.
        opened_ = (!server || pg_->ok()) && open_method_library(kind);
    }
    // Locals are destroyed in reverse order, so a test must declare its QSqlDatabase and QSqlQuery
    // objects after the EngineLibrary. They are then gone when removeDatabase runs here; Qt warns
    // about a connection still in use.
    ~EngineLibrary()
    {
        for (const QString &name : qAsConst(extra_))
            QSqlDatabase::removeDatabase(name);
        // Both kinds are released, whichever one was opened, and before the location is cleared
        // and the test database goes.
        release_method_library(library_charger);
        release_method_library(library_source);
        store_engine::set_location({});
    }
    EngineLibrary(const EngineLibrary &) = delete;
    EngineLibrary &operator=(const EngineLibrary &) = delete;

    // opened_ is tested first, so no connection is looked up after a failed open.
    bool ok() const { return opened_ && db().isOpen(); }
    // When the test database itself failed there is no useful connection error, so its own message
    // comes first.
    QString error() const { return pg_ && !pg_->ok() ? pg_->error() : db().lastError().text(); }
    // Looked up on each call and not kept as a member: a test may release and reopen the library,
    // and a stored handle would also keep the old connection in use.
    QSqlDatabase db() const { return method_library(kind_); }
    bool server() const { return bool(pg_); }
    const LibraryFolder &folder() const { return folder_; }

    // Another station's connection to the same library.
    QSqlDatabase second_connection()
    {
        // Qt keeps connections by name, and adding one under a name in use replaces the earlier
        // connection, so each call makes a unique name.
        const QString name = QStringLiteral("second-") + QUuid::createUuid().toString(QUuid::Id128);
        // Noted before opening, so the destructor removes the connection even if opening fails.
        extra_ << name;
        if (pg_)
            return store_engine::open_store(library_name(kind_), name, pg_->location());
        // A plain SQLite connection on the same working file, beside the one that method_library
        // returns. The result of open is not reported here; the caller finds out from isOpen or
        // from its first statement.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(library_working_path(kind_));
        db.open();
        return db;
    }

private:
    // Members are destroyed in reverse order of declaration. Being first, the database outlives
    // folder_, whose destructor releases the library connections once more.
    std::unique_ptr<PgTestDatabase> pg_; // dropped last
    LibraryFolder folder_;
    int kind_;
    bool opened_ = false;
    QStringList extra_;
};

// The finish time is taken from the position, so stage 1 ends after 1 minute and stage 3 after 3,
// which keeps stages of one method distinct. The id is not set here; save_method assigns it.
stage_t make_stage(quint8 pos, quint8 type, quint16 rate)
{
    stage_t s;
    s.pos = pos;
    s.type = type;
    s.ch_volt_rate = rate;
    s.ch_cur_rate = 10000;
    s.finish_flags = finish_by_time;
    s.finish_minutes = pos;
    return s;
}

// Neither method_id nor version is set, which makes save_method insert a new method and fill both
// in. descriptions runs parallel to stages: the text at index 2 belongs to the third stage.
method_save_t new_method(const QString &name)
{
    method_save_t s;
    s.name = name;
    s.method.current = 6;
    s.method.capacity = 60;
    s.method.voltage = 12;
    s.method.hours = 2;
    s.method.cycles = 3;
    s.stages = { make_stage(1, stage_charge, 12000), make_stage(2, stage_pause, 0), make_stage(3, stage_charge, 11250) };
    s.descriptions = QStringList { QStringLiteral("Заряд"), QStringLiteral("Пауза"), QStringLiteral("Подзаряд") };
    return s;
}

// Reads one column of a query that has already been executed, consuming its rows. The default
// suits the selects used here, which give the id in column 0 and the name in column 1. An inactive
// query yields an empty list, like one without rows.
QStringList names(QSqlQuery query, int column = 1)
{
    QStringList out;
    while (query.next())
        out << query.value(column).toString();
    return out;
}

// QString compares by UTF-16 code unit and not by locale, so for the Latin and Cyrillic names used
// here this is the same order as the byte order expected of the library.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Every row of a table or view as text, in a fixed order; gid is random per row and left out. Numbers are
// compared as numbers, so 12 and 12.0 are the same on both engines.
QStringList dump(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(table))) {
        qWarning() << table << q.lastError().text();
        // A marker row instead of an empty list, so that a failed read does not look like an empty
        // table.
        return { QStringLiteral("unreadable") };
    }
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            if (r.fieldName(i) == QLatin1String("gid"))
                continue;
            // NULL is tested before the number, so it stays distinct from 0 and from empty text.
            // Text that parses as a number is normalised as well: 60.50 becomes 60.5.
            const QVariant v = q.value(i);
            bool number = false;
            const double d = v.toDouble(&number);
            cells << r.fieldName(i) + QLatin1Char('=')
                    + (v.isNull() ? QStringLiteral("NULL") : number ? QString::number(d, 'g', 12) : v.toString());
        }
        // Cells keep the order of the record, so two dumps match only if both engines give the
        // columns in the same order.
        rows << cells.join(QLatin1Char(' '));
    }
    // The SELECT has no ORDER BY and each engine may return rows in its own order, so the rows are
    // sorted before they are compared.
    return sorted(rows);
}

} // namespace

// Qt Test runs the private slots, and calls a slot with a _data partner once per row of that
// table. Each run builds its own library, so no test depends on rows written by another.
class tst_libraryengines : public QObject
{
    Q_OBJECT

private:
    // A plain method and not a slot, so it is not run as a test; the _data slots call it to get
    // one run per engine.
    void engines()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("local file") << false;
        QTest::newRow("server") << true;
    }

private slots:
    void typesAndModels_sameOnBothEngines_data() { engines(); }
    void typesAndModels_sameOnBothEngines()
    {
        QFETCH(bool, server);
        // QSKIP leaves only the current row, so the local file is still tested when there is no
        // server.
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        EngineLibrary lib(server, library_charger);
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        const QSqlDatabase db = lib.db();
        const QStringList shipped_types = names(select_types(db));

        // New rows continue after the shipped ones, whose ids were given.
        QVariant type;
        QVERIFY(write_type(db, type, QStringLiteral("Zeta")));
        // A null id makes write_type insert and hand back the new id. The expected 5 would fail if
        // numbering on either engine ignored the ids that came with the shipped rows.
        QCOMPARE(type.toInt(), 5);
        // With the id already set, write_type changes that row and leaves the id alone.
        QVariant renamed = type;
        QVERIFY(write_type(db, renamed, QStringLiteral("Аа новый")));
        QCOMPARE(renamed, type);
        QCOMPARE(names(select_type(db, type)), QStringList { QStringLiteral("Аа новый") });
        // Byte order on both engines: Latin before Cyrillic, upper before lower case.
        QStringList expected_types = shipped_types;
        // The resulting order is Zulu (Z is 0x5A), zeta (z is 0x7A), then the Cyrillic names from
        // U+0410 on. Zeta is no longer in the list, because that row was renamed above.
        expected_types << QStringLiteral("Аа новый") << QStringLiteral("zeta") << QStringLiteral("Zulu");
        QVariant t2, t3;
        QVERIFY(write_type(db, t2, QStringLiteral("zeta")));
        QVERIFY(write_type(db, t3, QStringLiteral("Zulu")));
        QCOMPARE(names(select_types(db)), sorted(expected_types));
        QCOMPARE(names(select_types(db)).first(), QStringLiteral("Zulu"));

        // Written in the order 10, 2, 1, so that a list in order of insertion or id cannot pass
        // for one in order of name.
        QVariant m1, m10, m2;
        QVERIFY(write_model(db, type, m10, QStringLiteral("М-10"), 24, 40));
        QVERIFY(write_model(db, type, m2, QStringLiteral("М-2"), 6, 10));
        QVERIFY(write_model(db, type, m1, QStringLiteral("М-1"), 12, 60.5));
        QCOMPARE(m10.toInt(), 29);
        // Names are ordered as text: М-1 is a prefix of М-10 and comes first, and М-10 precedes
        // М-2 because 1 sorts before 2. Column 0 is read, so ids are compared.
        QCOMPARE(names(select_type_models(db, type), 0), (QStringList { m1.toString(), m10.toString(), m2.toString() }));
        QSqlQuery model = select_model(db, m1);
        QVERIFY(model.next());
        QCOMPARE(model.value(1).toString(), QStringLiteral("М-1"));
        QCOMPARE(model.value(2).toDouble(), 12.0);
        QCOMPARE(model.value(3).toDouble(), 60.5);
        QVariant same = m1;
        QVERIFY(write_model(db, type, same, QStringLiteral("М-1"), 24, 30));
        QCOMPARE(same, m1);
        model = select_model(db, m1);
        QVERIFY(model.next());
        QCOMPARE(model.value(2).toDouble(), 24.0);

        // The link gives the deletion a row in tl_model_method to clear, which the count below
        // checks.
        QVERIFY(link_method(db, 1, m1));
        QVERIFY(delete_type_with_models(db, type, { m1, m10, m2 }));
        QCOMPARE(count_rows(db, QStringLiteral("t_model"), QStringLiteral("id_type = %1").arg(type.toInt())), 0);
        QCOMPARE(count_rows(db, QStringLiteral("tl_model_method"), QStringLiteral("id_model = %1").arg(m1.toInt())), 0);
        QCOMPARE(names(select_type(db, type)), QStringList {});
        // A transaction begun by one of the writes and never closed would leave the depth above 0.
        QCOMPARE(trans_depth(db), 0);
    }

    void methodsWithStages_sameOnBothEngines_data() { engines(); }
    void methodsWithStages_sameOnBothEngines()
    {
        QFETCH(bool, server);
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        EngineLibrary lib(server, library_charger);
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        const QSqlDatabase db = lib.db();
        const int shipped_methods = count_rows(db, QStringLiteral("t_method"));

        method_save_t save = new_method(QStringLiteral("Тестовый заряд"));
        QVERIFY(save_method(db, save));
        // The shipped method ids run without gaps up to their count, so the next id is the count
        // plus one.
        QCOMPARE(save.method_id.toInt(), shipped_methods + 1);
        QCOMPARE(save.stages.size(), size_t(3));
        // save_method writes the new ids back into the stages. They start above 79 and follow each
        // other in stage order.
        QVERIFY(save.stages[0].id > 79 && save.stages[1].id == save.stages[0].id + 1);
        QVERIFY(!save.version.isNull());

        method_t header;
        QVERIFY(read_method_header(db, save.method_id, header, 12, 60));
        QCOMPARE(names(select_method(db, save.method_id)), QStringList { QStringLiteral("Тестовый заряд") });
        QCOMPARE(quint8(header.cycles), quint8(3)); // copies: the record is packed
        QCOMPARE(double(header.current), 6.0);
        std::vector<stage_t> stages;
        read_method_stages(db, save.method_id, stages);
        QCOMPARE(stages.size(), size_t(3));
        QCOMPARE(quint16(stages[2].ch_volt_rate), quint16(11250));
        QCOMPARE(quint8(stages[1].type), quint8(stage_pause));
        QCOMPARE(read_stage_description(db, int(stages[2].id)), QStringLiteral("Подзаряд"));

        // A copy: the same content under new ids; the source keeps its rows.
        method_save_t copy = new_method(QStringLiteral("Тестовый заряд - КОПИЯ"));
        copy.stages = stages;
        // Id 0 marks a stage as new. With the ids just read, the copy would refer to the rows of
        // the source method.
        for (stage_t &s : copy.stages)
            s.id = 0;
        QVERIFY(save_method(db, copy));
        QCOMPARE(copy.method_id.toInt(), shipped_methods + 2);
        QCOMPARE(count_rows(db, QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(save.method_id.toInt())), 3);
        QCOMPARE(count_rows(db, QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(copy.method_id.toInt())), 3);

        // An apply: a stage removed, another changed, the header renamed; the version moves on.
        const QVariant before = save.version;
        save.name = QStringLiteral("Переименован");
        // The stage must be copied to removed before it is erased from stages; removed tells
        // save_method which row to delete.
        save.removed = { save.stages[1] };
        save.stages.erase(save.stages.begin() + 1);
        // After the erase, index 1 holds the former third stage with its own id. Its position goes
        // from 3 to 2 to close the gap, so the apply changes that row and does not insert one.
        save.stages[1].pos = 2;
        save.stages[1].ch_volt_rate = 11500;
        save.descriptions = QStringList { QStringLiteral("Заряд"), QStringLiteral("Подзаряд 2") };
        QVERIFY(save_method(db, save));
        QVERIFY(save.version.toInt() > before.toInt());
        // save_method hands back the version it stored, so the same record can be saved again
        // without being taken for a conflict.
        QCOMPARE(save.version, read_method_version(db, save.method_id));
        // The vector still holds three stages from the earlier read, so a size of 2 also shows
        // that the call replaces its content and does not append.
        read_method_stages(db, save.method_id, stages);
        QCOMPARE(stages.size(), size_t(2));
        QCOMPARE(quint16(stages[1].ch_volt_rate), quint16(11500));
        QCOMPARE(read_stage_description(db, int(stages[1].id)), QStringLiteral("Подзаряд 2"));
        QCOMPARE(names(select_method(db, save.method_id)), QStringList { QStringLiteral("Переименован") });

        // Links, as the choice dialog reads them for a model; each raises the method's version.
        const QStringList model_methods = names(select_model_methods(db, 1));
        QVERIFY(!model_methods.isEmpty());
        const QVariant unlinked = read_method_version(db, save.method_id);
        QVERIFY(link_method(db, save.method_id, 1));
        QCOMPARE(names(select_model_methods(db, 1)), sorted(model_methods + QStringList { QStringLiteral("Переименован") }));
        QVERIFY(read_method_version(db, save.method_id).toInt() > unlinked.toInt());
        QVERIFY(delete_method_links(db, save.method_id, 1));
        QCOMPARE(names(select_model_methods(db, 1)), model_methods);
        QCOMPARE(names(select_all_methods(db)).size(), shipped_methods + 2);

        // Battery values typed in the list of all methods.
        QVERIFY(store_user_volt_capacity(db, { { save.method_id, 24.0, 90.0 }, { copy.method_id, 12.0, 55.0 } }));
        QSqlQuery row = select_method(db, save.method_id);
        QVERIFY(row.next());
        QCOMPARE(row.value(QStringLiteral("n_user_volt")).toDouble(), 24.0);
        QCOMPARE(row.value(QStringLiteral("n_user_capacity")).toDouble(), 90.0);

        QVERIFY(delete_method(db, save.method_id));
        QCOMPARE(count_rows(db, QStringLiteral("t_stage"), QStringLiteral("id_method = %1").arg(save.method_id.toInt())), 0);
        QCOMPARE(names(select_method(db, save.method_id)), QStringList {});
        QCOMPARE(trans_depth(db), 0);
    }

    void changedElsewhere_applyRefusedWhole_data() { engines(); }
    void changedElsewhere_applyRefusedWhole()
    {
        QFETCH(bool, server);
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        EngineLibrary lib(server, library_charger);
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        const QSqlDatabase here = lib.db();
        QSqlDatabase there = lib.second_connection();
        QVERIFY2(there.isOpen(), qPrintable(there.lastError().text()));

        // Both stations open method 1 with its stages.
        const QVariant id = 1;
        // The version seen on opening is the base of both edits below; an apply is accepted only
        // while the stored version still equals it.
        const QVariant opened = read_method_version(here, id);
        QCOMPARE(read_method_version(there, id), opened);
        std::vector<stage_t> stages;
        read_method_stages(here, id, stages);
        // Builds the apply of a station that opened the method at that first version. Only the
        // rate of the first stage and the texts differ between calls; stages itself is copied and
        // stays as read.
        const auto edit = [&](const QString &name, quint16 rate) {
            method_save_t s;
            s.method_id = id;
            s.version = opened;
            s.name = name;
            read_method_header(here, id, s.method, 12, 55);
            s.stages = stages;
            s.stages[0].ch_volt_rate = rate;
            for (size_t i = 0; i < stages.size(); ++i)
                s.descriptions << name;
            return s;
        };

        method_save_t first = edit(QStringLiteral("Там"), 11000);
        QVERIFY(save_method(there, first));
        QVERIFY(!first.conflict);
        // Taken after the first apply, so it shows what must still be there once the second is
        // refused.
        const QStringList stored = dump(here, QStringLiteral("t_stage"));

        method_save_t second = edit(QStringLiteral("Здесь"), 13000);
        QVERIFY(!save_method(here, second));
        QVERIFY(second.conflict);
        // A refused apply leaves the version in the record as it was, so saving again without a
        // fresh read would be refused too.
        QCOMPARE(second.version, opened);
        QCOMPARE(trans_depth(here), 0);
        // Nothing of the refused apply was stored, the first station's apply stands whole.
        QCOMPARE(names(select_method(here, id)), QStringList { QStringLiteral("Там") });
        QCOMPARE(dump(here, QStringLiteral("t_stage")), stored);
        QCOMPARE(read_method_version(here, id), first.version);

        // Read again, the edit goes through.
        second.version = read_method_version(here, id);
        QVERIFY(save_method(here, second));
        QCOMPARE(names(select_method(there, id)), QStringList { QStringLiteral("Здесь") });

        // A stage changed elsewhere counts as a change of the method.
        const QVariant now = read_method_version(here, id);
        QSqlQuery q(there);
        QVERIFY(q.exec(QStringLiteral("UPDATE t_stage SET st_descript = 'x' WHERE id_method = 1 AND n_pos = 1")));
        method_save_t third = edit(QStringLiteral("Снова"), 12000);
        third.version = now;
        QVERIFY(!save_method(here, third));
        QVERIFY(third.conflict);
    }

    // The version is the count of changes, not of statements: one apply renaming a method, rewriting its stages
    // and linking it steps it once; a change made on its own (a link, a stage edited by another program) once.
    void version_stepsOncePerChange_data() { engines(); }
    void version_stepsOncePerChange()
    {
        QFETCH(bool, server);
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        EngineLibrary lib(server, library_charger);
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        const QSqlDatabase db = lib.db();
        const QVariant id = 1;
        const int before = read_method_version(db, id).toInt();
        QVERIFY(before > 0);

        // One apply, as the editor makes it: the method with its stages, then a link, in one transaction.
        method_save_t s;
        s.method_id = id;
        s.version = before;
        s.name = QStringLiteral("Одно применение");
        QVERIFY(read_method_header(db, id, s.method, 12, 55));
        read_method_stages(db, id, s.stages);
        QVERIFY(s.stages.size() >= 2);
        // One stage is deleted, the others are changed and a new one is added, so a single apply
        // has to delete, update and insert rows.
        s.removed.push_back(s.stages.back());
        s.stages.pop_back();
        for (stage_t &stage : s.stages)
            stage.ch_cur_rate = quint16(stage.ch_cur_rate + 100);
        // The position is computed after the last stage was taken off: of three stages two remain,
        // and the new one gets position 3.
        s.stages.push_back(make_stage(quint8(s.stages.size() + 1), stage_charge, 11500));
        s.stages.back().id = 0;
        for (size_t i = 0; i < s.stages.size(); ++i)
            s.descriptions << QStringLiteral("этап %1").arg(i + 1);
        s.write_header = true;
        s.write_stages = true;
        // The outer transaction makes one change of the apply and the link; whatever save_method
        // opens for itself is nested in it.
        QVERIFY(trans_begin(db) != 0);
        QVERIFY(save_method(db, s));
        QVERIFY(link_method(db, id, 12));
        QVERIFY(trans_commit(db));
        QCOMPARE(read_method_version(db, id).toInt(), before + 1);
        // This version was handed back before the link was made, yet it equals the stored one, so
        // the link added no step of its own.
        QCOMPARE(s.version.toInt(), before + 1);

        // Changes of their own, each a step.
        QVERIFY(delete_method_links(db, id, 12));
        QCOMPARE(read_method_version(db, id).toInt(), before + 2);
        QSqlDatabase other = lib.second_connection();
        QSqlQuery q(other);
        QVERIFY2(q.exec(QStringLiteral("UPDATE t_stage SET st_descript = 'там' WHERE id_method = 1 AND n_pos = 1")),
            qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tl_model_method (id_model, id_method) VALUES (13, 1)")));
        QCOMPARE(read_method_version(db, id).toInt(), before + 4);

        // A refused apply steps nothing.
        s.version = before;
        QVERIFY(!save_method(db, s));
        QVERIFY(s.conflict);
        QCOMPARE(read_method_version(db, id).toInt(), before + 4);
    }

    void shippedContent_newServerLibraryEqualsNewLocalOne_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("cmethods") << int(library_charger);
        QTest::newRow("pmethods") << int(library_source);
    }
    void shippedContent_newServerLibraryEqualsNewLocalOne()
    {
        QFETCH(int, kind);
        PG_TEST_DATABASE(unused);
        QStringList objects { "t_akb_type", "t_model", "t_method", "t_stage", "tl_model_method" };
        // The two views are compared for the power-source library only.
        if (kind == library_source)
            objects << "v_models"
                    << "v_method";
        QMap<QString, QStringList> local;
        {
            // The block ends the local library before the server one is opened. Location and
            // library connections are shared by the process, so if the two overlapped, the
            // destructor of the first would release the connection of the second and clear its
            // location.
            EngineLibrary lib(false, kind);
            QVERIFY2(lib.ok(), qPrintable(lib.error()));
            for (const QString &o : qAsConst(objects))
                local[o] = dump(lib.db(), o);
        }
        EngineLibrary lib(true, kind);
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        QVERIFY(store_engine::is_server(lib.db()));
        for (const QString &o : qAsConst(objects)) {
            // Two empty lists would compare equal and prove nothing, so the local side must have
            // rows.
            QVERIFY2(!local.value(o).isEmpty(), qPrintable(o));
            QCOMPARE(dump(lib.db(), o), local.value(o));
        }
        // Opening it again loads nothing twice.
        release_method_library(kind);
        // Content loaded a second time would show as extra rows in the dump of t_method.
        QVERIFY(open_method_library(kind));
        QCOMPARE(dump(method_library(kind), QStringLiteral("t_method")), local.value(QStringLiteral("t_method")));
    }

    void libraryFiles_onServer_exportWritesAFileImportIsRefused()
    {
        PG_TEST_DATABASE(unused);
        EngineLibrary lib(true, library_source);
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        QVariant type;
        QVERIFY(write_type(lib.db(), type, QStringLiteral("С сервера")));

        QCOMPARE(export_library(library_source, lib.folder().path()), export_result::done);
        const QString file = lib.folder().file(QStringLiteral("pmethods.db3"));
        // An empty string means the file is accepted; otherwise the text gives the reason.
        QCOMPARE(check_library_file(library_source, file), QString());
        // Still the power-source library: the other kind refuses it.
        QVERIFY(!check_library_file(library_charger, file).isEmpty());

        // The file has just passed the check for this very kind, so the refusal comes from the
        // library being on a server and not from the file.
        QString refusal;
        QVERIFY(!import_library(library_source, file, &refusal));
        QCOMPARE(refusal, import_refusal());
        QVERIFY(!refusal.isEmpty());
        QVERIFY(store_engine::is_server(method_library(library_source)));
        // The type added before the export is still there, so the refused import replaced nothing.
        QVERIFY(names(select_types(method_library(library_source))).contains(QStringLiteral("С сервера")));
    }

    void serverAway_lastCopyOpensReadOnly()
    {
        PG_TEST_DATABASE(unused);
        EngineLibrary lib(true, library_charger);
        QVERIFY2(lib.ok(), qPrintable(lib.error()));
        // A method that is not in the shipped content, so a library freshly made from the shipped
        // files could not pass for the copy.
        method_save_t added = new_method(QStringLiteral("Добавлен на сервере"));
        QVERIFY(save_method(lib.db(), added));
        QVERIFY(link_method(lib.db(), added.method_id, 1));
        const QStringList offered = names(select_model_methods(lib.db(), 1));
        const QStringList methods = dump(lib.db(), QStringLiteral("t_method"));

        // Opened again: the copy now holds what the server had then.
        release_method_library(library_charger);
        // The copy is made on opening, so the method added since the first opening gets into it
        // only now.
        QVERIFY(open_method_library(library_charger));
        const QString copy = library_store::server_copy_path(library_charger);
        QVERIFY(QFileInfo(copy).isFile());
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral(".part")));
        release_method_library(library_charger);

        QVERIFY(pg_test_cluster(QStringLiteral("stop")));
        // Restarts the server even when a failed check leaves the test early. Declared after lib,
        // the guard runs before its destructor, so the server is up again when the test database
        // is dropped.
        const auto restart = qScopeGuard([] { pg_test_cluster(QStringLiteral("start")); });
        QVERIFY(open_method_library(library_charger));
        {
            // The block ends the handle before the library is released below, so the connection is
            // not in use at that point.
            const QSqlDatabase db = method_library(library_charger);
            QVERIFY(db.isOpen());
            QVERIFY(!store_engine::is_server(db));
            QCOMPARE(names(select_model_methods(db, 1)), offered);
            QCOMPARE(dump(db, QStringLiteral("t_method")), methods);
            std::vector<stage_t> stages;
            read_method_stages(db, added.method_id, stages);
            QCOMPARE(stages.size(), size_t(3));

            // Nothing is written to the copy, and the reason is told.
            const QString reason = library_store::read_only_reason(db);
            QVERIFY(reason.contains(QStringLiteral("Сервер недоступен")));
            QVariant type;
            QVERIFY(!write_type(db, type, QStringLiteral("Не сохранится")));
            // QSqlError::text joins the driver and database texts, hence the trimming before the
            // comparison.
            QCOMPARE(last_sql_error().text().trimmed(), reason);
            QVERIFY(!names(select_types(db)).contains(QStringLiteral("Не сохранится")));
        }

        // Back on the server once it is there again.
        release_method_library(library_charger);
        QVERIFY(pg_test_cluster(QStringLiteral("start")));
        // The server may need a moment after the start command before it accepts connections, so
        // it is probed repeatedly for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(store_engine::probe(unused.location().server).ok, 20000);
        QVERIFY(open_method_library(library_charger));
        QVERIFY(store_engine::is_server(method_library(library_charger)));
        QVERIFY(library_store::read_only_reason(method_library(library_charger)).isEmpty());
    }

    void serverAway_withoutCopyNothingOpens()
    {
        PG_TEST_DATABASE(unused);
        // A new, empty folder, so no copy from another test can be found.
        LibraryFolder folder;
        store_engine::location nowhere = unused.location();
        // Only the port differs from a working location, so the failure to open comes from the
        // unreachable server.
        nowhere.server.port = 1; // nothing listens there
        store_engine::set_location(nowhere);
        const auto local = qScopeGuard([] { store_engine::set_location({}); });
        QVERIFY(!open_method_library(library_source));
        // A failed opening must not leave its connection registered under the name of the library.
        QVERIFY(!QSqlDatabase::contains(library_name(library_source)));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_libraryengines)
#include "tst_libraryengines.moc"
