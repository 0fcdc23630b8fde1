// The ready overview against the module simulator over a loopback link: tiles follow live channels, the
// indicator sums them up as they start and fail, and a tile's stop button stops its channel.
#include "devicetexts.h"
#include "duration.h"
#include "methodname.h"
#include "param_code.h"
#include "rates.h"
#include "stagekinds.h"
#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavoreadyaccum.h"
#include "tavoreadywidget.h"
#include "tavosimserver.h"
#include "tavosimthread.h"

#include <QTest>
#include <QToolButton>

using namespace tavo;

namespace {

constexpr int channel_count = 4;
constexpr int wait_ms = 10000;

class RecordingAlarm : public TavoAlarm
{
public:
    explicit RecordingAlarm(QStringList *played)
        : played(played)
    { }
    void play(const QString &resource) override { played->append(resource); }

private:
    QStringList *played;
};

// Charges for three hours at 10 A: it keeps running for the whole test.
method_full_t long_charge()
{
    method_full_t m;
    set_method_name(m.method, QStringLiteral("Заряд"));
    m.method.voltage = 24;
    m.method.current = 10;
    m.method.capacity = 40;
    m.method.id = 30;
    stage_t c;
    c.type = stage_charge;
    c.pos = 1;
    c.ch_volt_rate = rate_to_record(1.3);
    c.ch_cur_rate = rate_to_record(1.0);
    c.finish_flags = finish_by_time;
    set_stage_finish_duration(c, 3 * 3600);
    m.stages = { c };
    m.method.stages_count = 1;
    return m;
}

bool sessions_open(const TavoConnectivity &c)
{
    for (int ch = 1; ch <= channel_count; ++ch) {
        if ((c.session_value(quint16(ch)) & 0xFF) != 1 || !c.param_value(quint16(ch), param_state).isValid())
            return false;
    }
    return true;
}

} // namespace

class TestOverviewSim : public QObject
{
    Q_OBJECT

private slots:
    void board_followsSimulatedChannels_asTheyRunFailAndStop()
    {
        sim_config config;
        config.tcp_port = 0;
        config.tick_ms = 20;
        config.channels = sim_config::default_channels();
        TavoSimThread sim(config);
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));

        auto conn = std::make_unique<TavoConnectivity>();
        conn->set_name(QStringLiteral("Симулятор"));
        conn->set_poll_period(200);
        for (int ch = 1; ch <= channel_count; ++ch)
            conn->add_channel(quint16(ch), 1);
        conn->set_connection_string(QStringLiteral("tcp=127.0.0.1:%1").arg(sim.tcp_port()));

        QToolButton button;
        TavoReadyWidget board;
        QStringList played;
        board.accum()->set_alarm(std::make_unique<RecordingAlarm>(&played));
        board.accum()->set_indicator(&button);
        board.update_ready();
        QCOMPARE(board.tiles().size(), channel_count);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn), wait_ms);
        QCOMPARE(button.property("error-state").toString(), QStringLiteral("blue"));

        const QList<TavoChannelMimimal *> tiles = board.tiles();
        // The tiles asked for the measured values when the sessions opened.
        QTRY_VERIFY_WITH_TIMEOUT(tiles.at(0)->form().volt->value() > 1.0, wait_ms);
        // A refreshed board names the session in the tool tips.
        board.update_ready();
        QVERIFY2(tiles.at(0)->toolTip().startsWith(QStringLiteral("Симулятор : 1 [ ID ")),
            qPrintable(tiles.at(0)->toolTip()));

        for (int ch = 1; ch <= channel_count; ++ch)
            conn->set_channel_method(quint16(ch), long_charge());
        tiles.at(0)->start();
        QTRY_COMPARE_WITH_TIMEOUT(button.property("error-state").toString(), QStringLiteral("yellow"), wait_ms);
        QVERIFY(tiles.at(0)->form().btStop->isEnabled());
        for (int k = 1; k < channel_count; ++k)
            tiles.at(k)->start();
        QTRY_COMPARE_WITH_TIMEOUT(button.property("error-state").toString(), QStringLiteral("green"), wait_ms);
        QVERIFY(played.isEmpty());

        sim.call([](TavoSimServer &s) { s.module().channel(3)->raise_error(3); });
        QTRY_COMPARE_WITH_TIMEOUT(board.accum()->error_count(), 1, wait_ms);
        QCOMPARE(played.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(button.property("error-state").toString() == QLatin1String("red"), wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(button.property("error-state").toString() == QLatin1String("yellow"), wait_ms);
        QCOMPARE(tiles.at(2)->toolTip(), error_text(3));

        QTest::mouseClick(tiles.at(0)->form().btStop, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_stopped(1), wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!tiles.at(0)->form().btStop->isEnabled(), wait_ms);
        QVERIFY(conn->is_running(2));
        QCOMPARE(played.size(), 1);

        board.update_ready();
        conn->stop();
    }
};

int run_overview_sim_tests(int argc, char **argv)
{
    TestOverviewSim tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_overview_sim.moc"
