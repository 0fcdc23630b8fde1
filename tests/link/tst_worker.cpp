// The link worker: its thread, connection string changes, connected state,
// watchdog and cross-thread writes, over TCP to a local server.
#include "workerprobe.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/ioctl.h>
#include <sys/socket.h>

class TestWorker : public QObject
{
    Q_OBJECT
private slots:
    void start_needs_connection_string();
    void connection_string_change_restarts_running_link();
    void unusable_string_reports_create_error();
    void connected_state_is_signalled_on_change_only();
    void watchdog_runs_out_on_third_tick();
    void watchdog_closes_and_reopens_silent_link();
    void bytes_move_both_ways_across_threads();
    void closing_with_unwritten_data_clears_connected();
    void deferred_reads_arrive_when_deferral_ends();
    void waiting_bytes_are_taken_at_once_and_later_ones_follow();
    void write_the_system_cannot_take_at_once_keeps_its_order();
};

namespace {
QString tcp_string(const QTcpServer &server)
{
    return QString("tcp=127.0.0.1:%1").arg(server.serverPort());
}

QTcpSocket *accept(QTcpServer &server)
{
    if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000))
        return nullptr;
    return server.nextPendingConnection();
}

int count_of(const QSignalSpy &spy, const QVariant &value)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.value(0) == value;
    return n;
}
} // namespace

void TestWorker::start_needs_connection_string()
{
    WorkerProbe worker;
    worker.start();
    QVERIFY(!worker.is_running());
    QCOMPARE(worker.open_attempts.loadRelaxed(), 0);
}

void TestWorker::connection_string_change_restarts_running_link()
{
    QTcpServer first, second;
    QVERIFY(first.listen(QHostAddress::LocalHost, 0));
    QVERIFY(second.listen(QHostAddress::LocalHost, 0));

    WorkerProbe worker;
    QSignalSpy errors(&worker, &QMultioDevWorker::sig_device_error);
    QSignalSpy connects(&worker, &QMultioDevWorker::sig_connect);
    QVERIFY(worker.set_connection_string(tcp_string(first)));
    QVERIFY(!worker.is_running());
    worker.start();
    QVERIFY(worker.is_running());
    QTcpSocket *peer1 = accept(first);
    QVERIFY(peer1);
    QTRY_VERIFY(worker.is_connected());
    QTRY_COMPARE(count_of(errors, QString()), 1);

    QVERIFY(!worker.set_connection_string(tcp_string(first)));
    QCOMPARE(worker.connection_string(), tcp_string(first));
    QVERIFY(worker.is_running());
    QCOMPARE(count_of(connects, false), 0);
    QCOMPARE(worker.open_attempts.loadRelaxed(), 1);

    // stop() waits for the thread, so the old link is down when the call returns.
    QVERIFY(worker.set_connection_string(tcp_string(second)));
    QCOMPARE(count_of(connects, false), 1);
    QVERIFY(worker.is_running());
    QVERIFY(accept(second));
    QTRY_COMPARE(count_of(errors, QString()), 2);
    QTRY_VERIFY(worker.is_connected());
    QCOMPARE(worker.open_attempts.loadRelaxed(), 2);
    QVERIFY(peer1->state() == QAbstractSocket::UnconnectedState || QSignalSpy(peer1, &QTcpSocket::disconnected).wait());

    worker.stop();
    QVERIFY(!worker.is_running());
    QVERIFY(!worker.is_connected());
}

void TestWorker::unusable_string_reports_create_error()
{
    WorkerProbe worker;
    QSignalSpy errors(&worker, &QMultioDevWorker::sig_device_error);
    worker.set_connection_string("TCP=127.0.0.1:1");
    worker.start();
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QString("Error create device"));
    QVERIFY(worker.is_running());
    QVERIFY(!worker.device_open());
}

void TestWorker::connected_state_is_signalled_on_change_only()
{
    WorkerProbe worker;
    QSignalSpy connects(&worker, &QMultioDevWorker::sig_connect);
    worker.set_connected(false);
    worker.set_connected(true);
    worker.set_connected(true);
    QCOMPARE(connects.count(), 1);
    QCOMPARE(connects.first().first(), QVariant(true));
    QVERIFY(worker.is_connected());
    worker.set_connected(false);
    QCOMPARE(connects.count(), 2);
    QCOMPARE(connects.last().first(), QVariant(false));
}

void TestWorker::watchdog_runs_out_on_third_tick()
{
    WorkerProbe worker;
    worker.watchdog_reload();
    QVERIFY(!worker.watchdog_tick());
    QVERIFY(!worker.watchdog_tick());
    QVERIFY(worker.watchdog_tick());

    worker.watchdog_reload();
    QVERIFY(!worker.watchdog_tick());
    worker.set_connected(true); // any connected report reloads
    QVERIFY(!worker.watchdog_tick());
    QVERIFY(!worker.watchdog_tick());
    QVERIFY(worker.watchdog_tick());
}

