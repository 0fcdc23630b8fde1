// How a store is reached and upgraded: script splitting and choice per engine, refusal of a newer schema, and
// on a real server the schema per store, the probe's answers and stations upgrading together.
#include "pgtestdb.h"
#include "reachability.h"
#include "schemamigrations.h"
#include "storeengine.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// A failed open makes QVERIFY return from this helper only: the test is marked failed, but the
// caller runs on. The file is closed, and so flushed, when f goes out of scope, which lets the
// migration code read it straight after the call.
void write_file(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Qt keeps connections in one process-wide table by name, and adding a name twice replaces the
// earlier connection. A fresh UUID keeps tests and threads apart.
QString unique_connection()
{
    return QStringLiteral("c-") + QUuid::createUuid().toString(QUuid::Id128);
}

// This process's TCP sockets connected to the given port on the peer.
QSet<int> sockets_to(int port)
{
    QSet<int> found;
    // Socket entries here are links to names such as socket:[123], which are no real paths. QDir
    // counts them as broken links and lists them only with QDir::System.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        // Fails for descriptors that are no socket or have no peer, and for one already closed
        // again, such as that of the directory listing itself. All of these are passed over.
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        // Stays -1 for other address families, such as Unix sockets, so they never match a port.
        int peer_port = -1;
        if (peer.ss_family == AF_INET)
            peer_port = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            peer_port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
        if (peer_port == port)
            found.insert(fd);
    }
    return found;
}

// Asks the kernel for the option's current value; -1 stands for a failed call.
int socket_option(int fd, int level, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    return getsockopt(fd, level, option, &value, &length) == 0 ? value : -1;
}

// A failed query or a missing row gives -1, so a broken statement can't pass for a count of 0. The
// handle is taken by value, but copies share the one connection.
int count(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}
} // namespace

