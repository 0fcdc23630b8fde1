// The compact overview: painted tiles with a channel's values and the board that marks the workspace's channel.
#include "channelscript.h"
#include "param_code.h"
#include "tavochannel.h"
#include "tavoreadyslavewidget.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavo;
using namespace overview_testing;

// Two connections without a link stand in for the station. No test hands them to the board, yet it
// shows their channels, so the connections alive at the moment decide how many tiles there are.
class TestCompactBoard : public QObject
{
    Q_OBJECT

    std::unique_ptr<TavoConnectivity> first;
    // Reset in cleanup() as well as replaced in init(): a connection that outlived its test could
    // add tiles to the next board and upset the counts.
    std::unique_ptr<TavoConnectivity> second;

private slots:
    // QSignalSpy can record the connection pointer carried by channel_activated only if its type
    // is known to the meta-type system.
    void initTestCase() { qRegisterMetaType<TavoConnectivity *>(); }
    void init()
    {
        // Channels are added as 2, then 1, so the board test can tell sorting by number from
        // keeping the order of adding.
        first = make_connection(QStringLiteral("Первый"), { 2, 1 });
        second = make_connection(QStringLiteral("Второй"), { 4 });
    }
    void cleanup()
    {
        first.reset();
        second.reset();
    }

    void tile_numbersText_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("text");
        // Zero stands for "no number": the part is dropped together with the separator, and with
        // both at zero the text is empty.
        QTest::newRow("neither") << 0 << 0 << QString();
        QTest::newRow("device only") << 0 << 9 << QStringLiteral("9");
        QTest::newRow("box only") << 3 << 0 << QStringLiteral("3");
        QTest::newRow("both") << 3 << 9 << QStringLiteral("3 : 9");
    }
    void tile_numbersText()
    {
        QFETCH(int, box);
        QFETCH(int, device);
        QFETCH(QString, text);
        first->set_box_number(1, box);
        first->set_device_number(1, device);
        TavoChannel tile;
        tile.bind(first.get(), 1);
        QCOMPARE(tile.numbers_text(), text);
    }

    void tile_followsValues_andPaintsThemOverItsBackground()
    {
        TavoChannel tile;
        tile.bind(first.get(), 1);
        open_session(*first, 1);
        // The whole list is compared, so an extra, lacking or reordered code fails.
        QVERIFY(first->poll_codes(1) == std::vector<quint8>({ 4, 6, 12 }));
        report(*first, 1, { { quint8(param_voltage), fixed_value(48.25) }, { quint8(param_current), fixed_value(7) } });
        // Goes to the neighbouring channel of the same connection. The tile is bound to channel 1
        // and must keep 48.25 rather than take 99.
        report(*first, 2, { { quint8(param_voltage), fixed_value(99) } });
        QCOMPARE(tile.voltage(), 48.25);
        QCOMPARE(tile.current(), 7.0);

        tile.resize(tile.minimumSize());
        QCOMPARE(tile.size(), QSize(184, 82));
        tile.set_active(true);
        // grab() renders the tile without showing it, so the painting can be compared as images.
        const QImage active = tile.grab().toImage();
        tile.set_active(false);
        // Taken with the marking off again, so between this image and the next one only the
        // voltage changes, from 48.25 to 1.5.
        const QImage before = tile.grab().toImage();
        QVERIFY(active != before);
        // A new voltage repaints the left window only; the current's window on the right stays as it was.
        report(*first, 1, { { quint8(param_voltage), fixed_value(1.5) } });
        const QImage after = tile.grab().toImage();
        const QRect left(5, 22, 52, 26);
        const QRect right(116, 22, 52, 26);
        QVERIFY(after.copy(left) != before.copy(left));
        QCOMPARE(after.copy(right), before.copy(right));

        // Unbinding must also clear the readings, or the tile would go on showing those of a
        // channel it no longer follows.
        tile.bind(nullptr, 0);
        QCOMPARE(tile.voltage(), 0.0);
        QCOMPARE(tile.current(), 0.0);
    }

    void tile_errorTooltip()
    {
        TavoChannel tile;
        tile.bind(first.get(), 1);
        open_session(*first, 1);
        // 9999 has no text of its own here, so the tooltip falls back to the general wording with
        // the code appended. Code 0 then removes the tooltip.
        report(*first, 1, { { quint8(param_error), u32_value(9999) } });
        QCOMPARE(tile.toolTip(), QStringLiteral("Неизвестная ошибка : 9999"));
        report(*first, 1, { { quint8(param_error), u32_value(0) } });
        QCOMPARE(tile.toolTip(), QString());
    }

    void board_marksTheBoundChannel_andAsksForClickedOnes()
    {
        TavoReadySlaveWidget board;
        board.update_ready();
        // The same tile pointers are used through the bind() calls below, so binding may move the
        // mark but must not rebuild the tiles.
        const QList<TavoChannel *> tiles = board.tiles();
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(tiles.at(0)->channel(), quint16(1));
        QCOMPARE(tiles.at(1)->channel(), quint16(2));
        QCOMPARE(tiles.at(2)->source(), second.get());
        // Before any bind() the mark rests on the first tile.
        QVERIFY(tiles.first()->is_active());

        board.bind(second.get(), 4);
        QVERIFY(tiles.at(2)->is_active());
        QVERIFY(!tiles.first()->is_active());

        // The second connection has no channel 9. The mark must leave channel 4 without settling
        // on another tile.
        board.bind(second.get(), 9);
        for (const TavoChannel *tile : tiles)
            QVERIFY(!tile->is_active());

        QSignalSpy activated(&board, &TavoReadySlaveWidget::channel_activated);
        board.resize(800, 300);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QTest::mouseClick(tiles.at(1), Qt::LeftButton);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().at(0).value<TavoConnectivity *>(), first.get());
        QCOMPARE(activated.first().at(1).toUInt(), 2u);
        // The click only asks; the workspace rebinds the board.
        QVERIFY(!tiles.at(1)->is_active());

        // The connection is destroyed first, and update_ready() then has to drop its tile. The
        // earlier list still holds a pointer to that tile, so the board is asked for its tiles
        // again.
        second.reset();
        board.update_ready();
        QCOMPARE(board.tiles().size(), 2);
    }

    // With a full station the board holds more tiles than it shows: the channel the page is bound to is scrolled
    // into sight, whether it was bound before the board was shown or while it is.
    void board_scrollsTheBoundChannelIntoSight()
    {
        const std::unique_ptr<TavoConnectivity> many = make_connection(QStringLiteral("Третий"), {});
        // With the two connections from init() this makes 63 tiles. At 184 by 82 each, an 800 by
        // 300 board fits at most 4 columns of 3 whole rows, so channels 1 and 58 cannot both be in
        // view.
        for (quint16 ch = 1; ch <= 60; ++ch)
            many->add_channel(ch, 1);
        TavoReadySlaveWidget board;
        board.update_ready();
        const auto in_sight = [&board](quint16 channel, TavoConnectivity *source) {
            for (TavoChannel *tile : board.tiles()) {
                if (tile->source() == source && tile->channel() == channel) {
                    // The tile sits in a container that scrolls inside the viewport, hence two
                    // steps up. Another level of nesting in the board would make this measure
                    // against the wrong widget.
                    const QWidget *viewport = tile->parentWidget()->parentWidget();
                    const QRect at(tile->mapTo(viewport, QPoint()), tile->size());
                    // The whole tile has to lie inside the viewport; one cut off at the edge
                    // counts as out of sight.
                    return viewport->rect().contains(at);
                }
            }
            return false;
        };
        // Bound before the board has its size or is shown, so the scrolling can take effect only
        // later, which is why the check after showing retries.
        board.bind(many.get(), 58);
        board.resize(800, 300);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QTRY_VERIFY(in_sight(58, many.get()));
        QVERIFY(!in_sight(1, first.get()));

        // Now the board is already visible and has to scroll back to the other end of the list.
        board.bind(first.get(), 1);
        QTRY_VERIFY(in_sight(1, first.get()));
        QVERIFY(!in_sight(58, many.get()));
    }
};

// Called from main() after the application object exists, which the widgets need. Returns the
// qExec() result, non-zero if a test failed.
int run_compact_board_tests(int argc, char **argv)
{
    TestCompactBoard tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_compact_board.moc"
