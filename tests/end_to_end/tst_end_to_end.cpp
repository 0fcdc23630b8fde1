// The station's engine against the simulator over real loopback links: sessions and the info set, a two-stage
// method run in accelerated time, pause, resume and stop, results and series read back, methods in the module's
// memory, a link dropped by the module and restored by the watchdog, and the same over a serial pseudo-terminal.
#include "methodname.h"
#include "param_code.h"
#include "rates.h"
#include "simfixture.h"
#include "stagekinds.h"
#include "tavoconnectivity.h"
#include "tavosimserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tavo;
using namespace sim_testing;

namespace {

double value_of(TavoConnectivity &c, quint16 channel, int code)
{
    return c.param_value(channel, code).toDouble();
}

// A 40 A·h nickel-cadmium battery on channel 1: charge at 20 A up to 28 V, then discharge at 20 A down to 24 V;
// each stage also stops after three hours.
method_full_t charge_then_discharge()
{
    // Voltages are given as shares of 24 V. The 30 here lies above the 28 that ends the charge,
    // and the 20 of the discharge below its 24, so each stage can reach its finishing voltage.
    stage_t c = timed_charge(30.0 / 24.0, 1.0, 3 * 3600);
    // Added to the flags already set, so the time limit stays in force and whichever condition
    // comes first ends the stage.
    c.finish_flags |= finish_by_voltage;
    c.finish_voltage_rate = rate_to_record(28.0 / 24.0);
    stage_t d = timed_discharge(20.0 / 24.0, 1.0, 3 * 3600);
    d.finish_flags |= finish_by_voltage;
    d.finish_voltage_rate = rate_to_record(24.0 / 24.0);
    return battery_method(QStringLiteral("Заряд-разряд"), 12, 20, { c, d });
}

// Timed stages at constant current: +10 A for 30 min, then -8 A for 15 min, so the capacities are known.
method_full_t timed_method(const QString &name = QStringLiteral("Timed"), quint16 id = 20)
{
    // The second argument is a share of the 10 A given below: 0.8 makes 8 A. Over 900 s that is
    // 2000 mA·h, and the charge at 10 A over 1800 s is 5000.
    stage_t d = timed_discharge(0.8, 0.8, 900);
    d.stage_flags = stage_capacity_measure;
    return battery_method(name, id, 10, { timed_charge(1.3, 1.0, 1800), d });
}

// A connection with every channel of the simulator, polled five times a second, reading the values the views
// show.
std::unique_ptr<TavoConnectivity> connect_to(const SimFixture &sim)
{
    // The simulator has to outlive the engine. The tests declare it first, so it is destroyed
    // last.
    auto c = make_engine(sim);
    std::vector<quint8> codes;
    for (quint8 code = 1; code <= 21; ++code)
        codes.push_back(code);
    // Lies outside the run of codes above, so it is added by itself.
    codes.push_back(param_temperature_main);
    for (const quint16 ch : sim.channels())
        c->add_poll_codes(ch, codes);
    c->start();
    return c;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { register_param_types(); }

    void sessionsOpen_andTheInfoSetArrives()
    {
        SimFixture sim(test_sim_setup(1));
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = connect_to(sim);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);
        for (const quint16 ch : sim.channels()) {
            // Only this value is waited for. The other info codes are then checked without
            // waiting, so the set has to arrive together.
            QTRY_VERIFY(conn->param_value(ch, param_max_voltage).isValid());
            for (quint8 code : info_param_codes)
                QVERIFY(conn->param_value(ch, code).isValid());
            QVERIFY(value_of(*conn, ch, param_max_current) > 0);
            // The voltage changes and comes with the polls, not with the info set, hence a wait of
            // its own.
            QTRY_VERIFY(value_of(*conn, ch, param_voltage) > 20.0);
        }
    }