// QtTest runs a slot once for each row of its _data twin. Tests that open a database keep the
// QSqlDatabase and QSqlQuery objects in an inner block, because removeDatabase() must come after
// the last of them is gone; the connection name is therefore declared outside that block.
class TestStoreEngine : public QObject
{
    Q_OBJECT
private slots:
    // Expected statements stand in script order, without their closing semicolon or the white
    // space around them.
    void statements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        // Splitting before dropping comments would cut at the semicolon in the note and leave
        // "with semicolon" in front of DROP TABLE.
        QTest::newRow("comments dropped") << "-- head\nCREATE TABLE a (x INT);\n  -- note; with semicolon\nDROP TABLE a;"
                                          << QStringList { "CREATE TABLE a (x INT)", "DROP TABLE a" };
        // The doubled quote in 'it''s' doesn't end the string. The last statement has no semicolon
        // and must still come out.
        QTest::newRow("semicolon in a string") << "INSERT INTO a VALUES ('x;y');INSERT INTO a VALUES ('it''s')"
                                               << QStringList { "INSERT INTO a VALUES ('x;y')",
                                                      "INSERT INTO a VALUES ('it''s')" };
        // The three semicolons between the $$ marks belong to the body; the first one that splits
        // follows plpgsql.
        QTest::newRow("function body") << "CREATE FUNCTION f() RETURNS trigger AS $$\nBEGIN\n  NEW.x := 1;\n  "
                                          "RETURN NEW;\nEND;\n$$ LANGUAGE plpgsql;\nSELECT 1;"
                                       << QStringList { "CREATE FUNCTION f() RETURNS trigger AS $$\nBEGIN\n  NEW.x := "
                                                        "1;\n  RETURN NEW;\nEND;\n$$ LANGUAGE plpgsql",
                                              "SELECT 1" };
        // Inside $q$ a bare $$ is plain text, and only another $q$ closes the literal. The
        // semicolon after a therefore doesn't split.
        QTest::newRow("named dollar tag") << "SELECT $q$a;$$b$q$; SELECT 2"
                                          << QStringList { "SELECT $q$a;$$b$q$", "SELECT 2" };
        // Here BEGIN and END hold the body together without dollar quotes. The second trigger has
        // no body and must end at its own first semicolon; waiting for an END there would swallow
        // SELECT 1.
        QTest::newRow("sqlite trigger body")
            << "CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  UPDATE b SET n = n + 1;\n  DELETE FROM c;\nEND;\n"
               "CREATE TRIGGER u AFTER DELETE ON a FOR EACH ROW EXECUTE FUNCTION f();SELECT 1;"
            << QStringList { "CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  UPDATE b SET n = n + 1;\n  DELETE FROM "
                             "c;\nEND",
                   "CREATE TRIGGER u AFTER DELETE ON a FOR EACH ROW EXECUTE FUNCTION f()", "SELECT 1" };
        QTest::newRow("empty statements") << ";;\n;" << QStringList {};
    }
    void statements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QCOMPARE(schema_migrations::statements(script), expected);
    }

    // The number before the dash is the version, and each engine gets at most one script for it.
    // Version 2 has a plain script and a .pg twin: the server takes the twin, the local store the
    // plain one. Version 3 exists only for SQLite and version 4 only for the server, so either
    // list may have a gap. notes.sql has no number and 05-short.sql only two digits, so neither is
    // listed.
    void scripts_takeTheEnginesOwnTwin()
    {
        QTemporaryDir dir;
        for (const char *name : { "001-a.sql", "002-b.sql", "002-b.pg.sql", "003-c.sqlite.sql", "004-d.pg.sql",
                 "notes.sql", "05-short.sql" })
            write_file(dir.filePath(QLatin1String(name)), "SELECT 1;");
        const std::map<int, QString> local = schema_migrations::scripts(dir.path(), false);
        const std::map<int, QString> server = schema_migrations::scripts(dir.path(), true);
        QCOMPARE(local, (std::map<int, QString> { { 1, "001-a.sql" }, { 2, "002-b.sql" }, { 3, "003-c.sqlite.sql" } }));
        QCOMPARE(server, (std::map<int, QString> { { 1, "001-a.sql" }, { 2, "002-b.pg.sql" }, { 4, "004-d.pg.sql" } }));
        // The highest number counts over both engines: 4, although the local list ends at 3.
        QCOMPARE(schema_migrations::known_version(dir.path()), 4);
    }

    void location_roundTripsAndRejectsNonsense_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("on_server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("sslmode");
        // An empty object shows the defaults that the bad values further down fall back to as
        // well.
        QTest::newRow("empty is local") << QJsonObject {} << false << 5432 << "prefer";
        QTest::newRow("server") << QJsonObject { { "engine", "server" }, { "port", 6543 }, { "sslmode", "verify-full" } }
                                << true << 6543 << "verify-full";
        // 70000 is above the highest TCP port, 65535, and the mode is unknown. Each falls back by
        // itself, while the choice of the server stands.
        QTest::newRow("bad port and mode") << QJsonObject { { "engine", "server" }, { "port", 70000 },
                                                  { "sslmode", "sometimes" } }
                                           << true << 5432 << "prefer";
    }
    void location_roundTripsAndRejectsNonsense()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, on_server);
        QFETCH(int, port);
        QFETCH(QString, sslmode);
        const store_engine::location where = store_engine::location::from_json(json);
        QCOMPARE(where.on_server, on_server);
        QCOMPARE(where.server.port, port);
        QCOMPARE(where.server.sslmode, sslmode);
        // Compares the parsed location, not the JSON: the row with port 70000 is written back with
        // 5432 and must read back equal.
        QVERIFY(store_engine::location::from_json(where.to_json()) == where);
    }

    // The store is first brought to version 1 and found current on a second run. Only then is it
    // made to look newer than the scripts, so the refusal can't come from a store that never
    // worked.
    void newerSchema_isRefusedAndLeftAlone()
    {
        QTemporaryDir dir;
        const QString scripts = dir.filePath(QStringLiteral("scripts"));
        QVERIFY(QDir().mkpath(scripts));
        write_file(scripts + QStringLiteral("/001-a.sql"), "CREATE TABLE a (x INTEGER);");
        const QString conn = unique_connection();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(dir.filePath(QStringLiteral("store.db3")));
            QVERIFY(db.open());
            QCOMPARE(schema_migrations::apply(db, scripts).what, schema_migrations::outcome::upgraded);
            QCOMPARE(schema_migrations::apply(db, scripts).what, schema_migrations::outcome::current);
            // A newer station's upgrade, and a script this station would apply next.
            QSqlQuery q(db);
            // Records version 3 without any script of that number in the folder. The insert names
            // no columns, so it depends on schema_version having exactly these three.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO schema_version VALUES (3, '003-new.sql', 'x')")));
            write_file(scripts + QStringLiteral("/002-b.sql"), "CREATE TABLE b (x INTEGER);");
            // The store now says 3 and the scripts reach 2. Script 002 is missing from the store's
            // record, yet must not run.
            const schema_migrations::result r = schema_migrations::apply(db, scripts);
            QCOMPARE(r.what, schema_migrations::outcome::newer);
            QVERIFY(!r.ok());
            QCOMPARE(r.version, 3);
            QCOMPARE(r.known, 2);
            // Expects 0, not -1: the query itself has to work and find no table b.
            QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'b'")), 0);
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    void server_eachStoreInItsOwnSchema_withBaseAndScripts()
    {
        PG_TEST_DATABASE(pg);
        QTemporaryDir dir;
        // Script 001 alters t, so it can succeed only if the base has run before it.
        write_file(dir.filePath(QStringLiteral("base.sql")), "CREATE TABLE t (id BIGINT PRIMARY KEY, v TEXT);");
        const QString scripts = dir.filePath(QStringLiteral("scripts"));
        QVERIFY(QDir().mkpath(scripts));
        write_file(scripts + QStringLiteral("/001-a.sql"), "ALTER TABLE t ADD COLUMN w TEXT;");
        // Would fail on the server, as there is no such column. The upgraded outcome below thus
        // also shows that the SQLite twin was passed over.
        write_file(scripts + QStringLiteral("/001-a.sqlite.sql"), "SELECT no_such_thing;");
        const QString a = unique_connection();
        const QString b = unique_connection();
        {
            // The first argument becomes the schema name, as the query on storeone.t further down
            // confirms. Both stores live in the same database.
            QSqlDatabase one = store_engine::open_store(QStringLiteral("storeone"), a, pg.location());
            QSqlDatabase two = store_engine::open_store(QStringLiteral("storetwo"), b, pg.location());
            QVERIFY2(one.isOpen(), qPrintable(one.lastError().text()));
            QVERIFY(two.isOpen());
            QVERIFY(store_engine::is_server(one));
            for (QSqlDatabase *db : { &one, &two }) {
                const schema_migrations::result r
                    = schema_migrations::apply(*db, scripts, dir.filePath(QStringLiteral("base.sql")));
                QCOMPARE(r.what, schema_migrations::outcome::upgraded);
                QCOMPARE(r.version, 1);
            }
            // Both stores have a table t, and the statement names no schema. The row must land in
            // the first store alone, so the counts are 1 and 0.
            QSqlQuery q(one);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO t (id, v, w) VALUES (1, 'x', 'y')")));
            QCOMPARE(count(one, QStringLiteral("SELECT count(*) FROM t")), 1);
            QCOMPARE(count(two, QStringLiteral("SELECT count(*) FROM t")), 0);
            QCOMPARE(count(one, QStringLiteral("SELECT count(*) FROM storeone.t")), 1);
            // The base is run only on an empty store.
            QCOMPARE(schema_migrations::apply(one, scripts, dir.filePath(QStringLiteral("base.sql"))).what,
                schema_migrations::outcome::current);
            // The row is still there, so the second run has not rebuilt the table.
            QCOMPARE(count(one, QStringLiteral("SELECT count(*) FROM t")), 1);
        }
        QSqlDatabase::removeDatabase(a);
        QSqlDatabase::removeDatabase(b);
    }

    // Stations starting together must not apply a script twice: the second would fail on the existing table.
    void server_stationsUpgradingTogether_applyEachScriptOnce()
    {
        PG_TEST_DATABASE(pg);
        QTemporaryDir dir;
        // Names run from 001-t.sql to 005-t.sql, padded to the three digits the script lookup
        // wants. The sleep stretches each script by 50 ms, so that the stations really overlap.
        for (int i = 1; i <= 5; ++i)
            write_file(dir.filePath(QStringLiteral("%1-t.sql").arg(i, 3, 10, QLatin1Char('0'))),
                QStringLiteral("CREATE TABLE t%1 (x INTEGER); SELECT pg_sleep(0.05);").arg(i).toUtf8());
        const store_engine::location where = pg.location();
        const QString folder = dir.path();
        // Sized before the threads start and never resized, so each thread can write its own
        // element without a lock.
        std::vector<schema_migrations::result> results(4);
        std::vector<std::thread> stations;
        for (size_t i = 0; i < results.size(); ++i) {
            // The index is captured by value; by reference, a thread could see it after the loop
            // has moved on.
            stations.emplace_back([&, i] {
                // A Qt database connection may be used only in the thread that created it, so each
                // station opens, closes and removes its own.
                const QString conn = unique_connection();
                {
                    QSqlDatabase db = store_engine::open_store(QStringLiteral("shared"), conn, where);
                    results[i] = schema_migrations::apply(db, folder);
                    db.close();
                }
                QSqlDatabase::removeDatabase(conn);
            });
        }
        // All threads must have ended before the results are read, and before a failing check can
        // leave the test.
        for (std::thread &t : stations)
            t.join();
        // Which station did the upgrading depends on timing, so only success and the final version
        // are checked, not the exact outcome.
        for (const schema_migrations::result &r : results) {
            QVERIFY(r.ok());
            QCOMPARE(r.version, 5);
        }
        const QString conn = unique_connection();
        {
            QSqlDatabase db = store_engine::open_store(QStringLiteral("shared"), conn, where);
            // Five rows for five scripts; four stations each applying all of them would have
            // recorded 20.
            QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM schema_version")), 5);
        }
        QSqlDatabase::removeDatabase(conn);
    }

    // A peer that goes silent (a pulled cable) is noticed in about half a minute, not when TCP gives up.
    void serverConnection_givesUpOnASilentPeer_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("value");
        QTest::newRow("probes on") << int(SOL_SOCKET) << int(SO_KEEPALIVE) << 1;
        QTest::newRow("quiet before probing")
            << int(IPPROTO_TCP) << int(TCP_KEEPIDLE) << store_engine::keepalive::idle_s;
        QTest::newRow("between probes") << int(IPPROTO_TCP) << int(TCP_KEEPINTVL)
                                        << store_engine::keepalive::interval_s;
        QTest::newRow("unanswered probes") << int(IPPROTO_TCP) << int(TCP_KEEPCNT) << store_engine::keepalive::count;
        // Keepalive probes watch a quiet connection; this limit covers data already sent that the
        // peer never acknowledges. It is in milliseconds, while the idle time and the interval are
        // in seconds.
        QTest::newRow("unacknowledged data")
            << int(IPPROTO_TCP) << int(TCP_USER_TIMEOUT) << store_engine::keepalive::unanswered_ms;
    }
    void serverConnection_givesUpOnASilentPeer()
    {
        QFETCH(int, level);
        QFETCH(int, option);
        QFETCH(int, value);
        PG_TEST_DATABASE(pg);
        store_engine::location where = pg.location();
        where.server.host = QStringLiteral("127.0.0.1"); // over TCP, as a station reaches its shop's server
        // Taken before the store is opened, so that connections already held to the same port are
        // not mistaken for the new one.
        const QSet<int> before = sockets_to(where.server.port);
        const QString conn = unique_connection();
        {
            QSqlDatabase db = store_engine::open_store(QStringLiteral("alive"), conn, where);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            const QSet<int> opened = sockets_to(where.server.port) - before;
            // Has to hold before the set's first element is read below: with no new socket there
            // would be nothing to dereference, and with two the choice would be arbitrary.
            QCOMPARE(opened.size(), 1);
            QCOMPARE(socket_option(*opened.begin(), level, option), value);
        }
        QSqlDatabase::removeDatabase(conn);
    }

    // One word on the server for the whole process: a change is told once, to listeners on other threads too.
    void reachability_toldOncePerChange_fromAnyThread()
    {
        // The spy must be listening before the first report. Four reports, false, false, true,
        // true, make two changes.
        QSignalSpy changes(&store_engine::reachability::instance(), &store_engine::reachability::changed);
        // The test needs this starting point: from false, the first report(false) would be no
        // change.
        QVERIFY(store_engine::reachability::reachable());
        std::thread away([] {
            store_engine::reachability::report(false);
            store_engine::reachability::report(false);
        });
        away.join();
        QVERIFY(!store_engine::reachability::reachable());
        // Also puts the process-wide state back to reachable for the tests that follow.
        store_engine::reachability::report(true);
        store_engine::reachability::report(true);
        // No event loop runs between the reports and this check, so a signal still waiting in a
        // queue would be missing from the count.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), false);
        QCOMPARE(changes.at(1).at(0).toBool(), true);
        QVERIFY(store_engine::reachability::reachable());
    }

    void probe_reportsVersionOrTheExactError_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("port_offset");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("says");
        // An empty name keeps the test database, and an offset of 0 keeps its port.
        QTest::newRow("reachable") << QString() << 0 << true << "PostgreSQL";
        QTest::newRow("no such database") << "no_such_db" << 0 << false << "database \"no_such_db\" does not exist";
        // Tries the port one above the server's, and so relies on nothing listening there.
        QTest::newRow("nothing listening") << QString() << 1 << false << "Connection refused";
    }
    void probe_reportsVersionOrTheExactError()
    {
        QFETCH(QString, database);
        QFETCH(int, port_offset);
        QFETCH(bool, ok);
        QFETCH(QString, says);
        PG_TEST_DATABASE(pg);
        store_engine::server_settings s = pg.location().server;
        if (!database.isEmpty())
            s.database = database;
        s.port += port_offset;
        const store_engine::probe_result r = store_engine::probe(s);
        QCOMPARE(r.ok, ok);
        // A good probe is judged by its version text, a failed one by its error. The expected
        // errors are English, so the match depends on the language of the messages. Both texts are
        // printed on a mismatch.
        QVERIFY2((ok ? r.version : r.error).contains(says), qPrintable(r.version + r.error));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStoreEngine)
#include "tst_store_engine.moc"
