// The outbox file: records kept as the channel gave them, order, reports set aside, a station killed while it
// writes, and the status text.
#include "reportoutbox.h"
#include "reportoutboxdrain.h"
#include "reportrecords.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace report_testing;

// Runs the outbox through packing, keeping, ordering, setting aside and a hard kill; tests that
// store reports each use an outbox file in a temporary folder. sample() builds the same content
// for a given number every time, so a test keeps sample(n) and later compares what it reads with a
// fresh sample(n). The kill test starts this same executable again, and main() turns that process
// into a writer when an environment variable names the outbox file. The metatypes declared here
// let the packing test carry results and series in its data columns.
Q_DECLARE_METATYPE(tavo::result_records_t)
Q_DECLARE_METATYPE(tavo::result_series_list_t)

namespace {
// Carries the outbox path from the kill test to its child; main() goes by its presence alone.
const char *const child_variable = "CELVANE_OUTBOX_CHILD";

// Everything set here follows from n, which lets parent and child agree on a report without
// exchanging it. For n = 3 the battery is 103, the method was stopped early because 3 is odd, and
// the time is 10:00:03.702. The id and uid are not set here.
outbox_report sample(int n)
{
    outbox_report r;
    r.user_id = 3;
    r.battery_id = 100 + n;
    r.serial = QStringLiteral("АКБ-%1").arg(n);
    r.method = QStringLiteral("Заряд %1").arg(n);
    r.stopped_early = n % 2 == 1;
    // The odd milliseconds make a loss of sub-second precision show up in the comparison. The
    // product is taken in 64 bits because the child counts n without a limit.
    r.made = QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addMSecs(qint64(n) * 1234);
    // The 2000 + n differs per report, so results stored under the wrong report do not compare
    // equal.
    r.results = records({ { 1, 0, 10000, 1000, 24000, 28000, 2000 + n, 0, 10, 0 },
        { 2, 1, -5000, -5000, 28000, 20000, -1500, 1, 0, 0 } });
    r.series = { series(1, 12), series(2, 12) };
    return r;
}

// The station's side of the kill test: keeps reports until it is killed, saying after each that it is kept.
int run_child(const QString &path)
{
    // The loop has no normal end: the process is killed, or leaves with 2 if the outbox did not
    // open and 3 if a report was not kept.
    ReportOutbox box(path);
    if (!box.is_open())
        return 2;
    for (int n = 0;; ++n) {
        outbox_report r = sample(n);
        if (!box.keep(r))
            return 3;
        // Printed only after keep() has returned true, so the number told never runs ahead of the
        // reports kept. The flush matters because output to a pipe is buffered: without it the
        // parent would wait for lines that a kill then discards.
        std::printf("kept %d\n", n + 1);
        std::fflush(stdout);
    }
}
} // namespace

class ReportOutboxTest : public QObject
{
    Q_OBJECT

private slots:
    void packing_keepsWhatTheChannelGave_data()
    {
        QTest::addColumn<tavo::result_records_t>("results");
        QTest::addColumn<tavo::result_series_list_t>("list");
        QTest::newRow("nothing") << tavo::result_records_t() << tavo::result_series_list_t();
        QTest::newRow("negative values and a series without values")
            << records({ { 7, 1, -12000, -1, -5, 30000, -2147483647, -1, 59, -3 } })
            << tavo::result_series_list_t { series(7, 0), series(8, 3, -32000, -32000) };
        // A second series follows the long one, so the comparison also covers where the 255 values
        // end.
        QTest::newRow("the widest series") << records({ { 1, 0, 1, 2, 3, 4, 5, 6, 7, 8 } })
                                           << tavo::result_series_list_t { series(1, 255), series(2, 1) };
    }
    void packing_keepsWhatTheChannelGave()
    {
        QFETCH(tavo::result_records_t, results);
        QFETCH(tavo::result_series_list_t, list);
        tavo::result_records_t results_back;
        tavo::result_series_list_t series_back;
        QVERIFY(unpack_results(pack_results(results), results_back));
        QVERIFY(unpack_series(pack_series(list), series_back));
        QCOMPARE(results_back, results);
        QCOMPARE(series_back, list);
    }

