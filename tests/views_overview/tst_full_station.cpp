// A full station on the overview: 255 channels on fifteen links fit one screen, and the channels that need the
// operator come first. Pages out of sight stop asking their channel for what only they show.
#include "channelscript.h"
#include "frame.h"
#include "param_code.h"
#include "simfixture.h"
#include "tavocellview.h"
#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavoreadylayout.h"
#include "tavoreadywidget.h"
#include "tavotcpsettings.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace tavo;
using namespace overview_testing;
using namespace sim_testing;

namespace {

constexpr int links = 15;
constexpr int channels_per_link = 17;
constexpr int wait_ms = 10000;

// Tiles wholly inside the scroll area's viewport, the board scrolled to its top.
int tiles_in_view(const TavoReadyWidget &board)
{
    const auto *area = board.findChild<QScrollArea *>(QStringLiteral("ready_area"));
    const QRect view = area->viewport()->rect();
    int count = 0;
    for (const TavoChannelMimimal *tile : board.tiles()) {
        const QRect at(tile->mapTo(area->viewport(), QPoint(0, 0)), tile->size());
        count += view.contains(at) ? 1 : 0;
    }
    return count;
}

// Read requests the link sent for this channel, and whether any of them asked for code.
struct read_requests
{
    int count = 0;
    bool asked = false;
};

read_requests reads_of(const QSignalSpy &sent, quint8 channel, quint8 code)
{
    read_requests r;
    for (const QList<QVariant> &args : sent) {
        const QByteArray frame = args.at(0).toByteArray();
        // start, channel, session, sequence, type, length (2), then the read's flag byte and its codes
        if (frame.size() < 8 || quint8(frame.at(1)) != channel
            || quint8(frame.at(4)) != quint8(packet_type::read_params))
            continue;
        ++r.count;
        r.asked = r.asked || frame.mid(8).contains(char(code));
    }
    return r;
}

} // namespace

class TestFullStation : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<TavoConnectivity>> station;

    void make_station()
    {
        QList<quint16> numbers;
        for (int ch = 1; ch <= channels_per_link; ++ch)
            numbers.append(quint16(ch));
        for (int k = 1; k <= links; ++k)
            station.push_back(make_connection(QStringLiteral("Стенд %1").arg(k), numbers));
    }

