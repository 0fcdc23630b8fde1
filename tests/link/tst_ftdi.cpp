// The adapter device and library binding, against the loopback library and
// without any library at all.
#include "fakeftdi.h"
#include "qftdidevice.h"
#include "qftdilibrary.h"
#include "qmultiiodev.h"

#include <QSignalSpy>
#include <QTest>

using settings_t = QVector<quint32>;

// The device under test and `fake` use the same loopback library, so a test can script a failure
// or inject bytes on one side and watch the effect on the other. Each test starts with a single
// closed adapter, FT01.
class TestFtdi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void open_passes_settings_data();
    void open_passes_settings();
    void read_keeps_what_was_not_read();
    void write_reaches_adapter();
    void refused_before_library_data();
    void refused_before_library();
    void setup_failure_releases_adapter_data();
    void setup_failure_releases_adapter();
    void device_list();
    void without_library();

private:
    FakeFtdi fake;
};

void TestFtdi::initTestCase()
{
    // Both bindings get the same path, so the system loader maps the library once and they share
    // its one state. A separate copy would leave `fake` blind to the device's calls.
    QVERIFY2(fake.load(FAKE_FTD2XX_PATH), qPrintable(fake.error()));
    QFtdiLibrary::set_library_file(FAKE_FTD2XX_PATH);
}

void TestFtdi::init()
{
    // Runs before each data row as well, so call counts, queued bytes and unused failures do not
    // leak from one row to the next.
    fake.reset();
    fake.add_device("FT01");
}

void TestFtdi::cleanup()
{
    // Undoes the path set by without_library(). Done here because a failed check returns from a
    // test early and would skip a restore at its end.
    QFtdiLibrary::set_library_file(FAKE_FTD2XX_PATH);
}

void TestFtdi::open_passes_settings_data()
{
    QTest::addColumn<QString>("str");
    QTest::addColumn<settings_t>("seen"); // baud, data, stop, parity, flow, xon, xoff

    QTest::newRow("defaults") << "ftdi=FT01" << settings_t { 115200, 8, 0, 0, 0, 0, 0 };
    QTest::newRow("all fields") << "ftdi=FT01:9600,7,2,1,256" << settings_t { 9600, 7, 2, 1, 256, 0, 0 };
    QTest::newRow("xon/xoff flow") << "ftdi=FT01:921600,8,0,2,1024" << settings_t { 921600, 8, 0, 2, 1024, 0, 0 };
}

void TestFtdi::open_passes_settings()
{
    QFETCH(QString, str);
    QFETCH(settings_t, seen);

    QMultiIODev iodev;
    QSignalSpy connected(&iodev, &QMultiIODev::connected);
    QSignalSpy disconnected(&iodev, &QMultiIODev::disconnected);
    QVERIFY(iodev.create_device(str));
    QVERIFY2(iodev.open(QIODevice::ReadWrite), qPrintable(iodev.error_string()));
    QCOMPARE(connected.count(), 1);
    QVERIFY(iodev.is_connected());
    // The eighth value is the open flag, appended to a copy of the expected seven.
    QCOMPARE(fake.settings("FT01"), settings_t(seen) << 1);

    iodev.close();
    QCOMPARE(disconnected.count(), 1);
    // Index 7 is the open flag, so this shows that closing the device reached the adapter.
    QCOMPARE(fake.settings("FT01").value(7), 0u);
}

void TestFtdi::read_keeps_what_was_not_read()
{
    QMultiIODev iodev;
    QSignalSpy ready(&iodev, &QMultiIODev::readyRead);
    QVERIFY(iodev.create_device("ftdi=FT01"));
    QVERIFY(iodev.open(QIODevice::ReadWrite));
    QIODevice *dev = iodev.get_device();

    fake.inject("FT01", "abcdef");
    // The signal needs a running event loop, which wait() provides.
    QVERIFY(ready.wait());
    // Of the 6 bytes 2 are taken, so 4 must remain; the later read asks for 100 and gets just
    // those 4.
    QCOMPARE(dev->read(2), QByteArray("ab"));
    QCOMPARE(dev->bytesAvailable(), qint64(4));
    QCOMPARE(dev->read(100), QByteArray("cdef"));
    QCOMPARE(dev->bytesAvailable(), qint64(0));

    // More than one library read's worth arrives in one piece.
    QByteArray big(3000, Qt::Uninitialized);
    // The pattern steps by 7 modulo 256, so neighbouring bytes differ and a lost or repeated byte
    // shows: index 37 gives 259, stored as 3.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    fake.inject("FT01", big);
    // No event loop runs between the inject and this line, so bytesAvailable() has to fetch from
    // the adapter itself.
    QCOMPARE(dev->bytesAvailable(), qint64(big.size()));
    QCOMPARE(dev->readAll(), big);

    fake.fail_next("FT_GetStatus", d2xx::ft_io_error);
    QCOMPARE(dev->bytesAvailable(), qint64(0));
    QCOMPARE(dev->errorString(), QString("Read error"));
}