void TestWorker::watchdog_closes_and_reopens_silent_link()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const int tick = 60;

    WorkerProbe worker;
    worker.set_watchdog_interval(tick);
    QSignalSpy connects(&worker, &QMultioDevWorker::sig_connect);
    // Stamped in the worker's thread, so the test thread's wake-ups do not count.
    QElapsedTimer clock;
    clock.start();
    QMutex stamps_lock;
    QVector<qint64> stamps;
    connect(
        &worker, &QMultioDevWorker::sig_connect, this,
        [&](bool) {
            QMutexLocker locker(&stamps_lock);
            stamps << clock.elapsed();
        },
        Qt::DirectConnection);
    worker.set_connection_string(tcp_string(server));
    worker.start();
    QVERIFY(accept(server));
    QTRY_COMPARE(connects.count(), 1);
    QCOMPARE(connects.at(0).first(), QVariant(true));

    QTRY_COMPARE(connects.count(), 2);
    QCOMPARE(connects.at(1).first(), QVariant(false));
    QVERIFY(!worker.device_open());

    QVERIFY(accept(server));
    QTRY_COMPARE(connects.count(), 3);
    QCOMPARE(connects.at(2).first(), QVariant(true));
    QCOMPARE(worker.open_attempts.loadRelaxed(), 2);
    worker.stop();

    // Three ticks each way, not one or two (timers may fire a little early).
    QMutexLocker locker(&stamps_lock);
    const qint64 silent_for = stamps.at(1) - stamps.at(0);
    const qint64 closed_for = stamps.at(2) - stamps.at(1);
    QVERIFY2(silent_for >= tick * 5 / 2, qPrintable(QString::number(silent_for)));
    QVERIFY2(closed_for >= tick * 5 / 2, qPrintable(QString::number(closed_for)));
}

void TestWorker::bytes_move_both_ways_across_threads()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WorkerProbe worker;
    QSignalSpy received(&worker, &QMultioDevWorker::sig_receive);
    worker.set_connection_string(tcp_string(server));
    worker.start();
    QTcpSocket *peer = accept(server);
    QVERIFY(peer);
    QTRY_VERIFY(worker.is_connected());

    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < all.size(); ++i)
        all[i] = char(i);
    emit worker.sig_dev_wite(all);
    QByteArray got;
    QTRY_COMPARE(got += peer->readAll(), all);

    peer->write("reply");
    const auto joined = [&] {
        QByteArray back;
        for (const QList<QVariant> &args : received)
            back += args.first().toByteArray();
        return back;
    };
    QTRY_COMPARE(joined(), QByteArray("reply"));
}

// A socket closed while it still holds bytes the peer has not taken is deleted before it can say it disconnected;
// the link is down all the same, and the next open must start from a link that is not connected.
void TestWorker::closing_with_unwritten_data_clears_connected()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WorkerProbe worker;
    QSignalSpy connects(&worker, &QMultioDevWorker::sig_connect);
    worker.set_connection_string(tcp_string(server));
    worker.start();
    QTcpSocket *peer = accept(server);
    QVERIFY(peer);
    QTRY_VERIFY(worker.is_connected());

    // More than the system takes into its buffers while the peer reads nothing.
    const bool held = worker.in_thread([&worker] {
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            worker.write(block.constData(), block.size());
        auto *socket = qobject_cast<QTcpSocket *>(worker.get_iodev()->get_device());
        const bool unwritten = socket && socket->bytesToWrite() > 0;
        worker.close_device();
        return unwritten;
    });
    QVERIFY(held);
    QVERIFY(!worker.is_connected());
    QCOMPARE(connects.count(), 2);
    QCOMPARE(connects.at(1).first(), QVariant(false));
}

int run_worker_tests(int argc, char **argv)
{
    TestWorker t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_worker.moc"

// While reads are deferred, bytes that arrive wait in the system's buffer and the worker hears nothing of them;
// they all come, in order, as soon as deferral ends.
void TestWorker::deferred_reads_arrive_when_deferral_ends()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WorkerProbe worker;
    // The test's silence must not look like a dead link.
    worker.set_watchdog_interval(60000);
    QSignalSpy received(&worker, &QMultioDevWorker::sig_receive);
    worker.set_connection_string(tcp_string(server));
    worker.start();
    QTcpSocket *peer = accept(server);
    QVERIFY(peer);
    QTRY_VERIFY(worker.is_connected());

    QVERIFY(worker.in_thread([&worker] {
        worker.set_reads_deferred(true);
        return worker.reads_deferred();
    }));
    peer->write("first ");
    peer->write("second");
    QVERIFY(peer->waitForBytesWritten(5000));
    // What the system holds for the socket, not yet read by it.
    const auto waiting = [&worker] {
        return worker.in_thread([&worker] {
            auto *socket = qobject_cast<QAbstractSocket *>(worker.get_iodev()->get_device());
            int held = -1;
            if (socket && ::ioctl(int(socket->socketDescriptor()), FIONREAD, &held) != 0)
                held = -1;
            return qint64(held);
        });
    };
    QTRY_COMPARE(waiting(), qint64(12));
    // A few more turns of the worker's loop with the bytes there: a live read notifier would have fired.
    for (int turn = 0; turn < 3; ++turn)
        QCOMPARE(waiting(), qint64(12));
    QCOMPARE(received.count(), 0);

    worker.in_thread([&worker] {
        worker.set_reads_deferred(false);
        return true;
    });
    const auto joined = [&] {
        QByteArray back;
        for (const QList<QVariant> &args : received)
            back += args.first().toByteArray();
        return back;
    };
    QTRY_COMPARE(joined(), QByteArray("first second"));
    QVERIFY(!worker.in_thread([&worker] { return worker.reads_deferred(); }));
}

