// The ready overview: wrapping tile layout, a tile per channel, selection, the tiles' values and the indicator
// that sums up every channel.
#include "batterylookup.h"
#include "channelscript.h"
#include "devicetexts.h"
#include "param_code.h"
#include "recordingalarm.h"
#include "tavochannelmimimal.h"
#include "tavoflashtimer.h"
#include "tavoreadyaccum.h"
#include "tavoreadylayout.h"
#include "tavoreadywidget.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tavo;
using namespace overview_testing;

// What a channel reports as its run ends, one report after another.
using report_steps = QList<QMap<quint8, QByteArray>>;
// The alias is needed as well as the registration: the macro would split QList<QMap<quint8,
// QByteArray>> at its comma. Registered, the type can be a test data column and be read back by
// QFETCH.
Q_DECLARE_METATYPE(report_steps)

namespace {

// Reads the dynamic property that carries the indicator's colour. While it is unset the variant is
// invalid and this gives an empty string, so a comparison fails cleanly.
QString error_state(const QToolButton &button)
{
    return button.property("error-state").toString();
}

} // namespace

// The boards and accumulators are given no connection here; they pick up the TavoConnectivity
// objects alive at the time. Tests therefore choose their channels by destroying or keeping the
// two below, and those that reset the second one work with channels 1 and 2 of the first.
class TestReadyBoard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TavoConnectivity> first;
    std::unique_ptr<TavoConnectivity> second;