void TestFtdi::write_reaches_adapter()
{
    QMultiIODev iodev;
    QSignalSpy written(&iodev, &QMultiIODev::writed);
    QVERIFY(iodev.create_device("ftdi=FT01"));
    QVERIFY(iodev.open(QIODevice::ReadWrite));

    // The length is given explicitly because the data starts with a null byte, which would end a
    // plain C string.
    QCOMPARE(iodev.write("\x00\xff\x5a", 3), qint64(3));
    iodev.flush();
    QCOMPARE(fake.take_written("FT01"), QByteArray("\x00\xff\x5a", 3));
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.first().first().toLongLong(), 3LL);

    fake.fail_next("FT_Write", d2xx::ft_io_error);
    // The scripted failure returns before the adapter stores anything, so the write gives -1 and
    // there is nothing to take out afterwards.
    QCOMPARE(iodev.write("x", 1), qint64(-1));
    QCOMPARE(iodev.error_string(), QString("FT01 : Error write data"));
    QCOMPARE(fake.take_written("FT01"), QByteArray());
}

void TestFtdi::refused_before_library_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");

    const int rw = QIODevice::ReadWrite;
    QTest::newRow("empty name") << "" << rw << "No device name";
    QTest::newRow("append") << "FT01" << (rw | QIODevice::Append) << "Unsuported open mode";
    QTest::newRow("truncate") << "FT01" << (rw | QIODevice::Truncate) << "Unsuported open mode";
    QTest::newRow("text") << "FT01" << (rw | QIODevice::Text) << "Unsuported open mode";
    QTest::newRow("unbuffered") << "FT01" << (rw | QIODevice::Unbuffered) << "Unsuported open mode";
}

void TestFtdi::refused_before_library()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(QString, error);

    QFtdiDevice dev;
    dev.set_params(name, 115200, 8, 0, 0, 0, 0, 0);
    QVERIFY(!dev.open(QIODevice::OpenMode(mode)));
    QVERIFY(!dev.isOpen());
    QCOMPARE(dev.errorString(), error);
    // Counts calls of every D2XX function, failed ones included, so 0 proves that the refusal came
    // before the library was touched.
    QCOMPARE(fake.calls(), 0u);
}

void TestFtdi::setup_failure_releases_adapter_data()
{
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("error"); // empty: the failure carries no text of its own

    QTest::newRow("open") << QByteArray("FT_OpenEx") << "Error open device";
    QTest::newRow("baud") << QByteArray("FT_SetBaudRate") << "Error setup device baud rate";
    QTest::newRow("characteristics") << QByteArray("FT_SetDataCharacteristics") << "Error setup device charcteristics";
    QTest::newRow("flow") << QByteArray("FT_SetFlowControl") << "Error setup device flow control";
    // An empty text stands for whatever errorString() a fresh device has; the test compares
    // against that.
    QTest::newRow("purge") << QByteArray("FT_Purge") << "";
}

void TestFtdi::setup_failure_releases_adapter()
{
    QFETCH(QByteArray, function);
    QFETCH(QString, error);

    QFtdiDevice dev;
    dev.set_params("FT01", 115200, 8, 0, 0, 0, 0, 0);
    // The failure is used up by the first open, which lets the second one below succeed with the
    // same device object.
    fake.fail_next(function.constData(), d2xx::ft_io_error);
    QVERIFY(!dev.open(QIODevice::ReadWrite));
    QVERIFY(!dev.isOpen());
    QCOMPARE(dev.errorString(), error.isEmpty() ? QFtdiDevice().errorString() : error);
    // In all rows but the first the adapter was already open when the step failed, so the device
    // must have closed it again. Otherwise the retry would be refused as already in use.
    QCOMPARE(fake.settings("FT01").value(7), 0u);

    // Nothing is left behind that would stop the next attempt.
    QVERIFY2(dev.open(QIODevice::ReadWrite), qPrintable(dev.errorString()));
    QCOMPARE(fake.settings("FT01").value(7), 1u);
}

void TestFtdi::device_list()
{
    // The adapter without a serial number sits between the two named ones, so skipping it must not
    // end the list early.
    fake.add_device("");
    fake.add_device("FT02");
    QCOMPARE(QFtdiDevice::device_names(), QStringList({ "FT01", "FT02" }));

    fake.fail_next("FT_CreateDeviceInfoList", d2xx::ft_io_error);
    QCOMPARE(QFtdiDevice::device_names(), QStringList());

    fake.reset();
    QCOMPARE(QFtdiDevice::device_names(), QStringList());
    // With no adapters the list is not asked for at all. The reset also cleared the counts, so
    // earlier calls in this test do not show up here.
    QCOMPARE(fake.calls("FT_GetDeviceInfoList"), 0u);
}

void TestFtdi::without_library()
{
    QFtdiLibrary::set_library_file(QDir(QDir::tempPath()).filePath("no-such-dir/libftd2xx.so"));

    d2xx::dword_t count = 99;
    // Without a library the binding answers with status 17 by itself and leaves the output alone,
    // which the 99 set beforehand reveals.
    QCOMPARE(QFtdiLibrary::FT_CreateDeviceInfoList(&count), d2xx::status_t(17));
    QCOMPARE(count, d2xx::dword_t(99));
    QCOMPARE(QFtdiDevice::device_names(), QStringList());

    QMultiIODev iodev;
    QVERIFY(iodev.create_device("ftdi=FT01"));
    QVERIFY(!iodev.open(QIODevice::ReadWrite));
    QCOMPARE(iodev.error_string(), QString("FT01 : Error open device"));
    // Shows that nothing fell back to the loopback library, which `fake` still has loaded.
    QCOMPARE(fake.calls(), 0u);
}

int run_ftdi_tests(int argc, char **argv)
{
    TestFtdi t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ftdi.moc"
