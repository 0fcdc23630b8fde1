// Reports stored while the server is away: kept in the outbox, then on the server once it is back, each exactly
// once and in the order they were made. Runs on a throwaway cluster (pg-run.sh) that the tests stop and start.
#include "fakedesktop.h"
#include "modulepeer.h"
#include "param_code.h"
#include "pgtestdb.h"
#include "reachability.h"
#include "tavoconnectivity.h"
#include "tavoreport.h"
#include "viewparts.h"
#include "reportdatabase.h"
#include "reportoutbox.h"
#include "reportoutboxdrain.h"
#include "reportrecords.h"

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace report_testing;

namespace {
// The cluster pg_virtualenv made for this run.
bool cluster(const QString &action)
{
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctl.start(QStringLiteral("pg_ctlcluster"), { qEnvironmentVariable("PGVERSION"), QStringLiteral("regress"), action });
    return ctl.waitForFinished(60000) && ctl.exitStatus() == QProcess::NormalExit && ctl.exitCode() == 0;
}

outbox_report sample(int n, qint64 user, qint64 battery)
{
    outbox_report r;
    r.user_id = user;
    r.battery_id = battery;
    r.serial = QStringLiteral("S-1");
    r.method = QStringLiteral("Заряд %1").arg(n);
    r.made = QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(qint64(n) * 60);
    r.results = records({ { 1, 0, 10000, 1000, 24000, 28000, 1000 + n, 0, 10, 0 },
        { 2, 1, -5000, -5000, 28000, 20000, -1500, 1, 0, 0 } });
    r.series = { series(1, 8), series(2, 8) };
    return r;
}
} // namespace

class ReportOutboxServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgTestDatabase> pg;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ReportDatabase> store;
    std::unique_ptr<ReportOutboxDrain> drain;
    qint64 user = 0;
    qint64 battery = 0;

    QVariant value(const QString &sql)
    {
        QSqlQuery q(store->database());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(store->database());
        return q.exec(sql);
    }
    // One pass of the drain, waited for; its (sent, left, server away).
    QList<QVariant> pass()
    {
        QSignalSpy done(drain.get(), &ReportOutboxDrain::pass_finished);
        drain->send_now();
        if (!done.wait(30000))
            return {};
        return done.takeFirst();
    }

