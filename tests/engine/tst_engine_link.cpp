// The engine against a module peer on loopback TCP: sessions, requests, polling, commands and link loss.
#include "enginefixture.h"
#include "param_code.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace tavo;
using namespace engine_testing;

using value_report = QMap<quint8, QByteArray>;

namespace {

// Builds the data part of a read request: one zero byte, then the codes in the order given.
// read_codes({ param_state }) gives 00 01, and an empty list leaves the zero byte alone.
QByteArray read_codes(std::initializer_list<quint8> codes)
{
    QByteArray data(1, '\0');
    for (const quint8 c : codes)
        data.append(char(c));
    return data;
}

QByteArray info_request()
{
    // The first read after a session opens asks for the engine's own info_param_codes, so a change
    // to that table changes the expected frame with it.
    return QByteArray(1, '\0')
        + QByteArray(reinterpret_cast<const char *>(info_param_codes.data()), int(info_param_codes.size()));
}

// Strips frames down to their data, in the order the peer returned them, so that a whole exchange
// can be compared as one list.
QList<QByteArray> data_of(const QList<received_frame> &frames)
{
    QList<QByteArray> list;
    for (const received_frame &f : frames)
        list.append(f.data());
    return list;
}

} // namespace

// Runs a real worker thread against a ModulePeer. A test usually scripts the peer first, then
// calls connect_to_peer, then waits with the QTRY macros, which keep this thread's event loop
// turning so that the peer can answer. Results are read from both ends: the peer's frames show
// what arrived, while the connection's records show what was written, when, and in which thread.
class TestEngineLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModulePeer> peer;
    std::unique_ptr<RecordingConnectivity> conn;

    // A started connection to the peer with the given channels, each polling poll_set.
    void connect_to_peer(const QList<quint16> &channels, const std::vector<quint8> &poll_set = {},
        int send_interval = TavoConnectivity::default_send_interval, int poll_period = 1000)
    {
        conn = std::make_unique<RecordingConnectivity>();
        // Recording has to begin before start(), or the log could miss its first entries, which
        // the connect test compares.
        conn->record_worker_signals();
        conn->set_send_interval(send_interval);
        conn->set_poll_period(poll_period);
        // The address comes from the running peer, so the peer must exist before this helper is
        // called; init() sees to that.
        conn->set_connection_string(peer->connection_string());
        for (const quint16 ch : channels) {
            conn->add_channel(ch, 1);
            conn->add_poll_codes(ch, poll_set);
        }
        conn->start();
        QTRY_VERIFY(peer->has_client());
    }
    // Only the low byte tells whether the session is open. Higher bits can hold a session number
    // while that byte is 0, so the value must be masked and not merely tested for non-zero.
    bool session_open(quint16 channel) const { return (conn->session_value(channel) & 0xFF) == 1; }
    QList<QByteArray> reads_of(quint16 channel) const
    {
        return data_of(peer->frames(packet_type::read_params, channel));
    }