    void twoStageMethod_runsThroughBothStagesInAcceleratedTime()
    {
        SimFixture sim(test_sim_setup(1200));
        QVERIFY(sim.start());
        auto conn = connect_to(sim);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);
        conn->set_channel_method(1, charge_then_discharge());
        conn->start_channel(1);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(1), 10000);
        // Once capacity has built up the charge is really flowing, so the stage and the current
        // can be checked without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(value_of(*conn, 1, param_capacity) > 0.5, 10000);
        QCOMPARE(conn->param_value(1, param_stage_number).toUInt(), 1u);
        QVERIFY(value_of(*conn, 1, param_current) > 19.0);
        QTRY_COMPARE_WITH_TIMEOUT(conn->param_value(1, param_stage_number).toUInt(), 2u, 30000);
        // Charging current is positive and discharging current negative. The limit of 19 leaves a
        // margin under the 20 A of the method.
        QTRY_VERIFY(value_of(*conn, 1, param_current) < -19.0);
        // The run time has to go on counting in the second stage too.
        const QString mid_time = conn->param_value(1, param_work_time).toString();
        QTRY_VERIFY_WITH_TIMEOUT(conn->param_value(1, param_work_time).toString() != mid_time, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(1), 60000);
        // The mode tells how a run ended: 1 here after the last stage, 5 after stop_channel() in
        // the next test.
        QTRY_COMPARE(conn->param_value(1, param_mode).toUInt(), 1u);

        // Each stage ended by its voltage condition, well within its time limit.
        QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_records(1).size()), 2, 10000);
        const result_records_t r = conn->result_records(1);
        QVERIFY(qAbs(r[0].voltage_end() / 1000.0 - 28.0) < 0.1);
        QVERIFY(qAbs(r[1].voltage_end() / 1000.0 - 24.0) < 0.1);
        QVERIFY(r[0].hours() < 3 && r[1].hours() < 3);
        QVERIFY(r[0].capacity() > 0 && r[1].capacity() < 0);
        result_records_t module_records;
        // What the engine read over the link has to equal the module's own records, field for
        // field.
        sim.call([&](TavoSimServer &s) { module_records = s.module().channel(1)->results(); });
        QCOMPARE(r, module_records);
    }

    void pause_resume_stop_andResultsMatchTheBattery()
    {
        SimFixture sim(test_sim_setup(300));
        QVERIFY(sim.start());
        auto conn = connect_to(sim);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);
        conn->set_channel_method(2, timed_method());
        conn->start_channel(2);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(2), 10000);

        conn->pause_channel(2);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_paused(2), 10000);
        QTRY_COMPARE(conn->param_value(2, param_mode).toUInt(), 4u);
        // The run time the module froze at, once a poll after the pause has brought it.
        double clock = 0;
        qint64 frozen = 0;
        // Both values are taken in one call, so they belong to the same moment of the module's
        // time.
        sim.call([&](TavoSimServer &s) {
            clock = s.module().clock();
            frozen = qint64(s.module().channel(2)->run()->work_seconds());
        });
        // Builds the text in the form the engine reports: 754 seconds give 00:12:34.
        const QString paused_at = QString::asprintf(
            "%02u:%02u:%02u", unsigned(frozen / 3600), unsigned(frozen % 3600 / 60), unsigned(frozen % 60));
        QTRY_COMPARE_WITH_TIMEOUT(conn->param_value(2, param_work_time).toString(), paused_at, 10000);
        double later = clock;
        // The lambda asks for the clock anew at each retry. More than 120 seconds of module time
        // must pass, so a run time that still counted would be plainly off.
        QTRY_VERIFY([&] {
            sim.call([&](TavoSimServer &s) { later = s.module().clock(); });
            return later > clock + 120;
        }());
        QCOMPARE(conn->param_value(2, param_work_time).toString(), paused_at);

        // The same call that starts a channel resumes a paused one. The full charge of exactly
        // 5000 checked below shows that the pause neither lost nor added anything.
        conn->start_channel(2);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(2), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(conn->param_value(2, param_stage_number).toUInt(), 2u, 30000);
        conn->stop_channel(2);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(2), 10000);
        QTRY_COMPARE(conn->param_value(2, param_mode).toUInt(), 5u);

        // The full charge and the part of the discharge done before the stop.
        QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_records(2).size()), 2, 10000);
        const result_records_t r = conn->result_records(2);
        // 10 A for 1800 s is 5 A·h, recorded in mA·h.
        QCOMPARE(r[0].capacity(), 5000);
        QCOMPARE(int(r[1].flags()), 1);
        const int discharge_seconds = r[1].hours() * 3600 + r[1].minutes() * 60 + r[1].seconds();
        QVERIFY(discharge_seconds > 0 && discharge_seconds < 900);
        // The discharge is recorded as negative, so adding the expected amount should give about
        // zero: 450 s would be -1000 + 8000 * 450 / 3600 = 0. The tolerance covers the rounding to
        // whole seconds, each worth about 2.2 mA·h.
        QVERIFY(qAbs(r[1].capacity() + 8000 * discharge_seconds / 3600) <= 3);

        // Series are asked for by an index from 1, and the next only after the previous has
        // arrived, so the count grows by one each time.
        for (int index = 1; index <= 2; ++index) {
            conn->write_param(2, param_result_series, QByteArray(1, char(index)));
            QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_series(2).size()), index, 10000);
        }
        QCOMPARE(int(conn->result_series(2)[0].values.size()), 12);
    }

    void methodsUploadedToMemory_readBackOneByOne()
    {
        SimFixture sim(test_sim_setup(1));
        QVERIFY(sim.start());
        auto conn = connect_to(sim);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);
        const QStringList names { QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий") };
        // Goes out ahead of the methods. The reading below then expects the first uploaded method
        // at index 0.
        conn->write_param(3, param_mode, QByteArray(1, 7));
        for (int i = 0; i < names.size(); ++i)
            conn->write_method(3, timed_method(names[i], quint16(30 + i)));
        for (int i = 0; i < names.size(); ++i) {
            // The names differ, so waiting for the name cannot be satisfied by the method read in
            // the previous round.
            conn->request_eprom_method(3, quint8(i));
            QTRY_COMPARE_WITH_TIMEOUT(method_name(conn->channel_method(3, true).method), names[i], 10000);
            const quint16 id = conn->channel_method(3, true).method.id; // packed field: compared by value
            QCOMPARE(id, quint16(30 + i));
            QCOMPARE(int(conn->channel_method(3, true).stages.size()), 2);
        }
    }

    void linkDroppedByTheModule_comesBackAndSessionsReopen()
    {
        SimFixture sim(test_sim_setup(1));
        QVERIFY(sim.start());
        auto conn = connect_to(sim);
        QSignalSpy links(conn.get(), &TavoConnectivity::sig_connect);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);
        // Kept to tell the new session from the old one: right after the drop the engine may still
        // count the old sessions as open, so open sessions alone would prove nothing.
        const quint32 before = conn->session_value(1);
        sim.call([](TavoSimServer &s) { s.drop_connections(); });
        // The first connection and the one made after the drop.
        QTRY_VERIFY_WITH_TIMEOUT(links.count() >= 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()) && conn->session_value(1) != before, 15000);
        QTRY_VERIFY(value_of(*conn, 1, param_voltage) > 20.0);
    }

    void serialLink_overAPseudoTerminal()
    {
        // Declared before the simulator, so the directory holding the link is removed only after
        // the simulator is gone.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        sim_config config = test_sim_setup(600);
        config.tcp_port = -1;
        config.pty_link = dir.filePath(QStringLiteral("tavo-serial"));
        SimFixture sim(config);
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = connect_to(sim);
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), 10000);
        conn->set_channel_method(4, timed_method());
        conn->start_channel(4);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(4), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(conn->param_value(4, param_stage_number).toUInt(), 2u, 30000);
        // Nothing stops the channel here: the discharge has to end by its own 900 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(4), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(int(conn->result_records(4).size()), 2, 10000);
    }
};

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
