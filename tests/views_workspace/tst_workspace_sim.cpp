// The workspace bound to channels of the module simulator over a loopback link: every part follows the chosen
// channel on its own, the cell tab is offered for charger channels only, and a click on the compact board is
// passed on without rebinding anything.
#include "simfixture.h"
#include "tavocellview.h"
#include "tavochannel.h"
#include "tavoconnectivity.h"
#include "tavologerchartui.h"
#include "tavomaindisplay.h"
#include "tavomethodbase.h"
#include "tavoreadyslavewidget.h"
#include "tavowidget.h"
#include "ui_tavowidget.h"

#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>

using namespace tavo;
using namespace sim_testing;

namespace {

constexpr quint16 charger = 1;
constexpr quint16 source_channel = 2;
constexpr quint16 second_charger = 3;
// This is an upper limit for polling, so a condition that holds early ends its wait early.
constexpr int wait_ms = 10000;
// Position of tabCell within tabWidget; the chart sits at 0.
constexpr int cell_tab = 1;

// Two chargers around a source channel, each on a 12 V battery.
sim_config simulator_setup()
{
    return test_sim_setup(
        1, { lead_acid_12v(charger), lead_acid_12v(source_channel, 0), lead_acid_12v(second_charger) });
}

// These are the parts that bind() must reach. A part missing here would escape both the binding
// and the unbinding checks.
QList<TavoBaseWidget *> parts(const TavoWidget &w)
{
    const Ui::TavoWidget &f = w.form();
    return { f.tavo_display, f.tavo_method, f.tabChart, f.tabCell, f.tavo_ready };
}

// Looks a tile up by channel number and returns null when no tile carries it.
TavoChannel *tile_of(const TavoWidget &w, quint16 channel)
{
    const QList<TavoChannel *> tiles = w.form().tavo_ready->tiles();
    for (TavoChannel *tile : tiles) {
        if (tile->channel() == channel)
            return tile;
    }
    return nullptr;
}

} // namespace

class TestWorkspaceSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimFixture> sim;
    // Members are destroyed in reverse order, so the workspace goes before the connection, and the
    // connection before the simulator it talks to.
    std::unique_ptr<TavoConnectivity> conn;
    // Rebuilt for each test function, while the simulator and the connection are shared by the
    // whole class. A test that changes channel settings therefore has to think of the tests after
    // it.
    std::unique_ptr<TavoWidget> workspace;

    // Names of the parts not bound to (conn, channel).
    QString unbound_parts(quint16 channel) const
    {
        // An empty result means success; otherwise the joined names go straight into the failure
        // message.
        QStringList names;
        for (TavoBaseWidget *part : parts(*workspace)) {
            if (part->source() != conn.get() || part->channel() != channel)
                names.append(part->objectName());
        }
        return names.join(QStringLiteral(", "));
    }