private slots:
    // QtTest calls this before each test function and each data row, so recorded frames, silent
    // channels and preset values do not carry over.
    void init() { peer = std::make_unique<ModulePeer>(); }
    void cleanup()
    {
        // The connection goes first. With the order reversed, its worker would see the link drop
        // and could try to reconnect in the middle of the teardown.
        conn.reset();
        peer.reset();
    }

    void connect_sendsOneSessionFramePerChannel_firstAtOnceThenPaced()
    {
        // With no channel answered, no session opens and no info or method reads mix with the
        // session frames, so the first three writes are exactly the three openings.
        for (const quint8 ch : { 1, 2, 3 })
            peer->set_silent(ch);
        // The channels are added as 3, 1, 2 and still expected as 1, 2, 3: the opening order
        // follows the channel number. The short poll period of 400 ms brings the repeated requests
        // soon.
        connect_to_peer({ 3, 1, 2 }, {}, TavoConnectivity::default_send_interval, 400);
        QTRY_COMPARE(peer->frames(packet_type::session).size(), 3);

        const QList<received_frame> sessions = peer->frames(packet_type::session);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sessions[i].channel(), quint8(i + 1));
            QCOMPARE(sessions[i].data(), QByteArray(1, '\1'));
            QCOMPARE(sessions[i].session(), session_byte);
            // The sequence number counts frames across the link and not per channel: channels 1, 2
            // and 3 carry 1, 2 and 3.
            QCOMPARE(sessions[i].sequence(), quint8(i + 1));
        }
        // Times are taken at the write, as arrival times at the peer would include the delays of
        // this thread's event loop.
        const QList<qint64> sent_at = conn->sent_at();
        QVERIFY2(sent_at[1] - sent_at[0] >= 90, "second session frame left too early");
        QVERIFY2(sent_at[2] - sent_at[1] >= 90, "third session frame left too early");
        // The first session frame is logged ahead of the connected signal, which shows that it
        // does not wait for a tick of the send timer.
        const QStringList log = conn->worker_log();
        QCOMPARE(log.mid(0, 2), (QStringList { "send 16 ch1", "connected" }));

        // Unanswered, each asks again a poll period later; the count restarted after the opening frames.
        QTRY_VERIFY(peer->frames(packet_type::session).size() >= 4);
        // Index 3 is the first repeat, after the three openings at 0 to 2. Its sequence number is
        // 1 again, not 4.
        const received_frame again = peer->frames(packet_type::session).at(3);
        QCOMPARE(again.channel(), quint8(1));
        QCOMPARE(again.sequence(), quint8(1));
    }

    void sessionReply_bringsInfoThenMethodThenPollSet()
    {
        // The poll codes are given in another order than the expected frame has them, so the test
        // also fixes that the engine arranges the codes itself.
        connect_to_peer({ 1, 2 }, { param_voltage, param_state, param_current });
        const QList<QByteArray> expected { info_request(), read_codes({ param_method }),
            read_codes({ param_state, param_current, param_voltage }) };
        // Only channel 2 is waited for; the comparison below then requires channel 1 to have its
        // three reads by that time too. Later polls are cut off by mid(0, 3).
        QTRY_VERIFY(reads_of(2).size() >= 3);
        for (const quint16 ch : { 1, 2 }) {
            QCOMPARE(reads_of(ch).mid(0, 3), expected);
            QVERIFY(session_open(ch));
        }
        for (const received_frame &f : peer->frames(packet_type::read_params))
            QCOMPARE(f.session(), session_byte);
    }

    // Each row gives the state the link knows beforehand, the unasked report, the exact reads up
    // to and including the next poll, and the least time between the first read and that poll.
    // Zero skips the time check.
    void stateChange_requestsWhatTheNewStateNeeds_data()
    {
        QTest::addColumn<quint16>("before");
        QTest::addColumn<value_report>("report");
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<int>("min_gap_ms");

        const QByteArray poll = read_codes({ param_state, param_current });
        const QByteArray method = read_codes({ param_method });
        const QByteArray results = read_codes({ param_results });
        const auto state = [](quint16 s) { return QMap<quint8, QByteArray> { { param_state, u16_bytes(s) } }; };
        const QMap<quint8, QByteArray> code14 { { param_14, u32_bytes(7) } };

        // Values streamed into a row must have exactly the column's type, hence the quint16 casts;
        // a plain int would make QtTest abort.
        QTest::newRow("idle to running") << quint16(0) << state(0x20) << QList<QByteArray> { method, poll } << 0;
        QTest::newRow("paused to running") << quint16(0x40) << state(0x20) << QList<QByteArray> { method, poll } << 0;
        QTest::newRow("running to paused") << quint16(0x20) << state(0x40) << QList<QByteArray> { poll } << 0;
        // Leaving the running state for stopped fetches the results, and the poll must keep its
        // distance from that request. A pause fetches nothing extra, as the row above shows.
        QTest::newRow("running to stopped") << quint16(0x20) << state(0) << QList<QByteArray> { results, poll } << 90;
        // The same code 14 report brings a method read while running, but nothing beyond the
        // ordinary poll while paused.
        QTest::newRow("code 14 while running") << quint16(0x20) << code14 << QList<QByteArray> { method, poll } << 0;
        QTest::newRow("code 14 while paused") << quint16(0x40) << code14 << QList<QByteArray> { poll } << 0;
    }
    void stateChange_requestsWhatTheNewStateNeeds()
    {
        QFETCH(quint16, before);
        // The value_report alias is needed here: the comma in QMap<quint8, QByteArray> would split
        // the macro's arguments.
        QFETCH(value_report, report);
        QFETCH(QList<QByteArray>, reads);
        QFETCH(int, min_gap_ms);
        const QByteArray poll = read_codes({ param_state, param_current });

        // The starting state has to be known to the link before the report, because only a
        // difference from the held state counts as a transition. It is set before connecting so
        // that the first poll already brings it.
        peer->set_value(1, param_state, u16_bytes(before));
        peer->set_value(1, param_current, u32_bytes(1500));
        connect_to_peer({ 1 }, { param_state, param_current }, TavoConnectivity::default_send_interval, 600);
        QTRY_VERIFY(conn->param_value(1, param_current).isValid());
        QCOMPARE(conn->channel_params(1).value(param_state).to_u16(), before);
        // Report right after a timer poll was answered, so the next one is a whole period away.
        QTRY_VERIFY(conn->queued_frames().isEmpty());
        // Clearing here makes the next wait match a fresh timer poll and not one left over from
        // connecting.
        peer->clear_frames();
        QTRY_VERIFY(reads_of(1).contains(poll));
        QTRY_VERIFY(conn->queued_frames().isEmpty());

        // A second clearing drops that timer poll, so whatever is collected from here on follows
        // the report.
        peer->clear_frames();
        peer->push(1, report);
        // The poll ends what the report set off: at once after a transition, else at the next period.
        QTRY_VERIFY(reads_of(1).contains(poll));
        const QList<received_frame> frames = peer->frames(packet_type::read_params, 1);
        QList<QByteArray> got;
        // Collects up to the first poll and stops, since further periodic polls may already have
        // arrived. For running to stopped this gives results, then poll; for running to paused,
        // the poll alone.
        for (const received_frame &f : frames) {
            got.append(f.data());
            if (f.data() == poll)
                break;
        }
        QCOMPARE(got, reads);
        if (min_gap_ms > 0) {
            // Measured where the frames were written: arrival at the peer depends on its own load.
            qint64 request_at = -1;
            qint64 poll_at = -1;
            const QList<QByteArray> sent = conn->sent();
            const QList<qint64> sent_at = conn->sent_at();
            // The scan covers everything sent since the connection was made. Polls from before the
            // results request are passed over because request_at is still -1, and the poll_at < 0
            // test keeps the first poll after it.
            for (int i = 0; i < sent.size(); ++i) {
                if (sent[i].mid(int(frame_header_size)) == reads.at(0))
                    request_at = sent_at[i];
                else if (request_at >= 0 && sent[i].mid(int(frame_header_size)) == poll && poll_at < 0)
                    poll_at = sent_at[i];
            }
            QVERIFY(request_at >= 0 && poll_at >= 0);
            QVERIFY(poll_at - request_at >= min_gap_ms);
        }
    }

    // A write from another thread is posted as a control event and turned into a frame by the
    // worker; a write made in the worker's own thread skips the event. Both paths must end in one
    // frame.
    void write_fromGuiThread_travelsThroughControlEvent()
    {
        connect_to_peer({ 1 });
        QTRY_VERIFY(session_open(1));
        // The second half of the test relies on an idle queue, so the opening reads have to be
        // finished first.
        QTRY_VERIFY(conn->queued_frames().isEmpty());

        const QByteArray value = u16_bytes(0x0102);
        conn->write_param(1, 0x31, value);
        QTRY_COMPARE(peer->frames(packet_type::write_param, 1).size(), 1);
        // The data of a write is the code, the length of the value and the value itself: 31 02,
        // then two bytes.
        QCOMPARE(peer->frames(packet_type::write_param, 1).at(0).data(), QByteArray("\x31\x02", 2) + value);
        const QList<handled_event> handled = conn->handled();
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled[0].kind, int(QChannelControlEvent::param_write));
        QCOMPARE(handled[0].channel, 1);
        QCOMPARE(handled[0].code, 0x31);
        QCOMPARE(handled[0].data, value);
        QVERIFY(handled[0].in_worker_thread);

        // From the worker's own thread the frame is queued (here: written, the queue being idle) within the call.
        int sent_within_call = 0;
        // The lambda fills a local by reference that is read right afterwards, so in_worker has to
        // return only after the lambda has run.
        conn->in_worker([&] {
            const int before = conn->sent().size();
            conn->write_param(1, 0x32, value);
            // Counts the frame wherever it ended up. With 5 frames sent before, a direct write
            // gives 6 - 5 + 0 = 1 and a queued one 5 - 5 + 1 = 1. This holds only if the queue was
            // empty on entry.
            sent_within_call = conn->sent().size() - before + conn->queued_frames().size();
        });
        QCOMPARE(sent_within_call, 1);
        // Still one handled event, the one from the GUI thread: the call inside the worker posted
        // none.
        QCOMPARE(conn->handled().size(), 1);
    }

    // Starting a channel sends its installed method first and the running state second. The
    // position of the two writes is checked, so a method frame sent already by set_channel_method
    // would fail the test.
    void startChannel_writesMethodThenRunState()
    {
        connect_to_peer({ 1 });
        QTRY_VERIFY(session_open(1));
        method_full_t method;
        method.stages.resize(2);
        method.stages[0].pos = 1;
        method.stages[1].pos = 2;
        conn->set_channel_method(1, method);
        conn->start_channel(1);
        QTRY_COMPARE(peer->frames(packet_type::write_param, 1).size(), 2);
        const QList<received_frame> writes = peer->frames(packet_type::write_param, 1);
        QCOMPARE(quint8(writes[0].data().at(0)), quint8(param_method));
        // Code 1, length 2, then 0x0020 with the low byte first. The explicit size of 4 is needed
        // because the literal contains a zero byte.
        QCOMPARE(writes[1].data(), QByteArray("\x01\x02\x20\x00", 4));
    }

    void write_withoutOpenSession_queuesNothing_data()
    {
        QTest::addColumn<quint16>("channel");
        QTest::newRow("session unanswered") << quint16(2);
        QTest::newRow("channel not configured") << quint16(9);
    }
    void write_withoutOpenSession_queuesNothing()
    {
        QFETCH(quint16, channel);
        // Channel 2 is configured but never gets its session, while channel 9 is not added at all;
        // channel 1 opening shows that the link itself works.
        peer->set_silent(2);
        connect_to_peer({ 1, 2 });
        QTRY_VERIFY(session_open(1));

        // Starts at -1 so that a lambda that never ran cannot pass for zero queued frames.
        int queued = -1;
        conn->in_worker([&] {
            // Sent and queued frames are added up on both sides, so a frame moving from the queue
            // to the link would not change the result. The worker is busy with this lambda, so its
            // timers cannot add frames in between.
            const int before = conn->sent().size() + conn->queued_frames().size();
            conn->write_param(channel, param_state, u16_bytes(0x20));
            queued = conn->sent().size() + conn->queued_frames().size() - before;
        });
        QCOMPARE(queued, 0);

        conn->write_param(channel, param_state, u16_bytes(0x20));
        // The frames may be inspected only once the worker has handled the event; before that, the
        // absence of a write would prove nothing.
        QTRY_COMPARE(conn->handled().size(), 1);
        // Byte 4 of a frame holds the packet type and byte 1 the channel, here and in the other
        // checks on raw frames.
        for (const QByteArray &f : conn->sent())
            QVERIFY(packet_type(quint8(f.at(4))) != packet_type::write_param);
        for (const QByteArray &f : conn->queued_frames())
            QVERIFY(packet_type(quint8(f.at(4))) != packet_type::write_param);
    }

    void stop_closesOpenSessionsBeforeTheLinkCloses()
    {
        peer->set_silent(3);
        connect_to_peer({ 1, 2, 3 });
        QTRY_VERIFY(session_open(1) && session_open(2));
        QSignalSpy link(conn.get(), &TavoConnectivity::sig_connect);

        conn->stop();
        // Checked without waiting: the signal that the link is down must have been emitted by the
        // time stop() returns.
        QCOMPARE(link.size(), 1);
        QCOMPARE(link.at(0).at(0).toBool(), false);
        for (const quint16 ch : { 1, 2, 3 })
            QVERIFY(!session_open(ch));
        // An opening and a closing frame share the session type and differ only in their data
        // byte, 1 for open and 0 for close.
        const auto closed = [this] {
            QList<quint8> channels;
            for (const received_frame &f : peer->frames(packet_type::session)) {
                if (f.data() == QByteArray(1, '\0'))
                    channels.append(f.channel());
            }
            return channels;
        };
        // Only open sessions are closed.
        QTRY_COMPARE(closed(), (QList<quint8> { 1, 2 }));
    }

    // Every link closes its sessions at the same time: the second link's closing frame leaves while the first,
    // at a slow pace, still sends its own (one link after another, a full station took seconds to quit). And each
    // is waited for: the third, slowest to close, has sent every closing frame when stop_all returns, though it
    // no longer counts as running once told to quit.
    void stopAll_linksCloseTheirSessionsTogether_andAreWaitedFor()
    {
        connect_to_peer({ 1, 2, 3, 4 }, {}, 100);
        // The peers are declared before the links that use them, so on leaving the function the
        // links are destroyed first.
        ModulePeer second_peer;
        ModulePeer third_peer;
        RecordingConnectivity second;
        RecordingConnectivity third;
        const std::pair<RecordingConnectivity *, ModulePeer *> more[] = {
            { &second, &second_peer },
            { &third, &third_peer },
        };
        for (const auto &[link, link_peer] : more) {
            link->record_worker_signals();
            link->set_send_interval(100);
            link->set_connection_string(link_peer->connection_string());
            // The number of channels sets how long a link takes to close: at 100 ms a frame, one
            // for the second, four for the first (some 300 ms) and eight for the third (some 700
            // ms).
            link->add_channel(1, 1);
            if (link == &third) {
                for (quint16 ch = 2; ch <= 8; ++ch)
                    link->add_channel(ch, 1);
            }
            link->start();
        }
        const auto all_open = [](const TavoConnectivity &link, int channels) {
            for (quint16 ch = 1; ch <= channels; ++ch) {
                if ((link.session_value(ch) & 0xFF) != 1)
                    return false;
            }
            return true;
        };
        // Every session must be open before stopping, since only open ones get a closing frame.
        // Openings are paced as well, so the limit is wider than QTRY_VERIFY's usual five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(all_open(*conn, 4) && all_open(second, 1) && all_open(third, 8), 10000);

        // A shared counter numbers the two events as they happen, and 0 means not seen. The
        // expected outcome is second_began = 1 and first_closed = 2.
        std::atomic<int> order { 0 };
        std::atomic<int> first_closed { 0 };
        std::atomic<int> second_began { 0 };
        std::atomic<bool> stopping { false };
        // A direct connection runs the handler in the emitting worker at the moment of the signal,
        // which keeps the numbering true while this thread is held in stop_all. The handlers run
        // in different threads, hence the atomics.
        connect(conn.get(), &TavoConnectivity::sig_connect, conn.get(), [&](bool up) {
            if (!up && stopping)
                first_closed = ++order;
        }, Qt::DirectConnection);
        connect(&second, &TavoConnectivity::sig_send_packet, &second, [&](const QByteArray &frame) {
            // The stopping flag keeps out opening frames, which have the same packet type, and the
            // test for 0 keeps the number of the first closing frame.
            if (stopping && packet_type(quint8(frame.at(4))) == packet_type::session && second_began == 0)
                second_began = ++order;
        }, Qt::DirectConnection);
        const int third_sent_before = third.sent().size();

        stopping = true;
        TavoConnectivity::stop_all();
        QVERIFY(first_closed != 0);
        QVERIFY(second_began != 0);
        QVERIFY2(second_began < first_closed, "the second link began to close only after the first had closed");
        int closing = 0;
        // Counts only what the third link wrote after the snapshot, and does so as soon as
        // stop_all has returned, without waiting: a link left to finish by itself would show fewer
        // than eight.
        for (const QByteArray &frame : third.sent().mid(third_sent_before)) {
            if (packet_type(quint8(frame.at(4))) == packet_type::session)
                ++closing;
        }
        QCOMPARE(closing, 8);
    }

    void peerDrop_forgetsSessions()
    {
        connect_to_peer({ 1, 2 });
        QTRY_VERIFY(session_open(1) && session_open(2));
        SignalLog link(conn.get(), &TavoConnectivity::sig_connect);
        peer->drop();
        QTRY_COMPARE(link.size(), 1);
        QCOMPARE(link.at(0).at(0).toBool(), false);
        // Sessions and queue are checked as soon as the signal is seen, so they have to be cleared
        // by then. A later reconnect would queue new session frames.
        QVERIFY(!session_open(1));
        QVERIFY(!session_open(2));
        QVERIFY(conn->queued_frames().isEmpty());
    }

    void removeChannel_onOpenLink_sendsClosingFrame()
    {
        connect_to_peer({ 1, 2 });
        QTRY_VERIFY(session_open(2));
        QVERIFY(conn->remove_channel(2));
        QVERIFY(!conn->has_channel(2));
        // Removing the same channel again reports false and, as the count of handled events at the
        // end confirms, posts nothing to the worker.
        QVERIFY(!conn->remove_channel(2));
        QTRY_VERIFY(data_of(peer->frames(packet_type::session, 2)).contains(QByteArray(1, '\0')));

        // A stopped link sends nothing and still removes.
        conn->stop();
        const int frames = peer->frames().size();
        QVERIFY(conn->remove_channel(1));
        QCOMPARE(conn->channel_count(), 0);
        // The single event is from removing channel 2 on the open link; with the link stopped,
        // channel 1 was removed without one.
        QCOMPARE(conn->handled().size(), 1);
        QCOMPARE(peer->frames().size(), frames);
    }

    void answers_areReadWhileFramesKeepLeaving_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("send_interval");
        QTest::newRow("30 channels, 5 ms") << 30 << 5;
        QTest::newRow("12 channels, 20 ms") << 12 << 20;
    }

    // Frames that wait for no answer (a session frame per channel at connect) leave back to back. What the module
    // answers meanwhile is read as it comes, not only once the queue has run dry: by the time the last channel's
    // session frame leaves, most of the channels before it have their session open.
    void answers_areReadWhileFramesKeepLeaving()
    {
        QFETCH(int, channels);
        QFETCH(int, send_interval);
        // Set up by hand and not through connect_to_peer, because the handler below must be
        // connected before start() to see the session frames leave.
        conn = std::make_unique<RecordingConnectivity>();
        conn->set_send_interval(send_interval);
        // No poll comes in between.
        conn->set_poll_period(600000);
        conn->set_connection_string(peer->connection_string());
        for (int ch = 1; ch <= channels; ++ch)
            conn->add_channel(quint16(ch), 1);
        // Written in the worker's thread and read here; -1 means the last channel's session frame
        // was never seen, which fails the check.
        std::atomic<int> open_before_last { -1 };
        RecordingConnectivity *c = conn.get();
        connect(
            c, &TavoConnectivity::sig_send_packet, c,
            [c, channels, &open_before_last](const QByteArray &frame) {
                if (packet_type(quint8(frame.at(4))) != packet_type::session || quint8(frame.at(1)) != channels)
                    return;
                // Taken at the moment the last channel's frame is sent, so it counts only the
                // answers the worker had already read. With 30 channels at least 15 of the other
                // 29 must be open, with 12 at least 6 of 11.
                int open = 0;
                for (int ch = 1; ch < channels; ++ch)
                    open += (c->session_value(quint16(ch)) & 0xFF) == 1 ? 1 : 0;
                // The exchange succeeds only while the value is still -1, so a repeated session
                // frame for the last channel cannot replace the first count with a better one.
                int unset = -1;
                open_before_last.compare_exchange_strong(unset, open);
            },
            Qt::DirectConnection);
        conn->start();
        QTRY_VERIFY(session_open(quint16(channels)));
        QVERIFY2(open_before_last.load() >= channels / 2,
            qPrintable(QStringLiteral("%1 of %2 sessions open as the last session frame left")
                           .arg(open_before_last.load())
                           .arg(channels - 1)));
        // One session frame per channel also shows that no channel had to ask twice.
        for (int ch = 1; ch <= channels; ++ch)
            QCOMPARE(peer->frames(packet_type::session, ch).size(), 1);
    }

    // Polls come faster than a paced queue lets frames go: each channel keeps at most one poll waiting, so a
    // command queued behind them leaves within one frame per channel.
    void manyPolledChannels_queueStaysBounded()
    {
        constexpr int channels = 30;
        constexpr int send_interval = 5;
        // Thirty channels want 30 polls every 50 ms, but at 5 ms a frame only about 10 can leave.
        // Without a limit the queue would grow by some 20 frames a period, about 1200 over the 60
        // periods of this test.
        constexpr int poll_period = 50;
        QList<quint16> numbers;
        for (quint16 ch = 1; ch <= channels; ++ch) {
            numbers.append(ch);
            peer->set_value(quint8(ch), param_state, u16_bytes(0x20));
            peer->set_value(quint8(ch), param_voltage, u32_bytes(12000 + ch));
        }
        connect_to_peer(numbers, { param_state, param_voltage }, send_interval, poll_period);
        QTRY_VERIFY(session_open(channels));
        QElapsedTimer elapsed;
        elapsed.start();
        // A plain delay of 3 s written as a QTRY, which keeps the event loop running so that the
        // peer goes on answering. The extra 5 s only keep the macro from giving up first.
        QTRY_VERIFY_WITH_TIMEOUT(elapsed.hasExpired(60 * poll_period), 60 * poll_period + 5000);

        QMap<int, int> polls_waiting;
        for (const QByteArray &f : conn->queued_frames()) {
            // Other packet types may wait as well; the limit of one per channel is checked for
            // reads alone.
            if (packet_type(quint8(f.at(4))) == packet_type::read_params)
                ++polls_waiting[quint8(f.at(1))];
        }
        for (auto it = polls_waiting.cbegin(); it != polls_waiting.cend(); ++it)
            QVERIFY2(it.value() <= 1,
                qPrintable(QStringLiteral("channel %1 has %2 polls waiting").arg(it.key()).arg(it.value())));

        conn->stop_channel(15);
        QTRY_COMPARE(conn->handled().size(), 1);
        const handled_event stop = conn->handled().at(0);
        // The queue length right after the stop was queued: at most one poll for each of the 30
        // channels plus the stop itself, 31 in all, or roughly 155 ms at this pace.
        QVERIFY2(stop.queued_after <= channels + 1, qPrintable(QString::number(stop.queued_after)));
        QTRY_COMPARE(peer->frames(packet_type::write_param, 15).size(), 1);
    }
};

// Returns qExec's result, which is zero when everything passed. The caller must already have
// created the application object, since the tests depend on a running event loop.
int run_engine_link_tests(int argc, char **argv)
{
    TestEngineLink t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_engine_link.moc"
