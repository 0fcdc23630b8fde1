// The simulator on real loopback links: TCP, UDP, the serial pseudo-terminal, the link faults, and its refusal of
// any address but loopback.
#include "param_code.h"
#include "sim_host.h"
#include "sim_tests.h"
#include "simfixture.h"
#include "tavosimserver.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

using namespace tavo;

// Each test builds its own server and hosts, so sessions, values and faults don't carry over from
// one test to the next. Most wait for a number of replies or frames instead of a fixed time, which
// keeps them quick and independent of machine speed.
class TestSimLinks : public QObject
{
    Q_OBJECT
private slots:
    void tcp_answersSessionsAndReadsOfEveryChannel()
    {
        TavoSimServer server(sim_testing::sim_setup());
        QVERIFY2(server.start(), qPrintable(server.error_string()));
        QVERIFY(server.tcp_port() != 0);
        QTcpSocket socket;
        // The port is asked of the server once it has started, so the test doesn't depend on a
        // fixed number.
        socket.connectToHost(QHostAddress::LocalHost, server.tcp_port());
        QVERIFY(socket.waitForConnected(5000));
        sim_host host(&socket);
        for (int ch = 1; ch <= 4; ++ch) {
            host.open(ch);
            host.read(ch, { param_state, param_voltage });
        }
        // Four channels with one session reply and one parameter report each make eight replies.
        QVERIFY(host.wait(8));
        for (int ch = 1; ch <= 4; ++ch) {
            // The low byte of the session value is the 1 that open() sent, so this shows that the
            // channel took the request and reported it back.
            QCOMPARE(int(host.image(ch).session_value() & 0xFF), 1);
            QVERIFY(host.image(ch).values().value(param_voltage).to_fixed() > 20.0);
        }
    }

