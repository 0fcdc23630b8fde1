// The run recorder against the simulator over loopback: a two-stage run recorded whole, a station process killed
// in the middle of a run (its run goes on or is closed as interrupted), retention, and files that are corrupt,
// foreign or cannot be written.
#include "param_code.h"
#include "rates.h"
#include "runlog.h"
#include "runlogfile.h"
#include "runreader.h"
#include "simfixture.h"
#include "stagekinds.h"
#include "tavoconnectivity.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <cstdio>
#include <memory>

using namespace tavo;
using namespace sim_testing;
using namespace runlog;

namespace {

// Both the killed child process and the parent that picks its run up again give their connection
// this name, and the first test asks the reader for runs under it.
const QString station = QStringLiteral("Стенд 1");
// Short enough that the tests which wait for several commits, or for a second failure message,
// need only seconds.
constexpr int commit_ms = 200;

// Charge at 20 A up to 28 V, then discharge at 20 A down to 24 V, on a 40 A·h battery.
method_full_t charge_then_discharge()
{
    // Voltages go in as fractions of 24 V and currents as 20 A. The finish at 28/24 ≈ 1.167 lies
    // below the 30/24 = 1.25 given to the helper, and the three hours are a second way for the
    // stage to end.
    stage_t c = timed_charge(30.0 / 24.0, 1.0, 3 * 3600);
    // Added with |= so that the finish conditions already set by timed_charge stay in force.
    c.finish_flags |= finish_by_voltage;
    c.finish_voltage_rate = rate_to_record(28.0 / 24.0);
    stage_t d = timed_discharge(20.0 / 24.0, 1.0, 3 * 3600);
    d.finish_flags |= finish_by_voltage;
    d.finish_voltage_rate = rate_to_record(24.0 / 24.0);
    return battery_method(QStringLiteral("Заряд-разряд"), 12, 20, { c, d });
}

// The caller owns the returned engine, already started. Its session opens some time later, so
// callers wait for sessions_open before they send a method, a start or a stop.
std::unique_ptr<TavoConnectivity> engine_on(const QString &connection_string)
{
    auto c = std::make_unique<TavoConnectivity>();
    c->set_name(station);
    c->set_session_id(TavoConnectivity::default_session_id);
    c->set_poll_period(test_poll_ms);
    c->add_channel(1, 1);
    std::vector<quint8> codes;
    // Both ends are included, so codes 1 to 21 are polled.
    for (quint8 code = 1; code <= 21; ++code)
        codes.push_back(code);
    c->add_poll_codes(1, codes);
    c->set_connection_string(connection_string);
    c->start();
    return c;
}

// The station part of the crash test, run as a child process: records channel 1 of the simulator at
// `connection` into `path`, starts a long charge, and prints the committed sample count after each commit.
int child_station(const QString &connection, const QString &path)
{
    // The child branch of main never runs the test class, so initTestCase cannot do this
    // registration for it.
    register_param_types();
    auto conn = engine_on(connection);
    RunLog log;
    log.start(path, 0, commit_ms);
    log.watch({ conn.get() });
    // With no receiver object, Qt runs the lambda directly in whichever thread emits the signal.
    QObject::connect(&log, &RunLog::committed, [](qint64 total) {
        std::printf("committed %lld\n", static_cast<long long>(total));
        // Standard output is a pipe here and would be buffered in full; unflushed lines would
        // reach the parent late and be lost at the kill.
        std::fflush(stdout);
    });
    QTimer poll;
    bool started = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The timer goes on firing every 50 ms, so the flag is what keeps the method and the start
        // from being sent again on each tick.
        if (!started && sessions_open(*conn, { 1 })) {
            started = true;
            conn->set_channel_method(1, long_charge());
            conn->start_channel(1);
        }
    });
    poll.start(50);
    // The loop is left by the parent's kill. Until then this frame stays alive, and with it the
    // locals the lambdas hold by reference.
    return QCoreApplication::exec();
}