private slots:
    void initTestCase()
    {
        // The signal spy stores arguments as QVariant, and the pointer type must be known to the
        // meta-type system to be read back from there.
        qRegisterMetaType<TavoConnectivity *>();
        sim = std::make_unique<SimFixture>(simulator_setup());
        QVERIFY2(sim->start(), qPrintable(sim->error_string()));
        conn = make_engine(*sim);
        conn->set_name(QStringLiteral("Симулятор"));
        conn->start();
        // The link comes up asynchronously. This macro keeps the event loop running while it
        // polls, which a plain check would not do.
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_connected(), wait_ms);
    }
    void cleanupTestCase()
    {
        // The client side is stopped and released first, while the simulator at the other end
        // still exists.
        conn->stop();
        conn.reset();
        sim.reset();
    }
    void init()
    {
        workspace = std::make_unique<TavoWidget>();
        workspace->resize(1920, 1080);
        workspace->update_ready();
        workspace->show();
        QVERIFY(QTest::qWaitForWindowExposed(workspace.get()));
    }
    void cleanup()
    {
        // Unbinding happens while the connection is alive, before the widget is destroyed.
        workspace->bind(nullptr, 0, true);
        workspace.reset();
    }

    void everyPart_followsTheChosenChannelThroughItsOwnConnection()
    {
        for (const quint16 channel : { charger, source_channel, second_charger }) {
            // The three channels are bound in turn without unbinding between them, so a part that
            // kept its previous channel would be named here.
            workspace->bind(conn.get(), channel, true);
            QVERIFY2(unbound_parts(channel).isEmpty(), qPrintable(unbound_parts(channel)));
            QCOMPARE(workspace->form().tavo_ready->current_tile(), tile_of(*workspace, channel));
        }
        // The workspace binds its parts but is no channel view of its own.
        QVERIFY(workspace->source() == nullptr);
        QCOMPARE(workspace->channel(), quint16(0));

        // Unconnected parts would never hear the measured voltage.
        auto *volt = workspace->form().tavo_display->findChild<QDoubleSpinBox *>(QStringLiteral("lbVolt"));
        // findChild() returns null for an unknown object name, so the pointer is checked before it
        // is used.
        QVERIFY(volt);
        // The loop ended on the second charger, so its readings are awaited here. A 12 V battery
        // lies far above the 1.0 limit, which an untouched zero does not pass.
        QTRY_VERIFY_WITH_TIMEOUT(volt->value() > 1.0, wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!workspace->form().tabChart->history().empty(), wait_ms);

        // A null source with channel 0 is the unbound state, and the parts must report exactly
        // that.
        workspace->bind(nullptr, 0, true);
        for (TavoBaseWidget *part : parts(*workspace)) {
            QVERIFY2(part->source() == nullptr, qPrintable(part->objectName()));
            QCOMPARE(part->channel(), quint16(0));
        }
    }

    void cellTab_isOfferedForChargerChannelsOnly()
    {
        QTabWidget *tabs = workspace->form().tabWidget;
        workspace->bind(conn.get(), charger, true);
        QVERIFY(tabs->isTabEnabled(cell_tab));
        // The cell tab is brought to the front so that the next bind has to move away from it, not
        // merely disable it.
        tabs->setCurrentIndex(cell_tab);

        // A source channel while "АКБ" is shown falls back to "График".
        workspace->bind(conn.get(), source_channel, true);
        QVERIFY(!tabs->isTabEnabled(cell_tab));
        QCOMPARE(tabs->currentIndex(), 0);

        // A charger channel offers the tab again but leaves the chart in front.
        workspace->bind(conn.get(), second_charger, true);
        QVERIFY(tabs->isTabEnabled(cell_tab));
        QCOMPARE(tabs->currentIndex(), 0);

        tabs->setCurrentIndex(cell_tab);
        // Unbinding follows the same rule as a source channel: the tab is disabled and the chart
        // comes forward.
        workspace->bind(nullptr, 0, true);
        QVERIFY(!tabs->isTabEnabled(cell_tab));
        QCOMPARE(tabs->currentIndex(), 0);
    }

    // The pair of connection and channel can stay the same while the channel's mode changes. A
    // bind that returned early for an unchanged pair would leave the tab in its old state.
    void rebindingTheSamePair_reappliesTheCellTabRule()
    {
        QTabWidget *tabs = workspace->form().tabWidget;
        workspace->bind(conn.get(), second_charger, true);
        tabs->setCurrentIndex(cell_tab);
        conn->set_channel_mode(second_charger, 0);
        workspace->bind(conn.get(), second_charger, true);
        // The results are kept and checked later, because a failing QVERIFY leaves the function at
        // once. The shared channel would then stay in mode 0 for the following tests.
        const bool enabled_as_source = tabs->isTabEnabled(cell_tab);
        const int index_as_source = tabs->currentIndex();
        conn->set_channel_mode(second_charger, 1);
        workspace->bind(conn.get(), second_charger, true);
        QVERIFY(!enabled_as_source);
        QCOMPARE(index_as_source, 0);
        QVERIFY(tabs->isTabEnabled(cell_tab));
        QVERIFY2(unbound_parts(second_charger).isEmpty(), qPrintable(unbound_parts(second_charger)));
    }

    void chargerChannel_loadsItsCellLimits_sourceChannelDoesNot()
    {
        // The two channels get different values, so limits taken from the wrong channel would show
        // up in the boxes.
        conn->set_cell_limits(charger, 0.25, 4.5);
        conn->set_cell_limits(source_channel, 0.75, 9.5);
        auto *dU = workspace->form().tabCell->findChild<QDoubleSpinBox *>(QStringLiteral("cell_dU"));
        auto *dT = workspace->form().tabCell->findChild<QDoubleSpinBox *>(QStringLiteral("cell_dT"));
        QVERIFY(dU && dT);

        workspace->bind(conn.get(), charger, true);
        QCOMPARE(dU->value(), 0.25);
        QCOMPARE(dT->value(), 4.5);

        workspace->bind(conn.get(), source_channel, true);
        // Binding the source channel leaves the charger's numbers standing in the boxes.
        QCOMPARE(dU->value(), 0.25);
        QCOMPARE(dT->value(), 4.5);
        // The limits must not flow the other way either: the 0.25 and 4.5 still displayed were not
        // written into the source channel.
        QCOMPARE(conn->cell_limits(source_channel), qMakePair(0.75, 9.5));
    }

    void tileClick_isPassedOnOnce_andRebindsNothing()
    {
        workspace->bind(conn.get(), charger, true);
        // The spy is created after the bind, so it counts what the click causes and nothing
        // earlier.
        QSignalSpy activated(workspace.get(), &TavoWidget::channel_activated);
        // The tile of another channel is clicked, since a wrong rebind to the same channel would
        // go unnoticed.
        TavoChannel *tile = tile_of(*workspace, second_charger);
        QVERIFY(tile);

        QTest::mouseClick(tile, Qt::LeftButton);

        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).value<TavoConnectivity *>(), conn.get());
        QCOMPARE(activated.at(0).at(1).toUInt(), uint(second_charger));
        // Both the parts and the highlighted tile must still belong to the first charger; the
        // signal alone carries the choice outward.
        QVERIFY2(unbound_parts(charger).isEmpty(), qPrintable(unbound_parts(charger)));
        QCOMPARE(workspace->form().tavo_ready->current_tile(), tile_of(*workspace, charger));
    }
};

int run_workspace_sim_tests(int argc, char **argv)
{
    TestWorkspaceSim tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_workspace_sim.moc"
