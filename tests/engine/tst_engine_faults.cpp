// The engine when answers go missing, come late or arrive damaged; and its locks and threads under a link that
// keeps failing.
#include "enginefixture.h"
#include "moduleframes.h"
#include "param_code.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace tavo;
using namespace engine_testing;

namespace {

// Counts writes to the link made from any thread but the worker's own.
class ThreadCheckingConnectivity : public RecordingConnectivity
{
public:
    // The worker's thread calls this object's overrides until the link is stopped.
    ~ThreadCheckingConnectivity() override { stop(); }
    qint64 write(const char *data, qint64 len) override
    {
        if (QThread::currentThread() != thread)
            ++foreign_writes;
        return RecordingConnectivity::write(data, len);
    }
    std::atomic<int> foreign_writes { 0 };
};

QByteArray with_bad_checksum(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.back() ^ 0x5A);
    return frame;
}

} // namespace

class TestEngineFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModulePeer> peer;
    std::unique_ptr<ThreadCheckingConnectivity> conn;

    // A started connection to the peer whose sessions are open and whose first requests were answered; from
    // then on nothing is polled, so every read is one a test asked for.
    void connect_to_peer(const QList<quint16> &channels, int reply_timeout)
    {
        conn = std::make_unique<ThreadCheckingConnectivity>();
        conn->record_worker_signals();
        conn->set_reply_timeout(reply_timeout);
        conn->set_connection_string(peer->connection_string());
        for (const quint16 ch : channels) {
            conn->add_channel(ch, 1);
            peer->set_value(quint8(ch), param_max_voltage, u32_bytes(30000));
        }
        conn->start();
        QTRY_VERIFY(peer->has_client());
        // Each opened session brings the info set and the method request.
        QTRY_COMPARE(peer->frames(packet_type::read_params).size(), 2 * channels.size());
        QTRY_VERIFY(conn->queued_frames().isEmpty());
        QTRY_VERIFY(std::all_of(channels.begin(), channels.end(), [this](quint16 ch) {
            return conn->param_value(ch, param_max_voltage).isValid();
        }));
        peer->clear_frames();
    }
    int reads() const { return peer->frames(packet_type::read_params).size(); }