// One value of a statement run on the log through a read-only connection of its own.
QVariant scalar(const QString &path, const QString &sql)
{
    // The connection name is fixed, so calls must not overlap. The connection is opened and closed
    // in each call, which lets tests poll the file while a recorder is writing to it.
    QString error;
    const QString name = QStringLiteral("scalar");
    QSqlDatabase db = open_log_readonly(path, name, &error);
    // Starts as the error text, so a file that cannot be opened, a failed statement or an empty
    // result leaves a string rather than a number.
    QVariant result = error;
    {
        // The query has its own block because it must be gone before the connection is closed; Qt
        // complains when a connection is removed while a query or handle still uses it.
        QSqlQuery q(db);
        if (q.exec(sql) && q.next())
            result = q.value(0);
    }
    db = QSqlDatabase();
    close_log(name);
    return result;
}

int count(const QString &path, const QString &sql)
{
    // A string from scalar means failure and becomes -1, so an unreadable file is not mistaken for
    // an empty table. A statement whose real answer is text gives -1 too, so callers must select
    // numbers.
    const QVariant v = scalar(path, sql);
    return v.type() == QVariant::String ? -1 : v.toInt();
}

QString integrity(const QString &path)
{
    // SQLite answers a single row "ok" for a sound file and otherwise lists problems; the first
    // row is enough to tell them apart.
    return scalar(path, QStringLiteral("PRAGMA integrity_check")).toString();
}

} // namespace