private slots:
    void cleanup() { station.clear(); }

    void board_fitsAFullStationOnOneScreen_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("fewest_in_view");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 120;
        QTest::newRow("1366x768") << QSize(1366, 768) << 60;
    }
    void board_fitsAFullStationOnOneScreen()
    {
        QFETCH(QSize, window);
        QFETCH(int, fewest_in_view);
        // The program's own style sheet: its larger fonts decide how many tiles fit.
        QFile sheet(QStringLiteral(":/celvane.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        const auto unstyled = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        make_station();
        TavoReadyWidget board;
        board.resize(window);
        board.update_ready();
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QCOMPARE(board.tiles().size(), links * channels_per_link);
        // So many channels take the dense tiles by themselves.
        QVERIFY(board.is_dense());
        const int in_view = tiles_in_view(board);
        QVERIFY2(in_view >= fewest_in_view, qPrintable(QString::number(in_view)));

        // The columns take the whole width: no room for one more tile is left on the right.
        const auto *area = board.findChild<QScrollArea *>(QStringLiteral("ready_area"));
        const TavoReadyLayout *layout = board.tile_layout();
        const int right = layout->used();
        QVERIFY2(area->viewport()->width() - right < layout->tile_size().width(),
            qPrintable(QStringLiteral("%1 of %2").arg(right).arg(area->viewport()->width())));
        QVERIFY(layout->columns() > 1);
        // Every tile of a row has the same width, wider than the least a tile needs.
        const QList<TavoChannelMimimal *> tiles = board.tiles();
        QCOMPARE(tiles.at(0)->width(), tiles.at(1)->width());
        QVERIFY(tiles.at(0)->width() >= layout->tile_size().width());

        // The ordinary tiles hold far fewer: the operator may still pick them.
        const int dense_in_view = in_view;
        board.set_dense(false);
        QVERIFY(!board.is_dense());
        QVERIFY(tiles_in_view(board) < dense_in_view);
    }

    void board_putsAlarmsThenFinishedRunsFirst()
    {
        make_station();
        TavoReadyWidget board;
        board.resize(1920, 1080);
        board.update_ready();
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        const QList<TavoChannelMimimal *> bound = board.tiles();
        QCOMPARE(board.shown_order(), bound);

        // Channel 5 of the third link ran and stopped; channel 12 of the ninth link fails.
        TavoConnectivity &third = *station.at(2);
        TavoConnectivity &ninth = *station.at(8);
        open_session(third, 5);
        open_session(ninth, 12);
        report(third, 5, { { quint8(param_state), u16_value(state_running) } });
        report(third, 5, { { quint8(param_state), u16_value(0) } });
        report(ninth, 12, { { quint8(param_state), u16_value(state_running) } });
        report(ninth, 12, { { quint8(param_error), u32_value(3) } });

        TavoChannelMimimal *finished = bound.at(2 * channels_per_link + 4);
        TavoChannelMimimal *failed = bound.at(8 * channels_per_link + 11);
        QCOMPARE(finished->channel(), quint16(5));
        QCOMPARE(failed->channel(), quint16(12));
        QCOMPARE(failed->needs_attention(), TavoChannelMimimal::attention_alarm);
        QCOMPARE(finished->needs_attention(), TavoChannelMimimal::attention_finished);
        QTRY_COMPARE(board.shown_order().value(0), failed);
        QCOMPARE(board.shown_order().value(1), finished);
        // The rest keep the order of links and channels.
        QList<TavoChannelMimimal *> rest = bound;
        rest.removeOne(failed);
        rest.removeOne(finished);
        QCOMPARE(board.shown_order().mid(2), rest);
        // The failed channel sits at the top left, in view, painted in the alarm colour.
        const auto *area = board.findChild<QScrollArea *>(QStringLiteral("ready_area"));
        QVERIFY(area->viewport()->rect().contains(QRect(failed->mapTo(area->viewport(), QPoint(0, 0)), failed->size())));
        QVERIFY(failed->x() < finished->x());
        QCOMPARE(failed->state_color(), QColor(235, 60, 50));

        // Among ordinary tiles the two are framed in the colours the dense tiles have; the others are not.
        board.set_dense(false);
        const auto edge_of = [](TavoChannelMimimal *tile) {
            return tile->grab().toImage().pixelColor(1, tile->height() / 2);
        };
        QTRY_COMPARE(edge_of(failed), QColor(235, 60, 50));
        QCOMPARE(edge_of(finished), QColor(110, 160, 235));
        TavoChannelMimimal *ordinary = bound.at(0);
        QVERIFY(edge_of(ordinary) != QColor(235, 60, 50));
        QVERIFY(edge_of(ordinary) != QColor(110, 160, 235));
        board.set_dense(true);

        // Without the ordering the board keeps the order of links and channels.
        board.set_attention_first(false);
        QCOMPARE(board.shown_order(), bound);
        board.set_attention_first(true);
        QCOMPARE(board.shown_order().value(0), failed);

        // A cleared error and a started run give the places back.
        report(ninth, 12, { { quint8(param_error), u32_value(0) } });
        report(third, 5, { { quint8(param_state), u16_value(state_running) } });
        QTRY_COMPARE(board.shown_order(), bound);
        board.set_dense(false);
        QTRY_VERIFY(edge_of(failed) != QColor(235, 60, 50));
        QVERIFY(edge_of(finished) != QColor(110, 160, 235));
    }

    // The dense tile's first line: a link name cut to a few letters says nothing, so it goes whole or not at all.
    void denseTitle_showsTheLinkNameWholeOrNot_data()
    {
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("title");
        const QString name = QStringLiteral("Соединение");
        const QFontMetrics fm(QApplication::font());
        const int whole = fm.horizontalAdvance(QStringLiteral("5 : 7  ") + name);
        QTest::newRow("fits") << QStringLiteral("5 : 7") << name << whole << QStringLiteral("5 : 7  Соединение");
        QTest::newRow("too narrow") << QStringLiteral("5 : 7") << name << whole - 1 << QStringLiteral("5 : 7");
        QTest::newRow("no numbers") << QString() << name << whole << name;
    }
    void denseTitle_showsTheLinkNameWholeOrNot()
    {
        QFETCH(QString, numbers);
        QFETCH(QString, link);
        QFETCH(int, width);
        QFETCH(QString, title);
        QCOMPARE(TavoChannelMimimal::dense_title(numbers, link, QFontMetrics(QApplication::font()), width), title);
    }

    // A page out of sight asks its channel for nothing that only it shows; back in sight it asks again.
    void hiddenPage_sendsNothingPeriodic_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("code");
        QTest::newRow("cells") << QStringLiteral("cells") << int(param_cells);
        QTest::newRow("module network") << QStringLiteral("tcp") << int(param_net_settings);
    }
    void hiddenPage_sendsNothingPeriodic()
    {
        QFETCH(QString, page);
        QFETCH(int, code);
        SimFixture sim(test_sim_setup());
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        auto conn = make_engine(sim);
        constexpr quint16 channel = 1;

        QTabWidget tabs;
        TavoBaseWidget *view = nullptr;
        if (page == QLatin1String("cells"))
            view = new TavoCellView;
        else
            view = new TavoTCPSettings;
        tabs.addTab(view, QStringLiteral("Страница"));
        tabs.addTab(new QWidget, QStringLiteral("Другая"));
        tabs.resize(800, 600);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        view->bind(conn.get(), channel);

        // What the overview's tile would poll anyway, so that the channel is polled whatever the page does.
        conn->add_poll_code(channel, quint8(param_state));
        QSignalSpy sent(conn.get(), &TavoConnectivity::sig_send_packet);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(sessions_open(*conn, { channel }), wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(sent, channel, quint8(code)).asked, wait_ms);

        tabs.setCurrentIndex(1);
        QVERIFY(!view->isVisible());
        // A poll may already wait in the queue: counted from the first one sent after it.
        sent.clear();
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(sent, channel, quint8(code)).count >= 1, wait_ms);
        sent.clear();
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(sent, channel, quint8(code)).count >= 4, wait_ms);
        QVERIFY(!reads_of(sent, channel, quint8(code)).asked);
        const std::vector<quint8> polled = conn->poll_codes(channel);
        QVERIFY(std::find(polled.begin(), polled.end(), quint8(code)) == polled.end());
        QVERIFY(std::find(polled.begin(), polled.end(), quint8(param_state)) != polled.end());

        tabs.setCurrentIndex(0);
        sent.clear();
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(sent, channel, quint8(code)).asked, wait_ms);
        view->bind(nullptr, 0);
        conn->stop();
    }
};

int run_full_station_tests(int argc, char **argv)
{
    TestFullStation tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_full_station.moc"
