// The line viewer, the packet monitor and the status icon strip, fed the frames a connection emits.
#include "channelscript.h"
#include "param_code.h"
#include "qtextviewer.h"
#include "tavomonitor.h"
#include "tavorelaybase.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace tavo;
using namespace overview_testing;

namespace {

// Returns the resource path the strip stores in the label's "pix" property. A label whose property
// was never set reads as an empty string, the same as one showing no icon.
QString pix(const TavoRelayBase &strip, const char *label)
{
    return strip.findChild<QLabel *>(QLatin1String(label))->property("pix").toString();
}

// An empty name gives an empty string instead of the bare icon directory, so it compares equal to
// a blank label.
QString icon(const char *name)
{
    return name[0] ? QStringLiteral(":/tavo/icons/%1").arg(QLatin1String(name)) : QString();
}

// Takes a snapshot with the oldest line first; text added to the viewer later does not appear in
// it.
QStringList lines(const QTextViewer &viewer)
{
    QStringList all;
    for (int i = 0; i < viewer.line_count(); ++i)
        all.append(viewer.line_text(i));
    return all;
}

} // namespace

// Tests the widgets against a connection that is never started: frames and link events come from
// the script helpers or from emitting its signals directly. Channel 3 is the one usually bound,
// and channel 4 supplies traffic that must be ignored.
class TestMonitorStatus : public QObject
{
    Q_OBJECT

    std::unique_ptr<TavoConnectivity> conn;

private slots:
    // Qt Test calls this before every test function and every data row, so sessions and counters
    // never carry over.
    void init() { conn = make_connection(QStringLiteral("Стенд"), { 3, 4 }); }
    // Widgets are locals of the test bodies, so they are gone before the connection they were
    // bound to.
    void cleanup() { conn.reset(); }

    void viewer_keepsTheNewestLines_andStaysAtTheEnd()
    {
        QTextViewer viewer;
        viewer.resize(300, 200);
        viewer.show();
        // One line over the limit, so exactly one is dropped: "0" goes, "1" becomes the first and
        // the last is still total - 1.
        const int total = int(viewer.max_lines()) + 1;
        for (int i = 0; i < total; ++i)
            viewer.line_add(QString::number(i));
        QCOMPARE(viewer.line_count(), int(viewer.max_lines()));
        QCOMPARE(viewer.line_text(0), QStringLiteral("1"));
        QCOMPARE(viewer.line_text(viewer.line_count() - 1), QString::number(total - 1));
        // A line takes the font height plus 2 pixels; the division counts only whole lines, so the
        // newest line ends up fully visible at the bottom.
        const int visible = viewer.height() / (viewer.fontMetrics().height() + 2);
        QCOMPARE(viewer.top_line(), viewer.line_count() - visible);
    }

    void viewer_coalescesABurstIntoOneRepaint()
    {
        QTextViewer viewer;
        viewer.resize(300, 200);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // Repaints caused by showing the window must be over before the count is taken, or they
        // would be added to the burst's single one.
        QTRY_VERIFY(!viewer.repaint_pending());
        const quint64 before = viewer.paint_count();
        for (int i = 0; i < 500; ++i)
            viewer.line_add(QStringLiteral("line %1").arg(i));
        // The event loop has not run since the first line was added, so the repaint is still only
        // scheduled.
        QVERIFY(viewer.repaint_pending());
        QTRY_VERIFY(viewer.paint_count() > before);
        QCOMPARE(viewer.paint_count(), before + 1);
    }