private slots:
    void init()
    {
        pg = std::make_unique<PgTestDatabase>();
        if (!PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        QVERIFY2(pg->ok(), qPrintable(pg->error()));
        dir = std::make_unique<QTemporaryDir>();
        set_app_dir(dir->path());
        // The process's word on the server, as a fresh station starts with it.
        store_engine::reachability::report(true);
        store_engine::set_location(pg->location());
        store = std::make_unique<ReportDatabase>();
        QVERIFY(store->database().isOpen());
        QVERIFY(exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Иванов', 'Пётр')")));
        QVERIFY(exec(QStringLiteral("INSERT INTO tbattery_types (name, voltage, capacity) VALUES ('T', 12, 2)")));
        QVERIFY(exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) "
                                    "SELECT id, 'S-1' FROM tbattery_types WHERE name = 'T'")));
        user = value(QStringLiteral("SELECT max(id) FROM tusers")).toLongLong();
        battery = value(QStringLiteral("SELECT max(id) FROM tbattery_list")).toLongLong();
        drain = std::make_unique<ReportOutboxDrain>(dir->filePath(QStringLiteral("outbox.db3")));
        drain->set_period(3600 * 1000); // passes only when a test asks
        drain->start();
        QVERIFY(drain->busy() || drain->waiting() == 0);
        QTRY_VERIFY(!drain->busy());
    }
    void cleanup()
    {
        // A test that failed with the server stopped leaves it running for the next.
        if (!QSqlDatabase::database(ReportDatabase::connection_name, false).isOpen() || !exec(QStringLiteral("SELECT 1")))
            cluster(QStringLiteral("start"));
        drain.reset();
        store.reset();
        store_engine::set_location(store_engine::location());
        set_app_dir(QString());
        dir.reset();
        pg.reset();
    }

    // The connection dies inside the report's transaction, then the server stops: the report waits in the outbox,
    // the ones made after it queue behind it, and once the server is back each is there once, complete.
    void serverGoneWhileStoring_reportReachesItOnceWhenBack()
    {
        outbox_report first = sample(0, user, battery);
        QCOMPARE(deliver_report(*store, first), report_delivery::stored);

        // The server ends this station's connection as the first sensor row of the next report arrives.
        QVERIFY(exec(QStringLiteral(
            "CREATE FUNCTION cut_off() RETURNS trigger AS $$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); "
            "RETURN NEW; END; $$ LANGUAGE plpgsql")));
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER cut_off BEFORE INSERT ON treport_details_sensors "
                                    "FOR EACH ROW EXECUTE FUNCTION cut_off()")));
        QSignalSpy counts(drain.get(), &ReportOutboxDrain::waiting_changed);
        outbox_report second = sample(1, user, battery);
        QCOMPARE(deliver_report(*store, second), report_delivery::kept);
        QCOMPARE(drain->waiting(), 1);
        // The store's connection, closed when it died, opens again for this.
        QVERIFY(exec(QStringLiteral("DROP TRIGGER cut_off ON treport_details_sensors")));

        QVERIFY(cluster(QStringLiteral("stop")));
        outbox_report third = sample(2, user, battery);
        QCOMPARE(deliver_report(*store, third), report_delivery::kept);
        QCOMPARE(drain->waiting(), 2);
        QCOMPARE(counts.size(), 2);
        const QList<QVariant> away = pass();
        QCOMPARE(away, (QList<QVariant> { 0, 2, true }));

        QVERIFY(cluster(QStringLiteral("start")));
        const QList<QVariant> back = pass();
        QCOMPARE(back, (QList<QVariant> { 2, 0, false }));
        QCOMPARE(drain->waiting(), 0);

        // Once each, in the order made, with the time the operator stored them and every row.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 3);
        QSqlQuery q(store->database());
        QVERIFY(q.exec(QStringLiteral("SELECT r.dtm, v.method, (SELECT count(*) FROM treport_details d "
                                      "WHERE d.id_report = r.id), (SELECT count(*) FROM treport_details_sensors s "
                                      "WHERE s.id_report = r.id) FROM treport r "
                                      "LEFT JOIN treport_verdict v ON v.id_report = r.id ORDER BY r.id")));
        for (const outbox_report &want : { first, second, third }) {
            QVERIFY(q.next());
            QCOMPARE(q.value(1).toString(), want.method);
            QCOMPARE(q.value(2).toInt(), 2);
            QCOMPARE(q.value(3).toInt(), 16);
            QCOMPARE(q.value(0).toString(), want.made.toString(Qt::ISODateWithMs));
        }

        // The store's own connection opens afresh: the next report goes straight to the server.
        outbox_report fourth = sample(3, user, battery);
        QCOMPARE(deliver_report(*store, fourth), report_delivery::stored);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 4);
    }

    // With nothing waiting the drain still asks the server, so a server lost while the station runs is known
    // before a save meets it: the save goes straight to the outbox and does not try the server from the window.
    void serverKnownAway_saveGoesToTheOutboxUntried()
    {
        QSignalSpy word(&store_engine::reachability::instance(), &store_engine::reachability::changed);
        QVERIFY(cluster(QStringLiteral("stop")));
        QCOMPARE(pass(), (QList<QVariant> { 0, 0, true }));
        QVERIFY(!store_engine::reachability::reachable());
        QCOMPARE(word.size(), 1);

        // Back, but nobody has looked yet: a save would reach it, were it tried.
        QVERIFY(cluster(QStringLiteral("start")));
        outbox_report r = sample(0, user, battery);
        QCOMPARE(deliver_report(*store, r), report_delivery::kept);
        QCOMPARE(drain->waiting(), 1);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 0);

        QCOMPARE(pass(), (QList<QVariant> { 1, 0, false }));
        QVERIFY(store_engine::reachability::reachable());
        QCOMPARE(word.size(), 2);
        outbox_report next = sample(1, user, battery);
        QCOMPARE(deliver_report(*store, next), report_delivery::stored);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 2);
    }

    // The drain stored a report and was cut off before it took it out of the outbox (the station died, or the
    // answer got lost): sent again, it is stored nothing the second time, and leaves the outbox.
    void resentAfterInterruption_isOnTheServerOnce()
    {
        QVERIFY(cluster(QStringLiteral("stop")));
        outbox_report r = sample(0, user, battery);
        QCOMPARE(deliver_report(*store, r), report_delivery::kept);
        QVERIFY(cluster(QStringLiteral("start")));
        ReportDatabase::run_facts run(r.method, r.stopped_early);
        run.uid = r.uid;
        run.made = r.made;
        QVERIFY(store->store_report(r.user_id, r.battery_id, r.results, r.series, run));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 1);

        QCOMPARE(pass(), (QList<QVariant> { 1, 0, false }));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM treport_details")).toInt(), 2);
        QCOMPARE(value(QStringLiteral("SELECT uid FROM treport")).toString(), r.uid);
    }

    // The operator stores a report from the channel's view while the server is down: told it is kept, and it
    // reaches the server once the server is back.
    void viewSave_whileServerAway_tellsTheOperatorAndSendsItLater()
    {
        FakeDesktop desktop;
        engine_testing::ModulePeer module;
        const tavo::result_records_t two_stages = records({ { 1, 0, 10000, 1000, 24000, 28500, 1200, 0, 10, 0 },
            { 2, 1, -5000, -5000, 28000, 20000, -800, 1, 5, 7 } });
        module.set_value(1, tavo::param_results, pack_results(two_stages));
        tavo::TavoConnectivity conn;
        conn.set_send_interval(5);
        conn.set_poll_period(100);
        conn.set_connection_string(module.connection_string());
        conn.add_channel(1, 1);
        TavoReport view;
        view.set_timing(20);
        view.show();
        conn.start();
        QTRY_VERIFY((conn.session_value(1) & 0xFF) == 1);
        view.bind(&conn, 1);
        QTRY_VERIFY(!view.document().isEmpty());
        view.akb_type_changed(0);
        QCOMPARE(part<QComboBox>(&view, "ed_akb_number")->currentText(), QStringLiteral("S-1"));
        QVERIFY(part<QPushButton>(&view, "tbSaveSql")->isEnabled());

        QVERIFY(cluster(QStringLiteral("stop")));
        part<QPushButton>(&view, "tbSaveSql")->click();
        QCOMPARE(desktop.messages,
            QStringList { QStringLiteral("Сохранение отчета в БД: Сервер недоступен. Отчет сохранен на этой станции и "
                                         "будет отправлен на сервер, когда связь восстановится") });
        QCOMPARE(drain->waiting(), 1);
        QCOMPARE(ReportOutbox(drain->outbox_path()).oldest()->serial, QStringLiteral("S-1"));

        QVERIFY(cluster(QStringLiteral("start")));
        QCOMPARE(pass(), (QList<QVariant> { 1, 0, false }));
        QCOMPARE(value(QStringLiteral("SELECT id_user || '/' || id_battery || '/' || total_duration FROM treport"))
                     .toString(),
            QStringLiteral("%1/%2/4507").arg(user).arg(battery));
        view.bind(nullptr, 0);
    }

    // Many reports kept while the server is away reach it in the order they were made.
    void keptReports_reachTheServerInOrder()
    {
        QVERIFY(cluster(QStringLiteral("stop")));
        for (int n = 0; n < 25; ++n) {
            outbox_report r = sample(n, user, battery);
            // Made in the order kept, but not in the order of their times: the outbox's order counts.
            r.made = r.made.addSecs(n % 2 ? -3600 : 0);
            QCOMPARE(deliver_report(*store, r), report_delivery::kept);
        }
        QCOMPARE(drain->waiting(), 25);
        QVERIFY(cluster(QStringLiteral("start")));
        // The server is back but older reports still wait: a new one goes behind them, not ahead.
        outbox_report last = sample(25, user, battery);
        QCOMPARE(deliver_report(*store, last), report_delivery::kept);
        QCOMPARE(pass(), (QList<QVariant> { 26, 0, false }));
        QSqlQuery q(store->database());
        QVERIFY(q.exec(QStringLiteral("SELECT v.method FROM treport r JOIN treport_verdict v ON v.id_report = r.id "
                                      "ORDER BY r.id")));
        for (int n = 0; n < 26; ++n) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Заряд %1").arg(n));
        }
        QVERIFY(!q.next());
    }
};

QTEST_MAIN(ReportOutboxServerTest)
#include "tst_reportoutbox_server.moc"