private slots:
    void init() { peer = std::make_unique<ModulePeer>(); }
    void cleanup()
    {
        conn.reset();
        peer.reset();
    }

    // The answer to the first request is lost: the second leaves once the reply timeout has passed. The lost
    // answer then comes after all; its values are taken, but it does not stand in for the second request's
    // answer, so the third request still waits for that one.
    void lostAnswer_holdsOnlyForTheTimeout_lateAnswerReleasesNothing()
    {
        constexpr int timeout = 1000;
        connect_to_peer({ 1, 2 }, timeout);
        peer->set_answer_reads(false);
        conn->request_param(1, param_voltage);
        conn->request_param(2, param_current);
        conn->request_param(1, param_state);
        QTRY_COMPARE(reads(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reads(), 2, 3 * timeout);
        const QList<qint64> at = conn->sent_at();
        const qint64 waited = at.at(at.size() - 1) - at.at(at.size() - 2);
        QVERIFY2(waited >= timeout - 20 && waited < timeout + 3 * TavoConnectivity::default_send_interval,
            qPrintable(QString::number(waited)));
        QCOMPARE(conn->counters().replies_timed_out, quint64(1));

        peer->push(1, { { param_voltage, u32_bytes(24123) } });
        QTRY_COMPARE(conn->channel_params(1).value(param_voltage).to_u32(), 24123u);
        // Three send ticks would have carried the third request had the late answer released the queue.
        QTest::qWait(3 * TavoConnectivity::default_send_interval);
        QCOMPARE(reads(), 2);

        peer->push(2, { { param_current, u32_bytes(2500) } });
        QTRY_COMPARE(reads(), 3);
        QCOMPARE(conn->channel_params(2).value(param_current).to_u32(), 2500u);
        QCOMPARE(peer->frames(packet_type::read_params).at(2).data(), QByteArray::fromHex("0001"));
        QCOMPARE(conn->counters().replies_timed_out, quint64(1));
    }

    // A damaged answer is an answer: the queue goes on at once instead of after the timeout, and the damage is
    // counted.
    void damagedAnswer_releasesTheQueue_andIsCounted_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("checksum_errors");
        QTest::addColumn<int>("garbage");
        const QByteArray report = report_frame(1, { { param_voltage, u32_bytes(24000) } });
        QTest::newRow("bad checksum") << with_bad_checksum(report) << 1 << report.size();
        QTest::newRow("noise without a start byte") << QByteArray::fromHex("010203") << 0 << 3;
        QTest::newRow("noise before a good answer") << QByteArray::fromHex("0102") + report << 0 << 2;
    }
    void damagedAnswer_releasesTheQueue_andIsCounted()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, checksum_errors);
        QFETCH(int, garbage);
        connect_to_peer({ 1 }, 60000);
        peer->set_answer_reads(false);
        const link_counters before = conn->counters();
        conn->request_param(1, param_voltage);
        conn->request_param(1, param_state);
        QTRY_COMPARE(reads(), 1);
        peer->send_raw(answer);
        QTRY_COMPARE_WITH_TIMEOUT(reads(), 2, 3000);
        const link_counters after = conn->counters();
        QCOMPARE(int(after.checksum_errors - before.checksum_errors), checksum_errors);
        QCOMPARE(int(after.garbage_bytes - before.garbage_bytes), garbage);
        QCOMPARE(after.replies_timed_out, quint64(0));
    }

    void counters_countWhatTheLinkCarried()
    {
        connect_to_peer({ 1, 2 }, 60000);
        const link_counters c = conn->counters();
        // Two session frames and two reads per channel went out, and each was answered.
        QCOMPARE(c.frames_sent, quint64(6));
        QCOMPARE(c.replies_received, quint64(6));
        QCOMPARE(c.replies_timed_out + c.checksum_errors + c.garbage_bytes + c.reconnects, quint64(0));
        peer->drop();
        QTRY_VERIFY(!conn->is_connected());
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_connected(), 10000);
        QCOMPARE(conn->counters().reconnects, quint64(1));
    }

    // The closing frame of a removed channel is in the queue when remove_channel returns, while the module
    // still existed; the worker's thread writes it when the queue moves on.
    void removeChannel_fromGuiThread_queuesClosingFrameFirst()
    {
        connect_to_peer({ 1, 2 }, 60000);
        peer->set_answer_reads(false);
        conn->request_param(1, param_voltage);
        conn->request_param(1, param_state);
        QTRY_COMPARE(reads(), 1);
        QTRY_COMPARE(conn->queued_frames().size(), 1);

        QVERIFY(conn->remove_channel(2));
        const QList<QByteArray> queued = conn->queued_frames();
        QCOMPARE(queued.size(), 2);
        QCOMPARE(quint8(queued.at(1).at(1)), quint8(2));
        QCOMPARE(packet_type(quint8(queued.at(1).at(4))), packet_type::session);
        QCOMPARE(queued.at(1).mid(int(frame_header_size)), QByteArray(1, '\0'));

        peer->set_answer_reads(true);
        peer->push(1, { { param_voltage, u32_bytes(24000) } });
        QTRY_COMPARE(peer->frames(packet_type::session, 2).size(), 1);
        QCOMPARE(conn->foreign_writes.load(), 0);
    }

    // A method installed from the GUI thread while the worker holds an unprocessed change of another channel
    // (here one without a session that starts running, which asks for a session) leaves that work to the
    // worker: nothing is written from the GUI thread, and the method still reaches the views.
    void setChannelMethod_fromGuiThread_leavesFramesToTheWorker()
    {
        peer->set_silent(2);
        conn = std::make_unique<ThreadCheckingConnectivity>();
        // No poll keeps the send timer going.
        conn->set_poll_period(600000);
        conn->set_connection_string(peer->connection_string());
        conn->add_channel(1, 1);
        conn->add_channel(2, 1);
        // Shared with the worker's thread, which may still be waiting on them should this function return early.
        const auto worker_paused = std::make_shared<QSemaphore>();
        const auto installed = std::make_shared<QSemaphore>();
        connect(
            conn.get(), &TavoConnectivity::sig_recv_packet, conn.get(),
            [worker_paused, installed](const QByteArray &frame) {
                // The second frame of the chunk: the first one's change is marked and not yet processed.
                if (quint8(frame.at(1)) == 1 && packet_type(quint8(frame.at(4))) == packet_type::params_report
                    && quint8(frame.at(2)) == 0x77) {
                    worker_paused->release();
                    installed->tryAcquire(1, 5000);
                }
            },
            Qt::DirectConnection);
        SignalLog changes(conn.get(), &TavoConnectivity::sig_channel_change);
        conn->start();
        QTRY_VERIFY(peer->has_client());
        QTRY_COMPARE(conn->session_value(1) & 0xFF, 1u);
        QTRY_COMPARE(peer->frames(packet_type::read_params, 1).size(), 2);
        // The send timer stops at its first tick with nothing to send; a frame queued then is written at once.
        QTest::qWait(3 * TavoConnectivity::default_send_interval);

        // The module names a session but keeps it closed, then reports the channel running.
        const QByteArray closed_session
            = module_frame(2, packet_type::session_reply, 0, u32_bytes(quint32(session_byte) << 16));
        const QByteArray starts_running = module_frame(
            2, packet_type::params_report, session_byte, QByteArray::fromHex("0102") + u16_bytes(state_running));
        const QByteArray marker = module_frame(1, packet_type::params_report, 0x77, QByteArray());
        peer->send_raw(closed_session + starts_running + marker);
        // The peer's bytes leave through this thread's event loop.
        QTRY_VERIFY(worker_paused->available() == 1);
        worker_paused->acquire();
        method_full_t method;
        method.stages.resize(2);
        conn->set_channel_method(1, method);
        installed->release();
        QVERIFY(conn->is_running(2));
        QCOMPARE(conn->session_value(2) & 0xFF, 0u);

        QTRY_VERIFY(std::any_of(changes.entries.cbegin(), changes.entries.cend(), [](const QVariantList &args) {
            return args.at(0).toUInt() == 1 && args.at(1).value<params_list_t>().contains(param_method);
        }));
        QTRY_VERIFY(peer->frames(packet_type::session, 2).size() >= 2);
        QCOMPARE(conn->foreign_writes.load(), 0);
    }

    // Saving the connections file reads every link's connection string while the links close and reopen on
    // their own; both must keep going.
    void savingConnections_whileTheLinkKeepsFailing_finishes()
    {
        QTemporaryDir dir;
        peer->set_silent(1);
        peer->set_answer_reads(false);
        conn = std::make_unique<ThreadCheckingConnectivity>();
        conn->set_watchdog_interval(1);
        conn->set_connection_string(peer->connection_string());
        conn->add_channel(1, 1);
        SignalLog link(conn.get(), &TavoConnectivity::sig_connect);
        conn->start();
        const QString path = dir.filePath(QStringLiteral("celvane.conn.json"));
        QElapsedTimer spent;
        spent.start();
        int rounds = 0;
        while (!spent.hasExpired(3000) || link.size() < 20) {
            // Mostly the part of a save that meets the locks, and now and then a whole save.
            QJsonObject object;
            conn->write_json(object);
            if (++rounds % 200 == 0) {
                QVERIFY(TavoConnectivity::save_connections(path));
                QCoreApplication::processEvents();
            }
            QVERIFY2(!spent.hasExpired(30000), "the link stopped closing and reopening");
        }
        conn->stop();
        QVERIFY(!conn->is_running());
    }

    // Another thread (the run recorder) reads a connection while the GUI thread deletes it: every read either
    // sees the whole connection or learns that it is gone.
    void withLive_neverReadsAConnectionBeingDeleted()
    {
        for (int round = 0; round < 20; ++round) {
            auto *doomed = new TavoConnectivity;
            doomed->add_channel(7, 1);
            std::atomic<bool> seen_gone { false };
            std::atomic<int> reads { 0 };
            std::thread reader([&] {
                while (!seen_gone) {
                    const bool live = TavoConnectivity::with_live(doomed, [&](TavoConnectivity &c) {
                        c.channel_method(7);
                        if (c.channels().contains(7))
                            ++reads;
                    });
                    if (!live)
                        seen_gone = true;
                }
            });
            while (reads == 0)
                QThread::yieldCurrentThread();
            delete doomed;
            reader.join();
            QVERIFY(seen_gone);
        }
    }
};

int run_engine_faults_tests(int argc, char **argv)
{
    TestEngineFaults t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_engine_faults.moc"