// Each test works on a log file in a temporary folder of its own. The recorder tests follow one
// pattern: start the simulator, connect an engine, let RunLog watch it, wait for the session,
// start the channel, then judge the outcome through signals and through SQL on the file. The tests
// of retention and of unusable or sound files need no simulator and prepare the file themselves.
class TestRunLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { register_param_types(); }

    void twoStageRun_isRecordedWholeInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("runlog.db3"));
        SimFixture sim(test_sim_setup(1200));
        QVERIFY(sim.start());
        auto conn = engine_on(sim.connection_string());
        RunLog log;
        log.start(path, 0, commit_ms);
        log.watch({ conn.get() });
        // Attached before the channel is started, so that the end of the run cannot be missed.
        QSignalSpy ended(&log, &RunLog::run_ended);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, { 1 }), 10000);
        conn->set_channel_method(1, charge_then_discharge());
        conn->start_channel(1);
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 90000);
        log.stop();

        RunReader reader(path);
        const QVector<run_info> runs = reader.channel_runs(station, 1);
        QCOMPARE(runs.size(), 1);
        const run_info r = runs.first();
        QCOMPARE(r.state, int(run_finished));
        QCOMPARE(r.method_name, QStringLiteral("Заряд-разряд"));
        QCOMPARE(r.method_id, 12);
        // The recorded end mode must equal the mode the engine still reports for the channel after
        // the run.
        QCOMPARE(r.end_mode, int(conn->param_value(1, param_mode).toUInt()));
        QVERIFY(r.ended > r.started);
        const samples_t s = reader.samples(r.id);
        QCOMPARE(qint64(s.size()), r.sample_count);
        QVERIFY(s.size() > 20);
        // The first report of a run may still carry no stage (0).
        int stage = 0;
        // Set once any sample of the right stage passes 19 A, just under the 20 A asked for, since
        // the current need not be at its full value in every sample. Charge is positive, discharge
        // negative.
        bool charged = false;
        bool discharged = false;
        for (int i = 0; i < s.size(); ++i) {
            if (i > 0)
                QVERIFY(s[i].t > s[i - 1].t);
            // The reader gives times on the same scale as the run's start, whereas the samples
            // table holds milliseconds counted from that start.
            QVERIFY(s[i].t >= r.started && s[i].t <= r.ended);
            // Stage numbers only go forward, one at a time.
            QVERIFY2(s[i].stage == stage || s[i].stage == stage + 1,
                qPrintable(QStringLiteral("sample %1: stage %2 after %3").arg(i).arg(s[i].stage).arg(stage)));
            // With this the sequence 0, 0, 1, 1, 2 passes, while a jump from 0 to 2 or a step back
            // from 2 to 1 fails.
            stage = s[i].stage;
            charged |= s[i].stage == 1 && s[i].current > 19.0;
            discharged |= s[i].stage == 2 && s[i].current < -19.0;
        }
        QCOMPARE(stage, 2);
        QVERIFY(charged && discharged);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    void killedStation_keepsCommittedSamples_andItsRunIsTakenUp_data()
    {
        QTest::addColumn<bool>("still_running");
        QTest::newRow("channel still running: the run goes on") << true;
        QTest::newRow("channel stopped meanwhile: the run is interrupted") << false;
    }

    // Three parts: a child process records until it is killed, the file it leaves is checked, and
    // a new recorder in this process opens the same file. The simulator lives in this process, so
    // the channel keeps running after the child dies.
    void killedStation_keepsCommittedSamples_andItsRunIsTakenUp()
    {
        QFETCH(bool, still_running);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("runlog.db3"));
        SimFixture sim(test_sim_setup(60));
        QVERIFY(sim.start());

        QProcess child;
        // Only the child's errors are passed through to the console; its standard output stays
        // readable here for the commit counts.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // This same executable is started again; main sees the first argument and becomes the
        // station instead of running tests.
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--child-station"), sim.connection_string(), path });
        QVERIFY(child.waitForStarted());
        qint64 committed = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The macro evaluates this lambda again on each try and handles events in between,
                // which lets new output arrive. The prefix is 10 characters long, so "committed
                // 17" gives 17.
                while (child.canReadLine()) {
                    const QByteArray line = child.readLine().trimmed();
                    if (line.startsWith("committed "))
                        committed = line.mid(10).toLongLong();
                }
                return committed >= 15;
            }(),
            30000);
        ::kill(pid_t(child.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the child had no chance to write out pending samples or
        // close its run.
        QVERIFY(child.waitForFinished());
        // Lines written before the kill may still wait in the pipe.
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("committed "))
                committed = line.mid(10).toLongLong();
        }

        QCOMPARE(integrity(path), QStringLiteral("ok"));
        // More may be stored than was announced, since the kill can fall between a commit and its
        // printed line; fewer would mean a committed sample was lost.
        QVERIFY(count(path, QStringLiteral("SELECT count(*) FROM samples")) >= committed);
        QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM runs WHERE ended IS NULL")), 1);
        // The baseline for both cases: the count must grow past it if the run goes on, and stay
        // exactly the same if it was interrupted.
        const int before = count(path, QStringLiteral("SELECT count(*) FROM samples"));

        auto conn = engine_on(sim.connection_string());
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, { 1 }), 10000);
        QVERIFY(conn->is_running(1));
        // The stop is confirmed before the new recorder starts, so that recorder first meets the
        // channel already stopped.
        if (!still_running) {
            conn->stop_channel(1);
            QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(1), 10000);
        }
        RunLog log;
        log.start(path, 0, commit_ms);
        log.watch({ conn.get() });
        if (still_running) {
            QTRY_VERIFY_WITH_TIMEOUT(count(path, QStringLiteral("SELECT count(*) FROM samples")) > before + 10, 20000);
            log.stop();
            QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM runs")), 1);
            // Stopping the recorder does not end the run: the channel is still charging, so the
            // row stays open.
            QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM runs WHERE ended IS NULL")), 1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                count(path, QStringLiteral("SELECT count(*) FROM runs WHERE state = 2")), 1, 20000);
            log.stop();
            QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM runs")), 1);
            QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM samples")), before);
            // Ended at its last sample, not at the time it was found stopped.
            QCOMPARE(count(path,
                         QStringLiteral("SELECT count(*) FROM runs r WHERE ended = started + "
                                        "(SELECT max(t) FROM samples WHERE run = r.id)")),
                1);
        }
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    void retention_removesOnlyRunsOlderThanItsDays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("runlog.db3"));
        QString error;
        {
            QSqlDatabase db = open_log(path, QStringLiteral("setup"), &error);
            QVERIFY2(db.isOpen(), qPrintable(error));
            // Milliseconds, as in currentMSecsSinceEpoch: 86,400,000 per day.
            const qint64 day = 24 * 3600 * 1000LL;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // Ended 200 days ago, ended 10 days ago, began 200 days ago and ended yesterday, open since 5 days.
            const QList<QPair<qint64, qint64>> runs = { { now - 201 * day, now - 200 * day },
                { now - 11 * day, now - 10 * day }, { now - 200 * day, now - day }, { now - 5 * day, 0 } };
            QSqlQuery q(db);
            for (int i = 0; i < runs.size(); ++i) {
                // Ids run from 1 to 4 in list order; an end of 0 is written as NULL, which marks a
                // run still open.
                QVERIFY(q.exec(QStringLiteral("INSERT INTO runs (id, connection, channel, started, ended, state) "
                                              "VALUES (%1, 'c', 1, %2, %3, 1)")
                                   .arg(i + 1)
                                   .arg(runs[i].first)
                                   .arg(runs[i].second ? QString::number(runs[i].second) : QStringLiteral("NULL"))));
                QVERIFY(q.exec(QStringLiteral("INSERT INTO samples (run, t, voltage) VALUES (%1, 0, 1), (%1, 1000, 2)")
                                   .arg(i + 1)));
            }
            db = QSqlDatabase();
            close_log(QStringLiteral("setup"));
        }
        RunLog log;
        // Age counts from a run's end. At 180 days only run 1, ended 200 days ago, goes; run 3
        // began as long ago but ended yesterday, and run 4 has no end.
        log.start(path, 180, commit_ms);
        log.flush();
        log.stop();
        // The comparison is made inside SQL so that the answer is the number 1; the list itself
        // would be text, which count turns into -1.
        QCOMPARE(count(path, QStringLiteral("SELECT group_concat(id) = '2,3,4' FROM (SELECT id FROM runs ORDER BY id)")),
            1);
        QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM samples WHERE run = 1")), 0);
        // Four runs with two samples each make 8; the removed run takes its 2 along.
        QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM samples")), 6);
    }

    void unusableFile_isMovedAsideAndANewOneStarted_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sqlite");
        QByteArray garbage(8192, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char(i * 31 + 7);
        QTest::newRow("not a database") << garbage << false;
        QTest::newRow("another program's database") << QByteArray() << true;
        // The text and the zero byte form the 16-byte signature of a real SQLite file, so this
        // case gets past a look at the signature alone; the bytes after it are no valid header.
        // The zero is appended separately because construction from a literal stops at it.
        QByteArray torn("SQLite format 3");
        torn.append('\0');
        torn.append(QByteArray(4000, '\x55'));
        QTest::newRow("torn header") << torn << false;
    }

    void unusableFile_isMovedAsideAndANewOneStarted()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sqlite);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("runlog.db3"));
        if (sqlite) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE contacts (name TEXT)"));
            QSqlQuery(db).exec(QStringLiteral("INSERT INTO contacts VALUES ('keep me')"));
            // Closed before the bytes are read below, so that the copy compared later is the
            // finished file.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();

        QString error;
        QString moved;
        QSqlDatabase db = open_log(path, QStringLiteral("w"), &error, &moved);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("SELECT count(*) FROM runs")));
        db = QSqlDatabase();
        close_log(QStringLiteral("w"));

        QVERIFY(!moved.isEmpty());
        QFile aside(moved);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // Byte for byte the same: the foreign or damaged file is renamed, not altered, and its
        // data can still be recovered.
        QCOMPARE(aside.readAll(), before);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

    void soundFile_isKeptAsItIs()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("runlog.db3"));
        QString error;
        // The second pass opens the file left by the first. Two rows at the end show that it was
        // reused, not replaced.
        for (int i = 0; i < 2; ++i) {
            QString moved;
            QSqlDatabase db = open_log(path, QStringLiteral("w"), &error, &moved);
            QVERIFY(db.isOpen());
            QVERIFY(moved.isEmpty());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO runs (connection, channel, started) VALUES ('c', 1, 5)")));
            db = QSqlDatabase();
            close_log(QStringLiteral("w"));
        }
        QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM runs")), 2);
        QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("*.bad-*") }).size(), 0);
    }

    void unwritableFolder_isToldOnce_andRecordingResumesWhenItWorks()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        const QString path = folder + QStringLiteral("/runlog.db3");
        SimFixture sim(test_sim_setup(600));
        QVERIFY(sim.start());
        auto conn = engine_on(sim.connection_string());
        RunLog log;
        // Connected before start, because the very first attempt to open the file already fails.
        QSignalSpy problems(&log, &RunLog::storage_problem);
        QSignalSpy recovered(&log, &RunLog::storage_ok);
        // No folder yet: the file cannot be made.
        log.start(path, 0, commit_ms);
        log.watch({ conn.get() });
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, { 1 }), 10000);
        conn->set_channel_method(1, long_charge());
        conn->start_channel(1);
        QTRY_COMPARE(problems.count(), 1);
        // Five commit intervals pass with the folder still absent, and no second message may come.
        QTest::qWait(1000);
        QCOMPARE(problems.count(), 1);
        // Nothing is called on the recorder after this; it has to find out by itself that the file
        // can now be made.
        QVERIFY(QDir().mkpath(folder));
        QTRY_COMPARE_WITH_TIMEOUT(recovered.count(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(count(path, QStringLiteral("SELECT count(*) FROM samples")) > 5, 10000);
        log.stop();
        QCOMPARE(problems.count(), 1);
        QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM runs")), 1);
    }

    // Files may not grow past their size now (as on a full disk): told once, and written again once they may.
    void fullDisk_isToldOnce_andRecordingResumes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("runlog.db3"));
        SimFixture sim(test_sim_setup(600));
        QVERIFY(sim.start());
        auto conn = engine_on(sim.connection_string());
        RunLog log;
        QSignalSpy problems(&log, &RunLog::storage_problem);
        QSignalSpy recovered(&log, &RunLog::storage_ok);
        QSignalSpy committed(&log, &RunLog::committed);
        log.start(path, 0, commit_ms);
        log.watch({ conn.get() });
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, { 1 }), 10000);
        conn->set_channel_method(1, long_charge());
        conn->start_channel(1);
        // Makes sure that the run and its write-ahead file exist before the limit is taken from
        // that file's size.
        QTRY_VERIFY_WITH_TIMEOUT(committed.count() >= 3 && committed.last().first().toLongLong() > 5, 10000);

        ::signal(SIGXFSZ, SIG_IGN);
        rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit full = saved;
        // No file of this process can now grow past the present size of the write-ahead file. With
        // SIGXFSZ ignored, such a write fails with an error instead of ending the process. Only
        // the soft limit is lowered, so it can be raised again without privileges.
        full.rlim_cur = rlim_t(QFileInfo(path + QStringLiteral("-wal")).size());
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
        QTRY_COMPARE_WITH_TIMEOUT(problems.count(), 1, 15000);
        // The result is kept and checked after the limit is lifted, because a failing QVERIFY
        // returns from the test at once and would leave the limit on for whatever runs next.
        const bool still_one = [&] {
            QTest::qWait(1000);
            return problems.count() == 1;
        }();
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        QVERIFY(still_one);
        QVERIFY(problems.first().first().toString().startsWith(QStringLiteral("Журнал работы не записывается")));

        QTRY_COMPARE_WITH_TIMEOUT(recovered.count(), 1, 10000);
        // Counted after the recovery, so the growth awaited next can only come from samples
        // written since then.
        const qint64 after = count(path, QStringLiteral("SELECT count(*) FROM samples"));
        QTRY_VERIFY_WITH_TIMEOUT(count(path, QStringLiteral("SELECT count(*) FROM samples")) > after + 5, 10000);
        log.stop();
        QCOMPARE(count(path, QStringLiteral("SELECT count(*) FROM runs")), 1);
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }
};

int main(int argc, char **argv)
{
    // Four arguments are the program name, the switch, the connection string and the log path. Any
    // other command line goes to QtTest as usual.
    if (argc == 4 && qstrcmp(argv[1], "--child-station") == 0) {
        QCoreApplication app(argc, argv);
        return child_station(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestRunLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runlog.moc"
