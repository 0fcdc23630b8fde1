// TCP and UDP links against peers of the test's own on the loopback address.
#include "qmultiiodev.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

// Qt Test runs the private slots in the order declared and takes
// port_outside_range_is_refused_data() as the table of rows for the slot named without "_data", so
// these two names must stay paired. Each test makes its own peer and its own QMultiIODev, so no
// state passes from one to the next.
class TestSockets : public QObject
{
    Q_OBJECT
private slots:
    void tcp_exchange();
    void tcp_local_close_reports_disconnected();
    void tcp_refused_open_still_succeeds();
    void udp_exchange();
    void port_outside_range_is_refused_data();
    void port_outside_range_is_refused();
};

namespace {
// Gathers bytes over several polls, because TCP may deliver one write in pieces. qWaitFor() runs
// the event loop between polls, which both ends need, as they live in this one thread. The result
// may be longer than size.
QByteArray read_until(QIODevice *dev, int size)
{
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += dev->readAll();
            return got.size() >= size;
        },
        5000);
    // A timeout is not reported here: the short result is returned as it is, and the caller's
    // comparison then fails showing what did arrive.
    return got;
}
} // namespace

void TestSockets::tcp_exchange()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, so serverPort() is of use only after listen() has
    // succeeded.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QSignalSpy disconnected(&iodev, &QMultiIODev::disconnected);
    QSignalSpy ready(&iodev, &QMultiIODev::readyRead);
    QSignalSpy written(&iodev, &QMultiIODev::writed);

    // The blanks around the key, the address and the port are deliberate: they must be accepted
    // just as in the compact form the other tests use.
    QVERIFY(iodev.create_device(QString(" tcp = 127.0.0.1 : %1 ").arg(server.serverPort())));
    QVERIFY(iodev.open(QIODevice::ReadWrite));
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(iodev.is_connected());
    // The client may see its connection made before the server's own notice has been handled by
    // the event loop, so the peer is waited for separately.
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();

    QCOMPARE(iodev.write("ping", 4), qint64(4));
    iodev.flush();
    QCOMPARE(read_until(peer, 4), QByteArray("ping"));
    QTRY_VERIFY(!written.isEmpty());
    // The first report must count all four bytes; a write reported in parts would fail here.
    QCOMPARE(written.first().first().toLongLong(), 4LL);

    peer->write("pong");
    // wait() sees only emissions made after it starts. That holds here because nothing runs the
    // event loop between the peer's write and this line.
    QVERIFY(ready.wait());
    QCOMPARE(read_until(iodev.get_device(), 4), QByteArray("pong"));

    peer->disconnectFromHost();
    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(!iodev.is_connected());
}

void TestSockets::tcp_local_close_reports_disconnected()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QSignalSpy disconnected(&iodev, &QMultiIODev::disconnected);
    QVERIFY(iodev.create_device(QString("tcp=127.0.0.1:%1").arg(server.serverPort())));
    QVERIFY(iodev.open(QIODevice::ReadWrite));
    QTRY_COMPARE(connected.count(), 1);
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();
    // The spy has to be in place before close(), or the peer's signal could be missed.
    QSignalSpy peer_gone(peer, &QTcpSocket::disconnected);

    iodev.close();
    // Compared without a retry: close() itself must emit disconnected() before it returns, with no
    // help from the event loop.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!iodev.get_device());
    QVERIFY(!iodev.is_open());
    // The count is looked at first, since wait() would miss a signal that had already come.
    QVERIFY(peer_gone.count() == 1 || peer_gone.wait());
}

void TestSockets::tcp_refused_open_still_succeeds()
{
    quint16 port = 0;
    {
        // The server lives only in this block. Once it is destroyed nobody listens on its port, so
        // a connection there is refused.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
        port = gone.serverPort();
    }
    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QVERIFY(iodev.create_device(QString("tcp=127.0.0.1:%1").arg(port)));
    // The outcome of connecting is reported only through connected().
    QVERIFY(iodev.open(QIODevice::ReadWrite));
    auto socket = qobject_cast<QAbstractSocket *>(iodev.get_device());
    // The refusal comes through the event loop after open() has returned true, so the error is
    // polled for; the socket must outlive the failed attempt to be asked.
    QTRY_COMPARE(socket->error(), QAbstractSocket::ConnectionRefusedError);
    QCOMPARE(connected.count(), 0);
    QVERIFY(!iodev.is_connected());
    QVERIFY(iodev.error_string().startsWith("127.0.0.1 : "));
}