    void viewer_wheelAndScrollBars()
    {
        QTextViewer viewer;
        QScrollBar v(Qt::Vertical), h(Qt::Horizontal);
        viewer.set_scrollbars(&v, &h);
        viewer.resize(200, 40);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        for (int i = 0; i < 10; ++i)
            viewer.line_add(QStringLiteral("%1 a rather long line").arg(i));
        // Paints at once instead of waiting for the event loop, so the scroll bar checks below see
        // the ten lines already drawn.
        viewer.repaint();
        // The maximum is the index of the last of ten lines, not ten less the visible ones, so
        // even the last line can be scrolled to the top.
        QCOMPARE(v.maximum(), 9);
        QCOMPARE(v.value(), viewer.top_line());
        QVERIFY(h.maximum() > 1);

        v.setValue(0);
        QCOMPARE(viewer.top_line(), 0);
        QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&viewer, &up);
        QCOMPARE(viewer.top_line(), 0);
        // One notch down moves the view by a single line, from 0 to 1.
        QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&viewer, &down);
        QCOMPARE(viewer.top_line(), 1);

        // The horizontal bar counts characters, not pixels: value 3 makes column 3 the first one
        // shown.
        h.setValue(3);
        QCOMPARE(viewer.first_column(), 3);
    }

    void monitor_showsFramesOfItsChannelInHex_withoutChecksum()
    {
        TavoMonitor monitor;
        monitor.bind(conn.get(), 3);
        QCOMPARE(monitor.viewer()->line_count(), 1);
        // Everything before the first separator is cut off, so the check does not depend on what
        // the header line starts with.
        QCOMPARE(monitor.viewer()->line_text(0).section(QStringLiteral(" : "), 1),
            QStringLiteral("Подключено : Стенд канал № 3"));

        const QByteArray reply = session_reply_frame(3);
        open_session(*conn, 3);
        // Channel 4 shares the connection, but its session reply must add nothing, or the count of
        // five lines below would grow.
        open_session(*conn, 4);
        report(*conn, 3, { { quint8(param_state), QByteArray("\x21", 1) } });
        const QStringList shown = lines(*monitor.viewer());
        // Header, then the session reply and the report, each a stamp line and a body line.
        QCOMPARE(shown.size(), 5);
        const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} : RX$"));
        QVERIFY2(stamp.match(shown.at(1)).hasMatch(), qPrintable(shown.at(1)));
        // The last byte of the frame is the checksum, which the monitor leaves out; the rest is
        // upper-case hex separated by spaces.
        QCOMPARE(shown.at(2), QString::fromLatin1(reply.left(reply.size() - 1).toHex(' ').toUpper()));
        // A report of one entry with a one-byte value: data length 3, so 10 bytes shown.
        const QStringList bytes = shown.at(4).split(QLatin1Char(' '));
        // Seven header bytes (start, channel, session, sequence, type and two of length) plus
        // three of data make 10, so mid(7) below is the data and ends with the reported 21.
        QCOMPARE(bytes.size(), 10);
        QCOMPARE(bytes.mid(0, 2), (QStringList { "5A", "03" }));
        QCOMPARE(bytes.mid(7), (QStringList { "01", "01", "21" }));
        QCOMPARE(monitor.viewer()->line_color(4), monitor.viewer()->palette().color(QPalette::Link));
    }

    // Each row names the one button to click and says which directions must still be shown
    // afterwards.
    void monitor_filters_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("rx_shown");
        QTest::addColumn<bool>("tx_shown");
        QTest::newRow("both") << QString() << true << true;
        QTest::newRow("rx off") << QStringLiteral("tbMonRx") << false << true;
        QTest::newRow("tx off") << QStringLiteral("tbMonTx") << true << false;
        QTest::newRow("paused") << QStringLiteral("tbMonPause") << false << false;
    }
    void monitor_filters()
    {
        QFETCH(QString, button);
        QFETCH(bool, rx_shown);
        QFETCH(bool, tx_shown);
        TavoMonitor monitor;
        monitor.bind(conn.get(), 3);
        // All filters start open, so one click closes one; the "both" row names no button and
        // clicks nothing.
        if (!button.isEmpty())
            monitor.findChild<QPushButton *>(button)->click();
        const QByteArray frame = report_frame(3, { { quint8(param_state), QByteArray("\x21", 1) } });
        emit conn->sig_recv_packet(frame);
        QByteArray sent = frame;
        // The same frame serves for both directions; only its first byte changes, to the start
        // byte of frames going to the module.
        sent[0] = char(start_to_module);
        emit conn->sig_send_packet(sent);
        // A sent frame of channel 4 must not show, so the TX count below stays at one.
        emit conn->sig_send_packet(report_frame(4, {}));
        emit conn->sig_device_error(QStringLiteral("обрыв"));
        const QStringList shown = lines(*monitor.viewer());
        // Only stamp lines contain ": RX" or ": TX", so each frame counts once although it takes
        // two lines.
        QCOMPARE(shown.filter(QStringLiteral(": RX")).size(), rx_shown ? 1 : 0);
        QCOMPARE(shown.filter(QStringLiteral(": TX")).size(), tx_shown ? 1 : 0);
        // Link events obey only the pause.
        QCOMPARE(shown.filter(QStringLiteral(": обрыв")).size(), button == QLatin1String("tbMonPause") ? 0 : 1);
    }

    void monitor_clearButtonAndUnbindEmptyIt()
    {
        TavoMonitor monitor;
        monitor.bind(conn.get(), 3);
        emit conn->sig_connect(true);
        QVERIFY(lines(*monitor.viewer()).last().endsWith(QStringLiteral("Связь установлена")));
        monitor.findChild<QPushButton *>(QStringLiteral("tbMonClear"))->click();
        QCOMPARE(monitor.viewer()->line_count(), 0);
        emit conn->sig_connect(false);
        QCOMPARE(monitor.viewer()->line_color(0), QColor(Qt::darkRed));
        // Unbinding empties the viewer and, unlike binding to a channel, writes no header line.
        monitor.bind(nullptr, 0);
        QCOMPARE(monitor.viewer()->line_count(), 0);
    }

    // Each row gives a state word and the icon expected on each of four labels; an empty string
    // means the label is blank.
    void relay_showState_data()
    {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<QString>("error_led");
        QTest::addColumn<QString>("relay");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("mode");
        // 0x23 contains 0x01, which switches the relay icon on, and 0x02, which means current out;
        // without 0x08 the mode is U.
        QTest::newRow("0x23 on, out, U") << 0x23u << "" << icon("relay_on.png") << icon("current_out.png")
                                         << icon("modeU.png");
        // The pause icon lives in another directory, so its path is written out. With neither 0x02
        // nor 0x04 set, no mode is shown.
        QTest::newRow("0x40 paused") << 0x40u << "" << icon("relay_off.png") << ":/data/icons/pause.png"
                                     << "";
        QTest::newRow("0x80 error") << 0x80u << icon("ledred.png") << icon("relay_off.png") << ""
                                    << "";
        // 0x180 is 0x80 and 0x100 together. Both want the same label, and the error icon takes it.
        QTest::newRow("0x180 error wins") << 0x180u << icon("ledred.png") << icon("relay_off.png") << ""
                                          << "";
        QTest::newRow("0x100 power") << 0x100u << icon("modeP.png") << icon("relay_off.png") << ""
                                     << "";
        QTest::newRow("0x04 in, U") << 0x04u << "" << icon("relay_off.png") << icon("current_in.png")
                                    << icon("modeU.png");
        // 0x06 sets both direction bits, 0x02 and 0x04; the outgoing one decides.
        QTest::newRow("0x06 out wins") << 0x06u << "" << icon("relay_off.png") << icon("current_out.png")
                                       << icon("modeU.png");
        QTest::newRow("0x0B I") << 0x0Bu << "" << icon("relay_on.png") << icon("current_out.png") << icon("modeI.png");
        QTest::newRow("0x14 U stab") << 0x14u << "" << icon("relay_off.png") << icon("current_in.png")
                                     << icon("modeUstab.png");
        // 0x1A is 0x10 + 0x08 + 0x02: 0x10 picks the "stab" variant and 0x08 makes it I, where
        // 0x14 above gives U.
        QTest::newRow("0x1A I stab") << 0x1Au << "" << icon("relay_off.png") << icon("current_out.png")
                                     << icon("modeIstab.png");
        // 0x42 has the pause bit 0x40 and the direction bit 0x02; the direction wins and the mode
        // is shown.
        QTest::newRow("0x42 runs, pause ignored")
            << 0x42u << "" << icon("relay_off.png") << icon("current_out.png") << icon("modeU.png");
    }
    void relay_showState()
    {
        QFETCH(quint32, state);
        QFETCH(QString, error_led);
        QFETCH(QString, relay);
        QFETCH(QString, direction);
        QFETCH(QString, mode);
        TavoRelayBase strip;
        strip.bind(conn.get(), 3);
        // Here the strip is bound before the session opens; the watchdog tests below do it the
        // other way round, and both orders must work.
        open_session(*conn, 3);
        // Set through a report, as a channel's state really arrives.
        report(*conn, 3, { { quint8(param_state), u16_value(quint16(state)) } });
        QCOMPARE(pix(strip, "lb_error_led"), error_led);
        QCOMPARE(pix(strip, "lb_relay_state"), relay);
        QCOMPARE(pix(strip, "lb_curr_dir"), direction);
        QCOMPARE(pix(strip, "lb_mode"), mode);
        const auto *label = strip.findChild<QLabel *>(QStringLiteral("lb_relay_state"));
        // The property is only a path; a non-null pixmap proves the picture was really loaded from
        // it.
        QCOMPARE(label->pixmap(Qt::ReturnByValue).isNull(), relay.isEmpty());
    }

    void relay_ignoresOtherChannels_andClearsOnUnbind()
    {
        TavoRelayBase strip;
        strip.bind(conn.get(), 3);
        open_session(*conn, 4);
        // State 0x01 would switch the relay icon on if the strip took it for its own channel's.
        report(*conn, 4, { { quint8(param_state), u16_value(0x01) } });
        QCOMPARE(pix(strip, "lb_relay_state"), icon("relay_off.png"));
        strip.bind(nullptr, 0);
        // An unbound strip is blank on all five labels, which differs from a bound channel whose
        // relay is off.
        for (const char *name : { "lb_txrx", "lb_error_led", "lb_mode", "lb_curr_dir", "lb_relay_state" })
            QCOMPARE(pix(strip, name), QString());
    }

    // The style page sets the font on the window or the application; the viewer's cached line height must follow,
    // or its lines overlap.
    void viewer_followsAFontChange_data()
    {
        QTest::addColumn<bool>("on_parent");
        QTest::newRow("font set on the viewer") << false;
        QTest::newRow("font handed down by the window") << true;
    }
    void viewer_followsAFontChange()
    {
        QFETCH(bool, on_parent);
        QWidget window;
        auto *viewer = new QTextViewer(&window);
        window.resize(400, 300);
        viewer->resize(400, 300);
        for (int i = 0; i < 40; ++i)
            viewer->line_add(QStringLiteral("line %1").arg(i));
        // Renders the viewer, which is never shown here, so that it has worked with the old font
        // before the font changes.
        viewer->grab();
        QFont big = viewer->font();
        // Three times the size, so a line height left over from the old font cannot pass the
        // checks below.
        big.setPointSize(big.pointSize() * 3);
        (on_parent ? static_cast<QWidget *>(&window) : viewer)->setFont(big);
        // For example, a font height of 45 gives a step of 47: the hint is 1880 for 40 lines, 300
        // / 47 fits 6 of them, and the top line is 34.
        const int step = QFontMetrics(big).height() + 2;
        QCOMPARE(viewer->sizeHint().height(), step * 40);
        // Still showing the newest lines, as many as fit at the new height.
        QCOMPARE(viewer->top_line(), 40 - viewer->height() / step);
    }

    void monitor_showsTheLinkCounters()
    {
        TavoMonitor monitor;
        monitor.bind(conn.get(), 3);
        open_session(*conn, 3);
        report(*conn, 3, {});
        // None of these three bytes is the 5A that starts a received frame, so all three count as
        // skipped.
        conn->handle_received(QByteArray::fromHex("010203"));
        // The two answers are the session reply and the empty report. The counters are refreshed
        // with a delay, hence the wait.
        QTRY_VERIFY(monitor.counters_shown().contains(QStringLiteral("Принято ответов: 2")));
        QVERIFY(monitor.counters_shown().contains(QStringLiteral("Пропущено байт: 3")));
        QVERIFY(monitor.counters_shown().contains(QStringLiteral("Переподключений: 0")));
        monitor.bind(nullptr, 0);
        QCOMPARE(monitor.counters_shown(), QString());
    }

    // The offline report lasts only until the channel is heard from again.
    void relay_channelAnswersAgain_showsItAtTheNextFrame()
    {
        TavoRelayBase strip;
        // A short interval makes the silence run out quickly.
        strip.set_watchdog_interval(20);
        open_session(*conn, 3);
        strip.bind(conn.get(), 3);
        // A report without parameters still counts as a sign of life.
        report(*conn, 3, {});
        QTRY_COMPARE(strip.toolTip(), QStringLiteral("Устройство не отвечает"));
        // One frame is enough: the tool tip and the receive icon are checked right after it,
        // without waiting.
        report(*conn, 3, {});
        QCOMPARE(strip.toolTip(), QStringLiteral("Стенд : 3 [ID-сессии 002b ]"));
        QCOMPARE(pix(strip, "lb_txrx"), icon("network-receive.png"));
        QVERIFY(strip.full_tool_tip().startsWith(strip.toolTip() + QLatin1Char('\n')));
        QVERIFY(strip.full_tool_tip().contains(QStringLiteral("Без ответа: 0")));
    }

    // A channel is heard from once per polling round; a link with many channels polls each one more rarely.
    void relay_silenceAllowsForThePollingRound_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("send_interval");
        QTest::addColumn<int>("seconds");
        // The rows fit three polling rounds rounded up to whole seconds, but no less than 3. Here
        // a round is 0.2 s, so the lower limit applies.
        QTest::newRow("two channels") << 2 << 100 << 3;
        // A round is 64 x 100 ms = 6.4 s; three take 19.2 s, rounded up to 20.
        QTest::newRow("64 channels at 100 ms") << 64 << 100 << 20;
        QTest::newRow("64 channels at 20 ms") << 64 << 20 << 4;
        // A round is 255 x 10 ms = 2.55 s; three take 7.65 s, rounded up to 8.
        QTest::newRow("255 channels at 10 ms") << 255 << 10 << 8;
    }
    void relay_silenceAllowsForThePollingRound()
    {
        QFETCH(int, channels);
        QFETCH(int, send_interval);
        QFETCH(int, seconds);
        QList<quint16> numbers;
        for (int ch = 1; ch <= channels; ++ch)
            numbers.append(quint16(ch));
        auto many = make_connection(QStringLiteral("Много"), numbers);
        // Set before binding, so the countdown read below reflects both the channel count and this
        // interval.
        many->set_send_interval(send_interval);
        TavoRelayBase strip;
        strip.bind(many.get(), 1);
        QCOMPARE(strip.countdown_reload(), seconds);
    }

    void relay_linkActivity_andWatchdog()
    {
        TavoRelayBase strip;
        strip.set_watchdog_interval(20);
        // Opened before the strip is bound, so the session reply is not among the frames the strip
        // counts.
        open_session(*conn, 3);
        strip.bind(conn.get(), 3);
        report(*conn, 3, {});
        QCOMPARE(strip.toolTip(), QStringLiteral("Стенд : 3 [ID-сессии 002b ]"));
        // Every fourth frame alternates the activity icon; the link is not up, which starts the cycle at idle.
        for (int i = 0; i < 3; ++i)
            report(*conn, 3, {});
        // The report before the loop and the three in it make four frames, which gives the first
        // icon of the cycle; the next four give the second.
        QCOMPARE(pix(strip, "lb_txrx"), icon("network-idle.png"));
        for (int i = 0; i < 4; ++i)
            report(*conn, 3, {});
        QCOMPARE(pix(strip, "lb_txrx"), icon("network-receive.png"));
        emit conn->sig_send_packet(report_frame(3, {}));
        QCOMPARE(pix(strip, "lb_txrx"), icon("network-transmit.png"));
        // Frames of another channel do not keep this one alive.
        open_session(*conn, 4);
        QTRY_COMPARE(strip.toolTip(), QStringLiteral("Устройство не отвечает"));
        QCOMPARE(pix(strip, "lb_txrx"), icon("network-offline.png"));

        // A link error replaces the offline message with its own text, word for word.
        emit conn->sig_device_error(QStringLiteral("Порт закрыт"));
        QCOMPARE(strip.toolTip(), QStringLiteral("Порт закрыт"));
    }
};

// Returns the result of qExec, which is zero only when no test failed.
int run_monitor_status_tests(int argc, char **argv)
{
    TestMonitorStatus tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_monitor_status.moc"
