// The ready overview against the module simulator over a loopback link: tiles follow live channels, the
// indicator sums them up as they start and fail, and a tile's stop button stops its channel.
#include "devicetexts.h"
#include "recordingalarm.h"
#include "simfixture.h"
#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavoreadyaccum.h"
#include "tavoreadywidget.h"
#include "tavosimserver.h"

#include <QTest>
#include <QToolButton>

using namespace tavo;
using namespace overview_testing;
using namespace sim_testing;

namespace {

constexpr int wait_ms = 10000;

} // namespace

class TestOverviewSim : public QObject
{
    Q_OBJECT

private slots:
    void board_followsSimulatedChannels_asTheyRunFailAndStop()
    {
        SimFixture sim(test_sim_setup());
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        const int channel_count = sim.channels().size();

        auto conn = make_engine(sim);
        conn->set_name(QStringLiteral("Симулятор"));

        QToolButton button;
        TavoReadyWidget board;
        QStringList played;
        board.accum()->set_alarm(std::make_unique<RecordingAlarm>(&played));
        board.accum()->set_indicator(&button);
        board.update_ready();
        QCOMPARE(board.tiles().size(), channel_count);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, sim.channels()), wait_ms);
        QCOMPARE(button.property("error-state").toString(), QStringLiteral("blue"));

        const QList<TavoChannelMimimal *> tiles = board.tiles();
        // The tiles asked for the measured values when the sessions opened.
        QTRY_VERIFY_WITH_TIMEOUT(tiles.at(0)->form().volt->value() > 1.0, wait_ms);
        // The tiles name the session in their tool tips once it opens.
        QVERIFY2(tiles.at(0)->toolTip().startsWith(QStringLiteral("Симулятор : 1 [ ID ")),
            qPrintable(tiles.at(0)->toolTip()));

        for (const quint16 ch : sim.channels())
            conn->set_channel_method(ch, long_charge(3 * 3600));
        tiles.at(0)->start();
        QTRY_COMPARE_WITH_TIMEOUT(button.property("error-state").toString(), QStringLiteral("yellow"), wait_ms);
        // Tiles take changes through their board's coalescing feed, so they may follow the indicator a little later.
        QTRY_VERIFY_WITH_TIMEOUT(tiles.at(0)->form().btStop->isEnabled(), wait_ms);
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