// What waits unread is taken at once, without a turn of the worker's loop; what arrives later comes through the
// device's own notice, after it and in order.
void TestWorker::waiting_bytes_are_taken_at_once_and_later_ones_follow()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WorkerProbe worker;
    worker.set_watchdog_interval(60000);
    QSignalSpy received(&worker, &QMultioDevWorker::sig_receive);
    worker.set_connection_string(tcp_string(server));
    worker.start();
    QTcpSocket *peer = accept(server);
    QVERIFY(peer);
    QTRY_VERIFY(worker.is_connected());
    const auto joined = [&] {
        QByteArray back;
        for (const QList<QVariant> &args : received)
            back += args.first().toByteArray();
        return back;
    };

    QVERIFY(worker.in_thread([&worker] {
        worker.set_reads_deferred(true);
        return worker.reads_deferred();
    }));
    peer->write("first ");
    peer->write("second");
    QVERIFY(peer->waitForBytesWritten(5000));
    const auto waiting = [&worker] {
        return worker.in_thread([&worker] {
            auto *socket = qobject_cast<QAbstractSocket *>(worker.get_iodev()->get_device());
            int held = -1;
            if (socket && ::ioctl(int(socket->socketDescriptor()), FIONREAD, &held) != 0)
                held = -1;
            return qint64(held);
        });
    };
    QTRY_COMPARE(waiting(), qint64(12));
    // Taken within the call, in the worker's thread: nothing is left for the loop to notice.
    const QByteArray taken = worker.in_thread([&] {
        worker.set_reads_deferred(false);
        return worker.read_waiting() ? joined() : QByteArray();
    });
    QCOMPARE(taken, QByteArray("first second"));
    QCOMPARE(waiting(), qint64(0));
    QVERIFY(!worker.in_thread([&worker] { return worker.read_waiting(); }));

    peer->write(" third");
    QVERIFY(peer->waitForBytesWritten(5000));
    QTRY_COMPARE(joined(), QByteArray("first second third"));
}

// A frame is written past the socket's own buffer only while that buffer is empty: what the system cannot take
// at once waits there, and a write that follows goes behind it.
void TestWorker::write_the_system_cannot_take_at_once_keeps_its_order()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WorkerProbe worker;
    worker.set_watchdog_interval(60000);
    worker.set_connection_string(tcp_string(server));
    worker.start();
    QTcpSocket *peer = accept(server);
    QVERIFY(peer);
    QTRY_VERIFY(worker.is_connected());

    // More than the system buffers on loopback while the peer reads nothing.
    QByteArray bulk(32 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < bulk.size(); ++i)
        bulk[i] = char(i % 251);
    const QByteArray tail("and the frame after it");
    const int peer_fd = int(peer->socketDescriptor());
    QByteArray got;
    // All in the worker's thread, whose loop cannot move the socket's buffer meanwhile: the system is made to
    // have room again (the peer takes some, as this thread stands for it for a moment) before the frame after.
    const bool buffered = worker.in_thread([&] {
        worker.write(bulk.constData(), bulk.size());
        const bool left_over = worker.get_iodev()->get_device()->bytesToWrite() > 0;
        char chunk[65536];
        while (got.size() < 4 * 1024 * 1024) {
            const ssize_t n = ::recv(peer_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0)
                break;
            got.append(chunk, int(n));
        }
        worker.write(tail.constData(), tail.size());
        return left_over;
    });
    QVERIFY2(buffered, "the system took everything at once; the order was not put to the test");
    QVERIFY(!got.isEmpty());

    QVERIFY(QTest::qWaitFor(
        [&] {
            got += peer->readAll();
            return got.size() >= bulk.size() + tail.size();
        },
        20000));
    QCOMPARE(got.size(), bulk.size() + tail.size());
    QVERIFY(got.startsWith(bulk));
    QVERIFY(got.endsWith(tail));
}