    // Each row packs good data and drops bytes from its end. The last row drops five, enough to
    // pass the second series' single value and reach its head. The bool column picks the unpacker,
    // as both take plain bytes.
    void unpacking_refusesCutBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("records");
        QTest::newRow("records cut") << pack_results(records({ { 1, 0, 1, 2, 3, 4, 5, 6, 7, 8 } })).chopped(1) << true;
        QTest::newRow("series cut in its values") << pack_series({ series(1, 4) }).chopped(2) << false;
        QTest::newRow("series cut in its head") << pack_series({ series(1, 4), series(2, 1) }).chopped(5) << false;
    }
    void unpacking_refusesCutBytes()
    {
        QFETCH(QByteArray, bytes);
        // From here on the fetched bool hides the helper function records() within this body.
        QFETCH(bool, records);
        tavo::result_records_t results;
        tavo::result_series_list_t list;
        QVERIFY(!(records ? unpack_results(bytes, results) : unpack_series(bytes, list)));
    }

    void keep_givesBackEveryReportOldestFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.db3"));
        {
            ReportOutbox box(path);
            QVERIFY(box.is_open());
            QCOMPARE(box.waiting(), 0);
            // An empty outbox has no oldest report, so the result has to be tested before it is
            // dereferenced.
            QVERIFY(!box.oldest());
            for (int n = 0; n < 4; ++n) {
                outbox_report r = sample(n);
                QVERIFY(box.keep(r));
                QVERIFY(r.id > 0);
                QVERIFY(!r.uid.isEmpty());
            }
        }
        // Read back through another connection, as the next start of the station would.
        ReportOutbox box(path);
        QCOMPARE(box.waiting(), 4);
        const std::vector<outbox_report> kept = box.all();
        QCOMPARE(int(kept.size()), 4);
        QSet<QString> uids;
        // Comparing by position checks the order too: kept[0] must be sample(0), the first one
        // stored.
        for (int n = 0; n < 4; ++n) {
            const outbox_report want = sample(n);
            const outbox_report &got = kept[std::size_t(n)];
            QCOMPARE(got.battery_id, want.battery_id);
            QCOMPARE(got.user_id, want.user_id);
            QCOMPARE(got.serial, want.serial);
            QCOMPARE(got.method, want.method);
            QCOMPARE(got.stopped_early, want.stopped_early);
            QCOMPARE(got.made, want.made);
            QCOMPARE(got.results, want.results);
            QCOMPARE(got.series, want.series);
            uids.insert(got.uid);
        }
        QCOMPARE(uids.size(), 4);

        // With battery 100 removed, 101 becomes the oldest and three of the four still wait.
        QVERIFY(box.remove(kept[0].id));
        QCOMPARE(box.oldest()->battery_id, kept[1].battery_id);
        QCOMPARE(box.waiting(), 3);
    }

    // The series never arrived (or the channel has no sensors): the report is kept with none.
    void keep_takesAReportWithoutSeriesOrStages()
    {
        QTemporaryDir dir;
        ReportOutbox box(dir.filePath(QStringLiteral("outbox.db3")));
        outbox_report no_series = sample(1);
        no_series.series.clear();
        outbox_report nothing = sample(2);
        nothing.series.clear();
        nothing.results.clear();
        QVERIFY(box.keep(no_series));
        QVERIFY(box.keep(nothing));
        const std::vector<outbox_report> kept = box.all();
        QCOMPARE(int(kept.size()), 2);
        QCOMPARE(kept[0].results, no_series.results);
        QVERIFY(kept[0].series.empty());
        QVERIFY(kept[1].results.empty());
    }

    void keep_refusesASecondReportWithTheSameUid()
    {
        QTemporaryDir dir;
        ReportOutbox box(dir.filePath(QStringLiteral("outbox.db3")));
        outbox_report first = sample(1);
        QVERIFY(box.keep(first));
        outbox_report again = sample(2);
        // keep() has to store a uid it is given; replacing it with a new one would let this report
        // in.
        again.uid = first.uid;
        // Must come before the keep() that logs the warning. It also fails the test if no such
        // warning arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outbox:.*UNIQUE")));
        QVERIFY(!box.keep(again));
        QCOMPARE(box.waiting(), 1);
    }

    // A report the server refuses no longer holds up the ones behind it, and is offered again at the next start.
    void setAside_letsTheOthersPassAndComesBackLater()
    {
        QTemporaryDir dir;
        ReportOutbox box(dir.filePath(QStringLiteral("outbox.db3")));
        for (int n = 0; n < 3; ++n) {
            outbox_report r = sample(n);
            QVERIFY(box.keep(r));
        }
        const qint64 refused = box.oldest()->id;
        QVERIFY(box.set_aside(refused, QStringLiteral("no such battery")));
        QCOMPARE(box.waiting(), 2);
        QCOMPARE(box.set_aside_count(), 1);
        QVERIFY(box.oldest()->id != refused);
        QVERIFY(box.offer_set_aside_again());
        // The refused report returns to its old place at the front, not behind the two that passed
        // it.
        QCOMPARE(box.oldest()->id, refused);
        QCOMPARE(box.waiting(), 3);
    }

    // The drain counts what waits at start and after each report kept, for the status bar.
    void drain_countsWhatWaits()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.db3"));
        {
            ReportOutbox box(path);
            for (int n = 0; n < 2; ++n) {
                outbox_report r = sample(n);
                QVERIFY(box.keep(r));
            }
        }
        ReportOutboxDrain drain(path);
        QCOMPARE(ReportOutboxDrain::instance(), &drain);
        // Both spies are connected before start(), since the count it announces is one of the two
        // signals expected below: 2 from start(), then 3 from keep().
        QSignalSpy counts(&drain, &ReportOutboxDrain::waiting_changed);
        QSignalSpy passes(&drain, &ReportOutboxDrain::pass_finished);
        drain.start();
        QCOMPARE(drain.waiting(), 2);
        outbox_report r = sample(5);
        QVERIFY(drain.keep(r));
        QCOMPARE(drain.waiting(), 3);
        QCOMPARE(counts.size(), 2);
        QCOMPARE(counts.at(1).at(0).toInt(), 3);
        // A station on local files sends nothing: what waits is for a server.
        QVERIFY(passes.wait());
        QCOMPARE(drain.waiting(), 3);
    }

    // A station killed while it writes the outbox loses nothing it said was kept, and leaves no half report.
    void killedStation_keepsItsOutbox()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.db3"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(child_variable), path);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        int told = 0;
        QByteArray out;
        // The lambda runs anew at each poll and adds only the output that has arrived since, until
        // twenty reports are told.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                out += child.readAllStandardOutput();
                return out.count("kept") >= 20;
            }(),
            60000);
        child.kill(); // SIGKILL: no chance to close anything
        QVERIFY(child.waitForFinished());
        // Collects lines written between the last poll and the kill, so that told is the child's
        // final word.
        out += child.readAllStandardOutput();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        // Skips the five characters of "kept ", so "kept 27" gives 27. Text that is no number
        // gives 0, which the next check catches.
        told = lines.last().mid(5).toInt();
        QVERIFY(told >= 20);

        ReportOutbox box(path);
        QVERIFY(box.is_open());
        const std::vector<outbox_report> kept = box.all();
        // One more than told is allowed, as the kill may fall after a report is stored but before
        // its line is printed.
        QVERIFY2(int(kept.size()) >= told, qPrintable(QStringLiteral("%1 of %2").arg(kept.size()).arg(told)));
        // The extra report is compared as well, which is how a half-written last one would be
        // noticed.
        for (std::size_t n = 0; n < kept.size(); ++n) {
            const outbox_report want = sample(int(n));
            QCOMPARE(kept[n].battery_id, want.battery_id);
            QCOMPARE(kept[n].results, want.results);
            QCOMPARE(kept[n].series, want.series);
        }
    }
};

int main(int argc, char **argv)
{
    // Tested before the test object exists: a child that went on to run the tests would start a
    // child of its own.
    if (qEnvironmentVariableIsSet(child_variable)) {
        QCoreApplication app(argc, argv);
        return run_child(qEnvironmentVariable(child_variable));
    }
    QCoreApplication app(argc, argv);
    ReportOutboxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportoutbox.moc"