    void tcp_connectionClosed_endsItsSessions()
    {
        TavoSimServer server(sim_testing::sim_setup());
        QVERIFY(server.start());
        // The inner block ends the client's life: leaving it destroys the socket, which closes the
        // connection while the server lives on. The session was seen open inside the block, so
        // finding it closed afterwards must come from the lost connection.
        QSignalSpy closed(&server, &TavoSimServer::connection_closed);
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, server.tcp_port());
            QVERIFY(socket.waitForConnected(5000));
            sim_host host(&socket);
            host.open(2);
            QVERIFY(host.wait(1));
            QVERIFY(server.module().channel(2)->session_open());
        }
        QVERIFY(closed.wait(5000));
        QVERIFY(!server.module().channel(2)->session_open());
    }

    void udp_repliesToTheSender()
    {
        sim_config c = sim_testing::sim_setup();
        // -1 turns TCP off and 0 leaves the choice of UDP port to the system; the port in use is
        // read back from the server.
        c.tcp_port = -1;
        c.udp_port = 0;
        TavoSimServer server(c);
        QVERIFY2(server.start(), qPrintable(server.error_string()));
        QUdpSocket a;
        QUdpSocket b;
        a.connectToHost(QHostAddress::LocalHost, server.udp_port());
        b.connectToHost(QHostAddress::LocalHost, server.udp_port());
        QVERIFY(a.waitForConnected(5000) && b.waitForConnected(5000));
        sim_host host_a(&a);
        sim_host host_b(&b);
        host_a.open(1);
        QVERIFY(host_a.wait(1));
        host_b.open(3);
        host_b.read(3, { param_cell_count });
        QVERIFY(host_b.wait(2));
        // Two senders share one server port. The first host still has just its own session reply
        // after the second has received two, so replies go to the sender of the request and not to
        // everyone.
        QCOMPARE(int(host_a.received().size()), 1);
        QCOMPARE(host_b.image(3).values().value(param_cell_count).to_u16(), quint16(7));
    }

    void pty_servesASerialHost()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        sim_config c = sim_testing::sim_setup();
        c.tcp_port = -1;
        // The link lies in a temporary directory, so it can't clash with another run. The server
        // lives in the inner block, and the check after the block shows that the link vanishes
        // with it.
        c.pty_link = dir.filePath(QStringLiteral("tavo0"));
        {
            TavoSimServer server(c);
            QVERIFY2(server.start(), qPrintable(server.error_string()));
            QCOMPARE(server.pty_path(), c.pty_link);
            for (int round = 0; round < 2; ++round) {
                // A host may close the port and open it again.
                QSerialPort port(c.pty_link);
                port.setBaudRate(115200);
                QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
                // A new host starts without an image, so the twenty cells found below come from
                // this round's replies and not from the previous round.
                sim_host host(&port);
                host.open(4);
                host.read(4, { param_cell_count, param_cells });
                QVERIFY(host.wait(2));
                QCOMPARE(int(host.image(4).cells().size()), 20);
            }
        }
        QVERIFY(!QFileInfo::exists(c.pty_link));
    }

    void faults_shapeWhatTheHostReceives_data()
    {
        // The first two columns are probabilities from 0 to 1. In silent_after a negative value
        // means never silent, while 0 means silent from the start. The last column is how many of
        // the ten requests get an answer the host can decode.
        QTest::addColumn<double>("drop");
        QTest::addColumn<double>("corrupt");
        QTest::addColumn<double>("silent_after");
        QTest::addColumn<int>("accepted");
        QTest::newRow("all dropped") << 1.0 << 0.0 << -1.0 << 0;
        QTest::newRow("all corrupted") << 0.0 << 1.0 << -1.0 << 0;
        QTest::newRow("silent from the start") << 0.0 << 0.0 << 0.0 << 0;
        QTest::newRow("no faults") << 0.0 << 0.0 << -1.0 << 10;
    }
    void faults_shapeWhatTheHostReceives()
    {
        QFETCH(double, drop);
        QFETCH(double, corrupt);
        QFETCH(double, silent_after);
        QFETCH(int, accepted);
        sim_config c = sim_testing::sim_setup();
        c.link_faults.drop = drop;
        c.link_faults.corrupt = corrupt;
        c.link_faults.silent_after = silent_after;
        TavoSimServer server(c);
        QVERIFY(server.start());
        // The spy counts requests that reach the server, whatever happens to them or to their
        // replies, so it gets to ten in every row: one session request and nine reads.
        QSignalSpy frames(&server, &TavoSimServer::frame_received);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.tcp_port());
        QVERIFY(socket.waitForConnected(5000));
        sim_host host(&socket);
        host.open(1);
        for (int i = 0; i < 9; ++i)
            host.read(1, { param_state });
        QTRY_COMPARE(frames.count(), 10);
        // Once the simulator has answered everything it ever will, one more answered frame closes the count.
        server.set_link_faults(sim_link_faults());
        host.read(1, { param_state });
        // The last read is sent without faults, so its reply closes the count: 11 replies in the
        // row without faults, 1 in the others. The exact comparison after the wait catches a reply
        // that should have been lost.
        QVERIFY(host.wait(std::size_t(accepted + 1)));
        QCOMPARE(int(host.received().size()), accepted + 1);
    }

    // A lost request is never acted on; a lost reply was. Either way the host hears nothing.
    void faults_actOnTheChosenDirection_data()
    {
        QTest::addColumn<bool>("on_requests");
        QTest::addColumn<bool>("on_replies");
        QTest::addColumn<bool>("written");
        QTest::newRow("requests lost") << true << false << false;
        QTest::newRow("replies lost") << false << true << true;
    }
    void faults_actOnTheChosenDirection()
    {
        QFETCH(bool, on_requests);
        QFETCH(bool, on_replies);
        QFETCH(bool, written);
        sim_config c = sim_testing::sim_setup();
        TavoSimServer server(c);
        QVERIFY(server.start());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.tcp_port());
        QVERIFY(socket.waitForConnected(5000));
        sim_host host(&socket);
        // The session is opened and confirmed before the faults are set, so the write is the only
        // request they can hit.
        host.open(1);
        QVERIFY(host.wait(1));
        // The spy is made after the session has opened, so the one frame it waits for is the
        // write.
        QSignalSpy frames(&server, &TavoSimServer::frame_received);
        sim_link_faults lossy;
        lossy.drop = 1.0;
        lossy.on_requests = on_requests;
        lossy.on_replies = on_replies;
        server.set_link_faults(lossy);
        // The value 42 as four bytes, lowest first. The length is given because the zero bytes
        // would otherwise end the string early.
        host.write(1, param_restart_count, QByteArray("\x2a\0\0\0", 4));
        QTRY_COMPARE(frames.count(), 1);
        // The faults may be lifted only after the write has arrived; lifting them sooner could let
        // it through unharmed.
        server.set_link_faults(sim_link_faults());
        host.read(1, { param_restart_count });
        QVERIFY(host.wait(2));
        // The session reply and the answer to the last read make two, so the write itself went
        // unanswered in both rows.
        QCOMPARE(int(host.received().size()), 2);
        // Reading the parameter back tells the two cases apart: it holds 42 if only the reply was
        // lost, and something else if the request never took effect.
        QCOMPARE(host.image(1).values().value(param_restart_count).to_u32() == 42u, written);
    }

    void delay_holdsRequestsBackInOrder()
    {
        sim_config c = sim_testing::sim_setup();
        c.link_faults.delay = 1.0;
        c.link_faults.delay_ms = 300;
        // With replies left alone, the delay measured below can come only from holding back the
        // requests.
        c.link_faults.on_replies = false;
        TavoSimServer server(c);
        QVERIFY(server.start());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.tcp_port());
        QVERIFY(socket.waitForConnected(5000));
        sim_host host(&socket);
        // The timer starts before the first request is sent, so a full delay can't measure less
        // than 300 ms.
        QElapsedTimer timer;
        timer.start();
        host.open(1);
        host.read(1, { param_voltage });
        QVERIFY(host.wait(2));
        QVERIFY(timer.elapsed() >= 300);
        // Both requests are held back, yet the session request must still be handled first. The
        // voltage in the image shows that the read behind it was answered too.
        QCOMPARE(host.received()[0].type, packet_type::session_reply);
        QVERIFY(host.image(1).values().contains(param_voltage));
    }

    void delay_holdsRepliesBackInOrder()
    {
        sim_config c = sim_testing::sim_setup();
        c.link_faults.delay = 1.0;
        c.link_faults.delay_ms = 300;
        TavoSimServer server(c);
        QVERIFY(server.start());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.tcp_port());
        QVERIFY(socket.waitForConnected(5000));
        sim_host host(&socket);
        QElapsedTimer timer;
        timer.start();
        host.open(1);
        host.read(1, { param_state });
        host.read(1, { param_voltage });
        // The session request and the two separate reads make three replies. The session reply
        // must still come first, although every frame is subject to the delay.
        QVERIFY(host.wait(3));
        QVERIFY(timer.elapsed() >= 300);
        QCOMPARE(host.received()[0].type, packet_type::session_reply);
        QVERIFY(host.image(1).values().contains(param_voltage));
    }

    void closeAfter_andDropConnections_endTheLink()
    {
        sim_config c = sim_testing::sim_setup();
        c.link_faults.close_after = 0.2;
        TavoSimServer server(c);
        QVERIFY(server.start());
        QTcpSocket socket;
        // The spy is set up before connecting, so it is in place however soon the server ends the
        // connection.
        QSignalSpy gone(&socket, &QTcpSocket::disconnected);
        socket.connectToHost(QHostAddress::LocalHost, server.tcp_port());
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(gone.wait(5000));
        // The server must have let go of the first connection before the second part; otherwise
        // the count of 1 below could refer to the old one.
        QTRY_COMPARE(server.connection_count(), 0);

        // Without this the second connection would be closed by the same timed fault, and the test
        // couldn't tell that drop_connections did it.
        server.set_link_faults(sim_link_faults());
        QTcpSocket again;
        QSignalSpy dropped(&again, &QTcpSocket::disconnected);
        again.connectToHost(QHostAddress::LocalHost, server.tcp_port());
        QVERIFY(again.waitForConnected(5000));
        // A client may count as connected before the server has accepted it. Waiting for the
        // server's own count makes sure that there is a connection to drop.
        QTRY_COMPARE(server.connection_count(), 1);
        server.drop_connections();
        QVERIFY(dropped.wait(5000));
    }

    void onlyLoopback_isAccepted_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("::1") << QStringLiteral("::1") << true;
        QTest::newRow("localhost") << QStringLiteral("localhost") << true;
        QTest::newRow("any IPv4") << QStringLiteral("0.0.0.0") << false;
        QTest::newRow("any IPv6") << QStringLiteral("::") << false;
        QTest::newRow("other loopback") << QStringLiteral("127.0.0.2") << false;
        QTest::newRow("host name") << QStringLiteral("example.invalid") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void onlyLoopback_isAccepted()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        sim_config c = sim_testing::sim_setup();
        c.listen = address;
        TavoSimServer server(c);
        const bool started = server.start();
        // Only the IPv6 row may be skipped, since a machine can lack IPv6; a failure to start on
        // the IPv4 address or localhost still fails the test.
        if (accepted && !started && address == QLatin1String("::1"))
            QSKIP("no IPv6 loopback on this machine");
        QCOMPARE(started, accepted);
        // A refused address must also leave no port open, so the port is nonzero in exactly the
        // accepted rows.
        QCOMPARE(server.tcp_port() != 0, accepted);
    }

    void clock_movesChannelsAtTheGivenSpeed()
    {
        sim_config c = sim_testing::sim_setup();
        // At 600 times real speed a tick of 10 ms stands for 6 simulated seconds, so 60 seconds
        // pass in about a tenth of a second. A clock at normal speed wouldn't get there before the
        // check gives up after its default five seconds.
        c.speed = 600;
        c.tick_ms = 10;
        TavoSimServer server(c);
        QVERIFY(server.start());
        QTRY_VERIFY(server.module().clock() >= 60.0);
    }
};

int run_sim_link_tests(int argc, char **argv)
{
    TestSimLinks t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_simlinks.moc"