private slots:
    // QSignalSpy stores signal arguments as variants, so the pointer type is registered before the
    // first spy on channel_activated exists.
    void initTestCase() { qRegisterMetaType<TavoChannelMimimal *>(); }
    // Runs before each test function, and again before each data row, so a test may remove
    // channels or drop a connection without affecting the next.
    void init()
    {
        first = make_connection(QStringLiteral("Первый"), { 1, 2 });
        // Numbered out of order on purpose: the board must show 3, 5, 7, which differs from the
        // order of adding.
        second = make_connection(QStringLiteral("Второй"), { 5, 3, 7 });
    }
    // Boards and accumulators are locals of the tests, so they are gone before the connections
    // they watched are destroyed here.
    void cleanup()
    {
        first.reset();
        second.reset();
    }

    void layout_wrapsRows_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("width");
        // The expected number of tiles in a full row; positions, row count and used width are all
        // worked out from it.
        QTest::addColumn<int>("per_row");
        // Tiles of 100 by 50 with 6 between: a row takes a tile while x + 106 stays within the right edge.
        QTest::newRow("three fit") << 7 << 340 << 3;
        // The third tile would start at 6 + 2 * 106 = 218, and 218 + 106 = 324 passes 323, so it
        // wraps. At 340 the same tile fits and the fourth, ending at 430, does not.
        QTest::newRow("third would pass the edge") << 7 << 323 << 2;
        // The first tile of a row is placed even when it passes the edge (6 + 106 = 112 against
        // 60), otherwise no tile could be placed at all.
        QTest::newRow("narrower than a tile") << 3 << 60 << 1;
        // A row that is exactly full must not open another, empty one: the total stays 6 + 56 =
        // 62.
        QTest::newRow("one full row") << 3 << 340 << 3;
    }
    void layout_wrapsRows()
    {
        QFETCH(int, tiles);
        QFETCH(int, width);
        QFETCH(int, per_row);
        QWidget host;
        auto *layout = new TavoReadyLayout(&host);
        QList<QWidget *> widgets;
        for (int i = 0; i < tiles; ++i) {
            auto *w = new QWidget;
            layout->addWidget(w);
            widgets.append(w);
        }
        // Plain widgets ask for no size of their own, so 100 by 50 is the layout's lower limit for
        // a tile.
        QCOMPARE(layout->minimumSize(), QSize(100, 50));
        // Called directly, this places the tiles at once; the host need not be shown and no event
        // loop has to run.
        layout->setGeometry(QRect(0, 0, width, 400));
        // With three to a row, tile 4 is in column 1 of row 1, at x = 6 + 106 = 112 and y = 6 + 56
        // = 62.
        for (int i = 0; i < tiles; ++i)
            QCOMPARE(widgets.at(i)->geometry(), QRect(6 + (i % per_row) * 106, 6 + (i / per_row) * 56, 100, 50));
        // Integer division rounded up: seven tiles at three to a row give (7 + 2) / 3 = 3 rows and
        // a total height of 6 + 168 = 174.
        const int rows = (tiles + per_row - 1) / per_row;
        QCOMPARE(layout->total(), 6 + rows * 56);
        // The widest row counts, with its gaps: seven tiles at two to a row use 6 + 212 = 218.
        // With fewer tiles than fit in a row, the tile count is the limit instead.
        QCOMPARE(layout->used(), 6 + std::min(tiles, per_row) * 106);
        // The layout passes its height on to the host, which keeps the host tall enough for the
        // wrapped rows.
        QCOMPARE(host.minimumHeight(), layout->total());
    }

    void layout_emptyAndTileSize()
    {
        QWidget host;
        auto *layout = new TavoReadyLayout(&host);
        // The rectangle starts at y = 10 to show that the total is measured from the host's top
        // and not from the rectangle's.
        layout->setGeometry(QRect(0, 10, 300, 300));
        // Without tiles the used width is 0, not the left margin of 6, while the total still holds
        // the top offset and margin.
        QCOMPARE(layout->used(), 0);
        QCOMPARE(layout->total(), 10 + 6);
        auto *big = new QWidget;
        big->setMinimumSize(120, 40);
        auto *tall = new QWidget;
        tall->setMinimumSize(80, 70);
        layout->addWidget(big);
        layout->addWidget(tall);
        // Width and height are the largest found in either tile, taken separately: 120 from the
        // first and 70 from the second, a size neither of them has.
        QCOMPARE(layout->minimumSize(), QSize(120, 70));
        QCOMPARE(big->parentWidget(), &host);
        // An item already held is not added twice.
        layout->addItem(layout->itemAt(0));
        QCOMPARE(layout->count(), 2);
        // QLayout's contract asks for null past the last item; code that walks a layout by index
        // stops on it.
        QCOMPARE(layout->itemAt(2), nullptr);
    }

    void board_makesATilePerChannel_inConnectionAndChannelOrder()
    {
        TavoReadyWidget board;
        // The spy has to exist before update_ready, because that first refresh already announces
        // the initial selection.
        QSignalSpy activated(&board, &TavoReadyWidget::channel_activated);
        board.update_ready();
        const QList<TavoChannelMimimal *> tiles = board.tiles();
        // Tiles are compared by what they are bound to, which checks the grouping by connection
        // and the rising channel numbers in one step.
        QList<QPair<TavoConnectivity *, quint16>> bound;
        for (const TavoChannelMimimal *tile : tiles)
            bound.append({ tile->source(), tile->channel() });
        const QList<QPair<TavoConnectivity *, quint16>> expected { { first.get(), 1 }, { first.get(), 2 },
            { second.get(), 3 }, { second.get(), 5 }, { second.get(), 7 } };
        QCOMPARE(bound, expected);
        QCOMPARE(board.current(), tiles.first());
        QVERIFY(tiles.first()->is_selected());
        // One or more announcements are accepted; just the last one has to name the selected tile.
        QVERIFY(!activated.isEmpty());
        QCOMPARE(activated.last().at(0).value<TavoChannelMimimal *>(), tiles.first());
        // The second argument is false for a selection the board makes itself and for stepping,
        // and true for one made by a mouse click.
        QCOMPARE(activated.last().at(1).toBool(), false);

        // A selected tile that goes away leaves the first one selected.
        board.selectChannel(second.get(), 7);
        // The selected channel is removed from the engine first, and the refresh then has to drop
        // its tile: 5 - 1 = 4 remain, and the selection must not point to the deleted tile.
        second->remove_channel(7);
        board.update_ready();
        QCOMPARE(board.tiles().size(), 4);
        QCOMPARE(board.current(), board.tiles().first());
        // Destroying the whole connection takes its two remaining tiles, 3 and 5, leaving the two
        // of the first connection.
        second.reset();
        board.update_ready();
        QCOMPARE(board.tiles().size(), 2);
    }

    void board_clicksSelectTiles()
    {
        TavoReadyWidget board;
        board.update_ready();
        board.resize(900, 500);
        board.show();
        // The board is on screen and laid out before the click, so the label inside the tile has a
        // real position to be hit.
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        TavoChannelMimimal *tile = board.tiles().at(2);
        QSignalSpy clicked(tile, &TavoChannelMimimal::clicked);
        QSignalSpy activated(&board, &TavoReadyWidget::channel_activated);
        // The click goes to the name label, not to the tile itself, so this also shows that a
        // press on a child reaches the tile.
        QTest::mouseClick(tile->form().name, Qt::LeftButton);
        // A simulated click is a press and a release, and the tile is expected to signal twice for
        // it. Code connected to clicked must cope with the repeat.
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(board.current(), tile);
        QCOMPARE(activated.last().at(0).value<TavoChannelMimimal *>(), tile);
        QCOMPARE(activated.last().at(1).toBool(), true);
        // The selected tile differs in two ways that must change together: it has a graphics
        // effect and a sunken frame, while the tile that lost the selection has no effect and a
        // raised frame.
        QVERIFY(tile->graphicsEffect());
        QVERIFY(!board.tiles().first()->graphicsEffect());
        QCOMPARE(board.tiles().first()->form().frame->frameShadow(), QFrame::Raised);
        QCOMPARE(tile->form().frame->frameShadow(), QFrame::Sunken);

        clicked.clear();
        // Enabled by hand because no state has been reported that would enable it, and a disabled
        // button would not react to the click.
        tile->form().btStop->setEnabled(true);
        QTest::mouseClick(tile->form().btStop, Qt::LeftButton);
        // The button handles its own mouse events, so stopping a channel does not count as a click
        // on its tile.
        QCOMPARE(clicked.size(), 0);
    }

    void board_nextAndPrevious_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("expected");
        // Selected and expected are indexes into the five tiles 0 to 4, across both connections:
        // next from 4 returns to 0, and previous from 0 goes to 4.
        QTest::newRow("next from the first") << 0 << true << 1;
        QTest::newRow("next wraps") << 4 << true << 0;
        QTest::newRow("previous wraps") << 0 << false << 4;
        QTest::newRow("previous") << 3 << false << 2;
    }
    void board_nextAndPrevious()
    {
        QFETCH(int, selected);
        QFETCH(bool, forward);
        QFETCH(int, expected);
        TavoReadyWidget board;
        board.update_ready();
        const TavoChannelMimimal *start = board.tiles().at(selected);
        // Selected before the spy is made, so that the single announcement counted below belongs
        // to the step alone.
        board.selectChannel(start->source(), start->channel());
        QCOMPARE(board.current(), start);
        QSignalSpy activated(&board, &TavoReadyWidget::channel_activated);
        forward ? board.next_channel() : board.prev_channel();
        QCOMPARE(board.current(), board.tiles().at(expected));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().at(1).toBool(), false);
        // No tile of that pair: nothing changes.
        board.selectChannel(first.get(), 9);
        // The first connection has channels 1 and 2 but no 9; an unknown pair must keep the
        // selection and not clear it.
        QCOMPARE(board.current(), board.tiles().at(expected));
    }

    void board_withoutChannels_announcesNoTile()
    {
        first.reset();
        second.reset();
        TavoReadyWidget board;
        QSignalSpy activated(&board, &TavoReadyWidget::channel_activated);
        board.update_ready();
        QVERIFY(board.tiles().isEmpty());
        // The board has to announce a null tile here, so that listeners drop the one they held.
        // Reading last() also relies on at least one announcement having been made.
        QCOMPARE(activated.last().at(0).value<TavoChannelMimimal *>(), nullptr);
        // Stepping through an empty list must leave the selection null; wrapping by the tile count
        // would otherwise work with zero.
        board.next_channel();
        board.prev_channel();
        QCOMPARE(board.current(), nullptr);
    }

    void tile_showsChannelValues()
    {
        // Set before the board exists, so these values can reach the tile just by being read when
        // it is bound.
        first->set_box_number(2, 4);
        first->set_device_number(2, 11);
        first->set_channel_color(2, QStringLiteral("#123456"));
        TavoReadyWidget board;
        board.update_ready();
        TavoChannelMimimal *tile = board.tiles().at(1);
        // The caption joins the box number and the device number, 4 and 11; the channel number 2
        // appears in the tool tip instead.
        QCOMPARE(tile->form().name->text(), QStringLiteral("4 : 11"));
        QCOMPARE(tile->toolTip(), QStringLiteral("Первый : 2 [ нет соединения ]"));
        QCOMPARE(tile->styleSheet(), QStringLiteral("QFrame { background-color: #123456 ; }"));
        // Before the first report there is no voltage, and the dashes keep that apart from a
        // measured zero.
        QCOMPARE(tile->form().volt->text(), QStringLiteral("--"));

        open_session(*first, 2);
        // The tool tip names the session as soon as it opens.
        QCOMPARE(tile->toolTip(), QStringLiteral("Первый : 2 [ ID 002B ]"));
        // The whole list is compared, so a missing code, an extra one or a changed order fails.
        QVERIFY(first->poll_codes(2) == std::vector<quint8>({ 1, 2, 4, 6, 12, 96 }));
        report(*first, 2,
            { { quint8(param_voltage), fixed_value(12.34) }, { quint8(param_current), fixed_value(-3.06) },
                { quint8(param_state), u16_value(0x21) } });
        // The boxes hold one decimal, so 12.34 becomes 12.3 and -3.06 becomes -3.1.
        QCOMPARE(tile->form().volt->value(), 12.3);
        QCOMPARE(tile->form().curr->value(), -3.1);
        QVERIFY(tile->form().volt->text().endsWith(QStringLiteral(" В")));
        QVERIFY(tile->form().btStop->isEnabled());
        // 0x01 differs from the 0x21 before it by the bit 0x20 alone, so losing that bit is what
        // disables the button.
        report(*first, 2, { { quint8(param_state), u16_value(0x01) } });
        QVERIFY(!tile->form().btStop->isEnabled());
        // 0x40 enables the button without the bit 0x20. The zero error sent along must not put an
        // error text into the tool tip.
        report(*first, 2, { { quint8(param_error), u32_value(0) }, { quint8(param_state), u16_value(0x40) } });
        QVERIFY(tile->form().btStop->isEnabled());
        // An error takes the tool tip while it lasts; without one the channel and its session are named.
        QCOMPARE(tile->toolTip(), QStringLiteral("Первый : 2 [ ID 002B ]"));
        report(*first, 2, { { quint8(param_error), u32_value(3) } });
        QCOMPARE(tile->toolTip(), error_text(3));
        report(*first, 2, { { quint8(param_error), u32_value(0) } });
        QCOMPARE(tile->toolTip(), QStringLiteral("Первый : 2 [ ID 002B ]"));

        // The colour string goes into the style sheet as it stands, so a colour name works as well
        // as a hex value, and the change shows without a refresh of the board.
        first->set_channel_color(2, QStringLiteral("red"));
        QCOMPARE(tile->styleSheet(), QStringLiteral("QFrame { background-color: red ; }"));
        // A change to channel 1 is signalled by the same connection, so the tile has to compare
        // the channel before it restyles itself.
        first->set_channel_color(1, QStringLiteral("green"));
        QCOMPARE(tile->styleSheet(), QStringLiteral("QFrame { background-color: red ; }"));

        // Rebinding shows the session.
        tile->bind(nullptr, 0);
        // An unbound tile has no connection to name and shows a fixed text.
        QCOMPARE(tile->toolTip(), QStringLiteral("Нет связи"));
        // The session stayed open in the engine while the tile was unbound, so binding must read
        // it at once: no new opening will be signalled.
        tile->bind(first.get(), 2);
        QCOMPARE(tile->toolTip(), QStringLiteral("Первый : 2 [ ID 002B ]"));
    }

    // Stopping from the tile disables its button, and the focus moves on: not to the voltage, which would show
    // its text selected.
    void tile_stopLeavesTheValuesUnselected()
    {
        TavoReadyWidget board;
        board.update_ready();
        board.show();
        board.activateWindow();
        // hasFocus is true just in the active window, so the test waits for activation before it
        // sets any focus.
        QVERIFY(QTest::qWaitForWindowActive(&board));
        TavoChannelMimimal *tile = board.tiles().at(1);
        open_session(*first, 2);
        report(*first, 2, { { quint8(param_voltage), fixed_value(12.34) }, { quint8(param_state), u16_value(0x21) } });
        tile->form().btStop->setFocus();
        // Checks the starting point: had the button not held the focus, disabling it would move
        // nothing and the last check would prove nothing.
        QVERIFY(tile->form().btStop->hasFocus());
        // Dropping from 0x21 to 0x01 disables the button while it has the focus, which makes Qt
        // pass the focus on.
        report(*first, 2, { { quint8(param_state), u16_value(0x01) } });
        QVERIFY(!tile->form().btStop->isEnabled());
        for (const QDoubleSpinBox *box : { tile->form().volt, tile->form().curr })
            QVERIFY(!box->hasFocus());
    }

    void indicator_followsRunningAndFailingChannels()
    {
        // Leaves two channels, so that "one of them" and "all of them" are each a single report
        // away.
        second.reset();
        QToolButton button;
        QAction action;
        button.setDefaultAction(&action);
        // Set after setDefaultAction, which copies the action's tool tip over the button's, and
        // before set_indicator. This text has to come back on the action once nothing runs or
        // fails.
        button.setToolTip(QStringLiteral("Обзор"));
        TavoReadyWidget board;
        QStringList played;
        board.accum()->set_alarm(std::make_unique<RecordingAlarm>(&played));
        board.accum()->set_indicator(&button);
        board.update_ready();
        open_session(*first, 1);
        open_session(*first, 2);
        // Open sessions with no channel running give the idle colour.
        QCOMPARE(error_state(button), QStringLiteral("blue"));

        // These two helpers send a single value per report, so each step below changes one thing
        // on one channel.
        const auto state = [&](quint8 ch, quint16 w) { report(*first, ch, { { quint8(param_state), u16_value(w) } }); };
        const auto error = [&](quint8 ch, quint32 e) { report(*first, ch, { { quint8(param_error), u32_value(e) } }); };

        state(1, 0x21);
        QCOMPARE(error_state(button), QStringLiteral("yellow"));
        QCOMPARE(action.toolTip(), QStringLiteral("Не все каналы стартовали"));
        state(2, 0x21);
        QCOMPARE(error_state(button), QStringLiteral("green"));
        QCOMPARE(action.toolTip(), QStringLiteral("Все каналы работают"));
        // Starting channels must stay silent; the sound belongs to errors.
        QVERIFY(played.isEmpty());

        error(2, 5);
        QCOMPARE(played, QStringList { TavoAlarm::alarm_sound });
        QCOMPARE(action.toolTip(), QStringLiteral("Ошибка при выполнении"));
        // The shared blink clock is running while an error stands. The test sends its ticks itself
        // below instead of waiting for them.
        QVERIFY(TavoFlashTimer::instance()->is_active());
        // The blink clock alternates the colour while an error stands.
        emit TavoFlashTimer::instance()->flash(true);
        QCOMPARE(error_state(button), QStringLiteral("red"));
        emit TavoFlashTimer::instance()->flash(false);
        QCOMPARE(error_state(button), QStringLiteral("yellow"));

        // Channel 2 was already failing, so its new code is not a new failure. Channel 1 failing
        // next is one, and brings the count of sounds to two.
        error(2, 6);
        QCOMPARE(played.size(), 1);
        error(1, 7);
        QCOMPARE(played.size(), 2);
        error(1, 0);
        QCOMPARE(played.size(), 2);
        // Failing channels are counted, not reports: of the two, channel 1 has cleared and channel
        // 2 remains.
        QCOMPARE(board.accum()->error_count(), 1);
        error(2, 0);
        QCOMPARE(played.size(), 2);
        // A tick arriving after the last error has cleared must not bring the blinking colours
        // back.
        emit TavoFlashTimer::instance()->flash(true);
        QCOMPARE(error_state(button), QStringLiteral("green"));
        QCOMPARE(action.toolTip(), QStringLiteral("Все каналы работают"));
        // With both runs over, the indicator returns to its idle colour and to the tool tip the
        // button had at first.
        state(1, 0x00);
        state(2, 0x00);
        QCOMPARE(error_state(button), QStringLiteral("blue"));
        QCOMPARE(action.toolTip(), QStringLiteral("Обзор"));
    }

    void alarm_acknowledged_isSilentUntilAnotherChannelFails()
    {
        second.reset();
        TavoReadyWidget board;
        QStringList played;
        QStringList stops;
        TavoReadyAccum *accum = board.accum();
        // The second list records the calls that stop the sound, which lets the test tell a
        // silenced alarm from one that simply was not repeated.
        accum->set_alarm(std::make_unique<RecordingAlarm>(&played, &stops));
        QPushButton acknowledge;
        accum->set_acknowledge_button(&acknowledge);
        board.update_ready();
        open_session(*first, 1);
        open_session(*first, 2);
        const auto error = [&](quint8 ch, quint32 e) { report(*first, ch, { { quint8(param_error), u32_value(e) } }); };
        // isHidden reads the button's own hidden flag, so it also works for a button without a
        // parent window.
        QVERIFY(acknowledge.isHidden());

        error(1, 5);
        QCOMPARE(played.size(), 1);
        QVERIFY(!acknowledge.isHidden());
        QCOMPARE(accum->unacknowledged_count(), 1);
        // Emptied first, so that the one stop counted below is the one caused by the click.
        stops.clear();
        acknowledge.click();
        QCOMPARE(stops.size(), 1);
        QVERIFY(acknowledge.isHidden());
        QCOMPARE(accum->unacknowledged_count(), 0);

        // The acknowledged channel reporting another code is the same alarm: still silent.
        error(1, 6);
        QCOMPARE(played.size(), 1);
        QVERIFY(acknowledge.isHidden());
        // Another channel failing sounds it again, while the first stays acknowledged.
        error(2, 7);
        QCOMPARE(played.size(), 2);
        // Two channels are failing now, but the first was acknowledged, so one is left to
        // acknowledge.
        QCOMPARE(accum->unacknowledged_count(), 1);
        QVERIFY(!acknowledge.isHidden());
        acknowledge.click();
        QCOMPARE(accum->unacknowledged_count(), 0);
        // An error that clears and comes back is a new alarm.
        error(1, 0);
        // Clearing makes no sound, but it also ends the acknowledgement of channel 1; that is why
        // the same code 5 sounds again below.
        QCOMPARE(played.size(), 2);
        error(1, 5);
        QCOMPARE(played.size(), 3);
        QCOMPARE(accum->unacknowledged_count(), 1);
        // The last unacknowledged error going away stops the sound without an acknowledge.
        stops.clear();
        error(1, 0);
        QVERIFY(!stops.isEmpty());
        QVERIFY(acknowledge.isHidden());
        // Channel 2 still fails but was acknowledged. The sound and the button therefore follow
        // the unacknowledged count, not the error count.
        QCOMPARE(accum->error_count(), 1);
    }

    void runEnd_isToldOnceWithItsResult_data()
    {
        // The reports are fed in order to a channel that is already running; the other columns are
        // what the single notice must then say.
        QTest::addColumn<report_steps>("ending");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("fault");
        const auto state = [](quint16 w) { return qMakePair(quint8(param_state), u16_value(w)); };
        const auto mode = [](quint32 m) { return qMakePair(quint8(param_mode), u32_value(m)); };
        const auto fault = [](quint32 e) { return qMakePair(quint8(param_error), u32_value(e)); };
        // Merges code and value pairs into one report. A code given twice would keep its last
        // value, as QMap::insert replaces.
        const auto values = [](std::initializer_list<QPair<quint8, QByteArray>> list) {
            QMap<quint8, QByteArray> m;
            for (const auto &v : list)
                m.insert(v.first, v.second);
            return m;
        };
        QTest::newRow("completed") << report_steps { values({ state(0), mode(1) }) }
                                   << QStringLiteral("Завершено успешно") << true << false;
        // An operator's stop is neither a success nor a fault, which is why the notice has two
        // flags and not one.
        QTest::newRow("stopped by the operator")
            << report_steps { values({ state(0), mode(5) }) }
            << QStringLiteral("Остановка пользователем") << false << false;
        // The last report has the same state and mode as the row above, yet the result is the
        // error: a code seen earlier in the run outranks the mode it ends with.
        QTest::newRow("an error pauses the run")
            << report_steps { values({ state(0x40), mode(2), fault(5) }),
                   values({ state(0), mode(5) }) }
            << QStringLiteral("Ошибка: %1").arg(error_text(5)) << false << true;
        // State 0 alone does not give the reason, so the notice has to wait for the mode in the
        // next report.
        QTest::newRow("the state comes before the mode")
            << report_steps { values({ state(0) }), values({ mode(1) }) }
            << QStringLiteral("Завершено успешно") << true << false;
        // Counts as a fault although no error code was reported; the mode alone decides it.
        QTest::newRow("overheated battery") << report_steps { values({ state(0), mode(8) }) }
                                            << QStringLiteral("Останока из-за перегрева АКБ") << false << true;
    }
    void runEnd_isToldOnceWithItsResult()
    {
        QFETCH(report_steps, ending);
        QFETCH(QString, result);
        QFETCH(bool, success);
        QFETCH(bool, fault);
        second.reset();
        TavoReadyAccum accum;
        QList<run_notice> told;
        // The notifier is in place before attach_all, so anything told while attaching would be
        // recorded too.
        accum.set_notifier(std::make_unique<RecordingNotifier>(&told));
        accum.attach_all();
        open_session(*first, 1);
        open_session(*first, 2);
        // A channel seen stopped at first has ended nothing.
        report(*first, 2, { { quint8(param_state), u16_value(0) }, { quint8(param_mode), u32_value(1) } });
        battery_info battery;
        battery.id = 9;
        battery.serial = QStringLiteral("SN-77");
        battery.type_name = QStringLiteral("6СТ-60");
        // The battery is chosen first and then taken over by the start of the run; its serial and
        // type are expected in the notice below.
        RunBatteries::choose(first.get(), 1, battery);
        RunBatteries::run_started(first.get(), 1);
        // Puts channel 1 into a run. The end is recognised by leaving this state, so without this
        // report the rows would have nothing to end.
        report(*first, 1, { { quint8(param_state), u16_value(0x20) }, { quint8(param_mode), u32_value(6) } });
        QVERIFY(told.isEmpty());

        for (const auto &values : ending)
            report(*first, 1, values);
        // One notice for the whole ending, including the rows that need two reports.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().channel, QStringLiteral("Первый : 1"));
        QCOMPARE(told.first().result, result);
        QCOMPARE(told.first().success, success);
        QCOMPARE(told.first().fault, fault);
        QCOMPARE(told.first().battery, QStringLiteral("SN-77 (6СТ-60)"));
        QVERIFY(told.first().summary().contains(result));
        QVERIFY(told.first().body().contains(QStringLiteral("SN-77")));
        // Told once, however often the stopped channel reports again.
        report(*first, 1, { { quint8(param_state), u16_value(0) }, { quint8(param_mode), u32_value(1) } });
        QCOMPARE(told.size(), 1);
        // The next run's end is told again.
        report(*first, 1, { { quint8(param_state), u16_value(0x20) }, { quint8(param_mode), u32_value(6) } });
        report(*first, 1, { { quint8(param_state), u16_value(0) }, { quint8(param_mode), u32_value(5) } });
        // The running state in between starts a new run, so its end is a second notice.
        QCOMPARE(told.size(), 2);
        // These records are reached through static calls and do not belong to the accumulator, so
        // they would otherwise carry over into the next row.
        RunBatteries::forget_all();
    }

    void runEnd_withoutItsReason_isToldAfterTheWait()
    {
        second.reset();
        TavoReadyAccum accum;
        QList<run_notice> told;
        accum.set_notifier(std::make_unique<RecordingNotifier>(&told));
        // Shortened before the run ends, so that the wait runs out quickly in the test.
        accum.run_end_watch().set_reason_wait(50);
        accum.attach_all();
        open_session(*first, 1);
        report(*first, 1, { { quint8(param_state), u16_value(0x20) }, { quint8(param_mode), u32_value(6) } });
        // Only the state arrives. The mode 6 still held from the start of the run must not be
        // taken as the reason for its end.
        report(*first, 1, { { quint8(param_state), u16_value(0) } });
        QVERIFY(told.isEmpty());
        // Keeps the event loop running while it retries, which the wait needs in order to run out.
        QTRY_COMPARE(told.size(), 1);
        // No battery was chosen for this run, so the field is empty and the message says so in
        // words.
        QCOMPARE(told.first().battery, QString());
        QVERIFY(told.first().body().contains(QStringLiteral("АКБ не указана")));
    }

    void indicator_countsEachChangeOnce_however_oftenTheBoardRefreshes()
    {
        TavoReadyWidget board;
        QStringList played;
        board.accum()->set_alarm(std::make_unique<RecordingAlarm>(&played));
        for (int i = 0; i < 3; ++i)
            board.update_ready();
        open_session(*second, 5);
        report(*second, 5, { { quint8(param_error), u32_value(3) } });
        // Three refreshes must not connect the same channel three times; if they did, this single
        // error could sound or count more than once.
        QCOMPARE(played.size(), 1);
        QCOMPARE(board.accum()->error_count(), 1);
        // A channel already failing when the board attaches counts without waiting for a change.
        TavoReadyAccum later;
        later.set_alarm(std::make_unique<RecordingAlarm>(&played));
        later.attach_all();
        // The error was reported before this accumulator existed, so attach_all has to read the
        // value the channel holds.
        QCOMPARE(later.error_count(), 1);
    }
};

// Returns what qExec returns, the number of failed test functions, so 0 means that all passed.
int run_ready_board_tests(int argc, char **argv)
{
    TestReadyBoard tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_ready_board.moc"