void TestSockets::udp_exchange()
{
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QSignalSpy ready(&iodev, &QMultiIODev::readyRead);
    QVERIFY(iodev.create_device(QString("udp=127.0.0.1:%1").arg(peer.localPort())));
    QVERIFY(iodev.open(QIODevice::ReadWrite));
    // UDP has no handshake, yet the link must still announce itself as connected, once, before any
    // datagram has moved.
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(iodev.is_connected());

    QCOMPARE(iodev.write("abc", 3), qint64(3));
    iodev.flush();
    QTRY_VERIFY(peer.hasPendingDatagrams());
    // The datagram also carries the sender's address and port. The test never chose the link's
    // local port, so this is how it learns where to send the reply.
    const QNetworkDatagram got = peer.receiveDatagram();
    QCOMPARE(got.data(), QByteArray("abc"));

    peer.writeDatagram(QByteArray("xyz"), got.senderAddress(), quint16(got.senderPort()));
    QVERIFY(ready.wait());
    QCOMPARE(iodev.get_device()->readAll(), QByteArray("xyz"));
}

// A port that does not fit 16 bits, or 0, or no number at all names no peer: opening is refused with a text
// that says why, and nothing is reached, least of all the port the number would wrap to.
void TestSockets::port_outside_range_is_refused_data()
{
    QTest::addColumn<QString>("str"); // "%1": a port 65536 above the one a peer listens on
    // The port as the error text must quote it: a blank port and a missing one both give an empty
    // string.
    QTest::addColumn<QString>("port");

    QTest::newRow("tcp wraps onto a listening port") << "tcp=127.0.0.1:%1" << "%1";
    QTest::newRow("udp wraps onto a bound port") << "udp=127.0.0.1:%1" << "%1";
    QTest::newRow("tcp 65536") << "tcp=127.0.0.1:65536" << "65536";
    // This is 2 to the power 32, which would become 0 if cut to 32 bits, as 65536 would if cut to
    // 16.
    QTest::newRow("tcp beyond 32 bits") << "tcp=127.0.0.1:4294967296" << "4294967296";
    QTest::newRow("tcp zero") << "tcp=127.0.0.1:0" << "0";
    QTest::newRow("udp zero") << "udp=127.0.0.1:0" << "0";
    QTest::newRow("tcp negative") << "tcp=127.0.0.1:-1" << "-1";
    QTest::newRow("tcp not a number") << "tcp=127.0.0.1:50a" << "50a";
    QTest::newRow("tcp empty port") << "tcp=127.0.0.1: " << "";
    QTest::newRow("tcp no port") << "tcp=127.0.0.1" << "";
}

void TestSockets::port_outside_range_is_refused()
{
    QFETCH(QString, str);
    QFETCH(QString, port);

    QTcpServer tcp_peer;
    QVERIFY(tcp_peer.listen(QHostAddress::LocalHost, 0));
    QUdpSocket udp_peer;
    // TCP and UDP ports are numbered apart, so both peers can hold the same number and one
    // wrapping value serves the rows of both protocols.
    QVERIFY(udp_peer.bind(QHostAddress::LocalHost, tcp_peer.serverPort()));
    // With a peer on port 40000 this gives 105536, which cut to 16 bits is 40000 again: a link
    // that wrapped the number would reach the peer.
    const QString wrapping = QString::number(quint32(tcp_peer.serverPort()) + 65536);
    str.replace("%1", wrapping);
    port.replace("%1", wrapping);

    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    // The string itself is accepted; the port is refused only by open().
    QVERIFY(iodev.create_device(str));
    QVERIFY(!iodev.open(QIODevice::ReadWrite));
    QVERIFY(!iodev.is_open());
    QVERIFY(!iodev.is_connected());
    QCOMPARE(iodev.error_string(), QString("127.0.0.1 : port \"%1\" is not a number from 1 to 65535").arg(port));
    // Gives a queued connected() the chance to arrive before its absence is checked.
    QCoreApplication::processEvents();
    QCOMPARE(connected.count(), 0);
    QVERIFY(!tcp_peer.waitForNewConnection(0));
    QVERIFY(!tcp_peer.hasPendingConnections());

    // A sound string afterwards opens as usual, and the refusal is no longer reported.
    QVERIFY(iodev.create_device(QString("tcp=127.0.0.1:%1").arg(tcp_peer.serverPort())));
    QVERIFY(iodev.open(QIODevice::ReadWrite));
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(tcp_peer.hasPendingConnections() || tcp_peer.waitForNewConnection(5000));
    QVERIFY(iodev.error_string().startsWith("127.0.0.1 : "));
    QVERIFY(!iodev.error_string().contains("65535"));
}

int run_socket_tests(int argc, char **argv)
{
    TestSockets t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sockets.moc"
