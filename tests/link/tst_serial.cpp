// Serial links over a socat pseudo-terminal pair, including a far end that
// goes away under an open port.
#include "qmultiiodev.h"
#include "socatpair.h"
#include "workerprobe.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

class TestSerial : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void exchange_all_byte_values();
    void missing_port_fails_to_open();
    void vanished_port_is_closed_reported_once_and_reopened();

private:
    bool start_pair(SocatPair &pair);
};

void TestSerial::init()
{
    // A skip in init() passes over the test function about to run, so on a machine without socat
    // the tests are skipped, not failed.
    if (!SocatPair::available())
        QSKIP("socat is not installed");
}

// Returns true once both links exist. It waits up to 10 seconds with events running, since
// launch() returns before socat has made the links.
bool TestSerial::start_pair(SocatPair &pair)
{
    QString why;
    if (!pair.launch(&why)) {
        qWarning("socat: %s", qPrintable(why));
        return false;
    }
    return QTest::qWaitFor([&] { return pair.ready(); }, 10000);
}

void TestSerial::exchange_all_byte_values()
{
    SocatPair pair;
    QVERIFY(start_pair(pair));

    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QSignalSpy disconnected(&iodev, &QMultiIODev::disconnected);
    QSignalSpy ready(&iodev, &QMultiIODev::readyRead);
    QVERIFY(iodev.create_device(QString("serial = %1 : 9600").arg(pair.end_a())));
    QVERIFY2(iodev.open(QIODevice::ReadWrite), qPrintable(iodev.error_string()));
    QCOMPARE(connected.count(), 1);
    QVERIFY(iodev.is_connected());
    QCOMPARE(iodev.device_name(), pair.end_a());

    QSerialPort peer(pair.end_b());
    QVERIFY2(peer.open(QIODevice::ReadWrite), qPrintable(peer.errorString()));

    // Every byte value is sent because a terminal that is not in raw mode would alter or swallow
    // control characters.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < all.size(); ++i)
        all[i] = char(i);
    QCOMPARE(iodev.write(all.constData(), all.size()), qint64(all.size()));
    iodev.flush();
    QByteArray got;
    // The expression is evaluated again on each try, so data that arrives in pieces adds up in
    // `got` until it is complete.
    QTRY_COMPARE(got += peer.readAll(), all);

    peer.write("back");
    QVERIFY(ready.wait());
    QByteArray back;
    QTRY_COMPARE(back += iodev.get_device()->readAll(), QByteArray("back"));

    iodev.close();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!iodev.is_open());
}

void TestSerial::missing_port_fails_to_open()
{
    // launch() is not called, so end_a() names a path in an existing folder where no port exists.
    SocatPair pair; // only for its private folder
    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QVERIFY(iodev.create_device(QString("serial=%1").arg(pair.end_a())));
    QVERIFY(!iodev.open(QIODevice::ReadWrite));
    QVERIFY(iodev.error_string().startsWith(pair.end_a() + " : "));
    QCOMPARE(connected.count(), 0);
}

void TestSerial::vanished_port_is_closed_reported_once_and_reopened()
{
    SocatPair pair;
    QVERIFY(start_pair(pair));

    WorkerProbe worker;
    // Long enough for the kill to land before the silent link's own watchdog closes it.
    worker.set_watchdog_interval(250);
    QSignalSpy errors(&worker, &QMultioDevWorker::sig_device_error);
    QSignalSpy connects(&worker, &QMultioDevWorker::sig_connect);
    worker.set_connection_string(QString("serial=%1").arg(pair.end_a()));
    worker.start();
    QTRY_COMPARE(connects.count(), 1);
    // A successful open is reported too, with an empty error text. That makes it the first of the
    // reports counted below.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QString());

    pair.stop();
    // Losing the port must bring one sig_connect with false and one error report, not one for each
    // part that notices the loss.
    QTRY_COMPARE(connects.count(), 2);
    QCOMPARE(connects.last().first(), QVariant(false));
    QVERIFY(!worker.is_connected());
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.last().first().toString().startsWith(pair.end_a() + " : "));

    // Each later report belongs to an open attempt, and every attempt fails
    // while the port is gone.
    const int attempts_at_failure = worker.open_attempts.loadRelaxed();
    QTRY_VERIFY(worker.open_attempts.loadRelaxed() >= attempts_at_failure + 2);
    const auto reports_match_attempts = [&] {
        const int attempts = worker.open_attempts.loadRelaxed() - attempts_at_failure;
        // The 2 stands for the reports before the baseline, the successful open and the loss. With
        // 3 further attempts there must be 5 reports in all.
        return errors.count() - 2 == attempts && !worker.is_open();
    };
    // Checked through in_thread() so that the counter and the reports are compared between
    // attempts, not halfway through one.
    QVERIFY(worker.in_thread(reports_match_attempts));
    for (int i = 2; i < errors.count(); ++i)
        QVERIFY(!errors.at(i).first().toString().isEmpty());
    // Failed attempts to reopen must not repeat the disconnect signal.
    QCOMPARE(connects.count(), 2);

    // The pair keeps its folder, so the new links have the old paths and the worker finds the port
    // without a new connection string.
    QVERIFY(start_pair(pair));
    QTRY_COMPARE(connects.count(), 3);
    QCOMPARE(connects.last().first(), QVariant(true));
    QCOMPARE(errors.last().first().toString(), QString());
    QVERIFY(worker.device_open());
}

int run_serial_tests(int argc, char **argv)
{
    TestSerial t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_serial.moc"
