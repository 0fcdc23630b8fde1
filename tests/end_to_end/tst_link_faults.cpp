// The station's engine against the simulator over a link that loses, damages and delays frames: the link stays
// up and every channel stays fresh while some answers are missing, a module gone silent is still closed and
// reopened by the watchdog, and answers that come too late are still taken in.
#include "linkwatch.h"
#include "param_code.h"
#include "simfixture.h"
#include "tavoconnectivity.h"
#include "tavosimchannel.h"
#include "tavosimserver.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace tavo;
using namespace sim_testing;

namespace {

const std::vector<quint8> poll_set { param_state, param_current, param_voltage, param_capacity, param_error };

// Four chargers on a link with the given faults, polled every poll_ms.
std::unique_ptr<TavoConnectivity> engine_for(const SimFixture &sim, int poll_ms, int send_interval)
{
    auto conn = make_engine(sim, poll_ms);
    conn->set_send_interval(send_interval);
    for (const quint16 ch : sim.channels())
        conn->add_poll_codes(ch, poll_set);
    return conn;
}

} // namespace

class TestLinkFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { register_param_types(); }

    void lossyLink_staysUp_everyChannelStaysFresh_data()
    {
        QTest::addColumn<double>("drop");
        QTest::addColumn<double>("corrupt");
        QTest::addColumn<bool>("on_requests");
        QTest::addColumn<qint64>("longest_gap"); // ms; 0: not checked
        QTest::addColumn<int>("polls"); // per channel
        QTest::addColumn<int>("reply_timeout"); // ms
        const int usual = TavoConnectivity::default_reply_timeout;
        QTest::newRow("5 % of replies lost") << 0.05 << 0.0 << false << qint64(3000) << 100 << usual;
        QTest::newRow("5 % of replies damaged") << 0.0 << 0.05 << false << qint64(3000) << 100 << usual;
        QTest::newRow("5 % of frames lost both ways") << 0.05 << 0.0 << true << qint64(3000) << 100 << usual;
        // Each lost answer holds the line for the reply timeout, so polls come slower here. Six answers lost in a
        // row hold it for the whole watchdog time at the usual timeout, which at this loss happens in a minute or
        // two; a module that answers at once is given a timeout to match, as its engineer would set it.
        QTest::newRow("30 % of replies lost") << 0.30 << 0.0 << false << qint64(0) << 25 << 150;
    }
    // Four channels polled every 100 ms at a 20 ms pace.
    void lossyLink_staysUp_everyChannelStaysFresh()
    {
        QFETCH(double, drop);
        QFETCH(double, corrupt);
        QFETCH(bool, on_requests);
        QFETCH(qint64, longest_gap);
        QFETCH(int, polls);
        QFETCH(int, reply_timeout);
        sim_config config = sim_setup();
        config.link_faults.drop = drop;
        config.link_faults.corrupt = corrupt;
        config.link_faults.on_requests = on_requests;
        config.seed = 11;
        SimFixture sim(config);
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = engine_for(sim, 100, 20);
        conn->set_reply_timeout(reply_timeout);
        LinkWatch watch(*conn);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 15000);
        const qint64 started = watch.now();
        QTRY_VERIFY_WITH_TIMEOUT(watch.fewest_reads(sim.channels()) >= polls, 120000);

        QVERIFY2(watch.link_downs().isEmpty(), "the link was closed");
        const link_counters counters = conn->counters();
        QCOMPARE(counters.reconnects, quint64(0));
        if (drop > 0)
            QVERIFY(counters.replies_timed_out > 0);
        if (corrupt > 0)
            QVERIFY(counters.checksum_errors > 0);
        if (longest_gap > 0) {
            const qint64 gap = watch.longest_gap(sim.channels(), started, watch.now(), true);
            QVERIFY2(gap <= longest_gap, qPrintable(QStringLiteral("%1 ms without values").arg(gap)));
        }
        QVERIFY(watch.now() - started < 120000);
    }

    // Lost answers do not keep a dead link alive: silence is still noticed after three watchdog ticks, and the
    // link is opened again three ticks later.
    void silentModule_isClosedByTheWatchdog_andReopened()
    {
        constexpr double silent_after = 2.0;
        sim_config config = sim_setup();
        config.link_faults.silent_after = silent_after;
        SimFixture sim(config);
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = engine_for(sim, 200, TavoConnectivity::default_send_interval);
        LinkWatch watch(*conn);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!watch.link_downs().isEmpty(), 10000);
        const qint64 silence = qint64(silent_after * 1000) - 200; // the simulator started a little earlier
        const qint64 closed_after = watch.link_downs().first() - silence;
        QVERIFY2(closed_after <= 4500, qPrintable(QString::number(closed_after)));
        QTRY_VERIFY_WITH_TIMEOUT(watch.link_ups().size() >= 2, 6000);
        const qint64 reopened_after = watch.link_ups().at(1) - watch.link_downs().first();
        QVERIFY2(reopened_after >= 2500 && reopened_after <= 4500, qPrintable(QString::number(reopened_after)));
    }

    // Every answer comes after the reply timeout has passed: the queue moves on without them, yet each is taken
    // in when it comes, into its own channel, and the link stays up.
    void lateAnswers_areTakenIntoTheirOwnChannels()
    {
        sim_config config = sim_setup();
        config.link_faults.delay = 1.0;
        config.link_faults.delay_ms = 400;
        config.link_faults.on_requests = false;
        SimFixture sim(config);
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = engine_for(sim, 500, TavoConnectivity::default_send_interval);
        conn->set_reply_timeout(150);
        LinkWatch watch(*conn);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(watch.fewest_reads(sim.channels()) >= 10, 30000);
        QVERIFY(watch.link_downs().isEmpty());
        QVERIFY(conn->counters().replies_timed_out > 0);
        for (const quint16 ch : sim.channels()) {
            double module_voltage = 0;
            sim.call([&](TavoSimServer &s) { module_voltage = s.module().channel(ch)->measured_voltage(); });
            const double seen = conn->param_value(ch, param_voltage).toDouble();
            QVERIFY2(qAbs(seen - module_voltage) < 0.5,
                qPrintable(QStringLiteral("channel %1: %2 V seen, %3 V in the module").arg(ch).arg(seen).arg(
                    module_voltage)));
        }
    }
};

QTEST_GUILESS_MAIN(TestLinkFaults)

#include "tst_link_faults.moc"
