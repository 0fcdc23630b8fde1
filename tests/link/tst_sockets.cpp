// TCP and UDP links against peers of the test's own on the loopback address.
#include "qmultiiodev.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

class TestSockets : public QObject
{
    Q_OBJECT
private slots:
    void tcp_exchange();
    void tcp_local_close_reports_disconnected();
    void tcp_refused_open_still_succeeds();
    void udp_exchange();
};

namespace {
QByteArray read_until(QIODevice *dev, int size)
{
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += dev->readAll();
            return got.size() >= size;
        },
        5000);
    return got;
}
} // namespace

void TestSockets::tcp_exchange()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QSignalSpy disconnected(&iodev, &QMultiIODev::disconnected);
    QSignalSpy ready(&iodev, &QMultiIODev::readyRead);
    QSignalSpy written(&iodev, &QMultiIODev::writed);

    QVERIFY(iodev.create_device(QString(" tcp = 127.0.0.1 : %1 ").arg(server.serverPort())));
    QVERIFY(iodev.open(QIODevice::ReadWrite));
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(iodev.is_connected());
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket *peer = server.nextPendingConnection();

    QCOMPARE(iodev.write("ping", 4), qint64(4));
    iodev.flush();
    QCOMPARE(read_until(peer, 4), QByteArray("ping"));
    QTRY_VERIFY(!written.isEmpty());
    QCOMPARE(written.first().first().toLongLong(), 4LL);

    peer->write("pong");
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
    QSignalSpy peer_gone(peer, &QTcpSocket::disconnected);

    iodev.close();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!iodev.get_device());
    QVERIFY(!iodev.is_open());
    QVERIFY(peer_gone.count() == 1 || peer_gone.wait());
}

void TestSockets::tcp_refused_open_still_succeeds()
{
    quint16 port = 0;
    {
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
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(iodev.is_connected());

    QCOMPARE(iodev.write("abc", 3), qint64(3));
    iodev.flush();
    QTRY_VERIFY(peer.hasPendingDatagrams());
    const QNetworkDatagram got = peer.receiveDatagram();
    QCOMPARE(got.data(), QByteArray("abc"));

    peer.writeDatagram(QByteArray("xyz"), got.senderAddress(), quint16(got.senderPort()));
    QVERIFY(ready.wait());
    QCOMPARE(iodev.get_device()->readAll(), QByteArray("xyz"));
}

int run_socket_tests(int argc, char **argv)
{
    TestSockets t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sockets.moc"
