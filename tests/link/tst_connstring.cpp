// Connection string grammar and defaults, checked on the devices it creates.
#include "qftdidevice.h"
#include "qmultiiodev.h"

#include <QPointer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

using settings_t = QVector<int>; // baud, data bits, stop bits, parity, flow

class TestConnString : public QObject
{
    Q_OBJECT
private slots:
    void create_device_data();
    void create_device();
    void type_table();
    void replacing_deletes_previous_device();
    void no_device();
};

// Rows with type -1 must create no device, and for them the later columns are not looked at.
// Socket rows leave the settings empty, because only the serial and ftdi branches read them.
void TestConnString::create_device_data()
{
    QTest::addColumn<QString>("str");
    QTest::addColumn<int>("type"); // -1: no device
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("port"); // "dev_params" of sockets
    QTest::addColumn<settings_t>("settings");

    // An invalid QVariant, which is also what QObject::property() returns for a property that was
    // not set.
    const QVariant none;
    const settings_t nos;
    QTest::newRow("tcp") << "tcp=127.0.0.1:5000" << 0 << "127.0.0.1" << QVariant("5000") << nos;
    QTest::newRow("tcp spaces") << "  tcp = 127.0.0.1 : 5000 " << 0 << "127.0.0.1" << QVariant("5000") << nos;
    QTest::newRow("tcp no port") << "tcp=127.0.0.1" << 0 << "127.0.0.1" << none << nos;
    QTest::newRow("tcp extra parts") << "tcp=127.0.0.1:7=x" << 0 << "127.0.0.1" << QVariant("7") << nos;
    QTest::newRow("udp") << "udp= 127.0.0.1:5001" << 1 << "127.0.0.1" << QVariant("5001") << nos;

    // Fields left out at the end of the list keep their defaults, which the next rows show by
    // adding one field at a time.
    QTest::newRow("serial defaults") << "serial=COM3" << 2 << "COM3" << none << settings_t { 115200, 8, 1, 0, 0 };
    QTest::newRow("serial baud") << "serial=COM3:9600" << 2 << "COM3" << none << settings_t { 9600, 8, 1, 0, 0 };
    QTest::newRow("serial data") << "serial=COM3:9600,7" << 2 << "COM3" << none << settings_t { 9600, 7, 1, 0, 0 };
    QTest::newRow("serial stop") << "serial=COM3:9600,7,2" << 2 << "COM3" << none << settings_t { 9600, 7, 2, 0, 0 };
    QTest::newRow("serial parity") << "serial=COM3:9600,7,2,3" << 2 << "COM3" << none
                                   << settings_t { 9600, 7, 2, 3, 0 };
    // The numbers are QSerialPort's enum values, so 3 stop bits here means one and a half, not
    // three.
    QTest::newRow("serial all") << "serial=/tmp/x/ttyA:57600,6,3,2,1" << 2 << "/tmp/x/ttyA" << none
                                << settings_t { 57600, 6, 3, 2, 1 };
    QTest::newRow("serial spaces") << " serial = ttyUSB0 : 19200 , 5 " << 2 << "ttyUSB0" << none
                                   << settings_t { 19200, 5, 1, 0, 0 };
    // A field that is present but not a number becomes 0 instead of its default: "fast" gives baud
    // 0, not 115200.
    QTest::newRow("serial not a number") << "serial=COM3:fast,8,1,x" << 2 << "COM3" << none
                                         << settings_t { 0, 8, 1, 0, 0 };
    // A colon with nothing after it counts as no settings at all, so the defaults hold, unlike a
    // field with bad text.
    QTest::newRow("serial empty settings")
        << "serial=COM3:" << 2 << "COM3" << none << settings_t { 115200, 8, 1, 0, 0 };

    // The default for stop bits is 0 here but 1 for a serial port: D2XX and QSerialPort number a
    // single stop bit differently.
    QTest::newRow("ftdi defaults") << "ftdi=FT1234" << 3 << "FT1234" << none << settings_t { 115200, 8, 0, 0, 0 };
    QTest::newRow("ftdi all") << "ftdi=FT1234:9600,7,2,1,256" << 3 << "FT1234" << none
                              << settings_t { 9600, 7, 2, 1, 256 };
    // "seven" turns into 0 data bits, while the absent fields after it keep their defaults.
    QTest::newRow("ftdi not a number") << "ftdi = FT1234 :9600,seven" << 3 << "FT1234" << none
                                       << settings_t { 9600, 0, 0, 0, 0 };

    // The type is matched with regard to case, so these two rows name no known type.
    QTest::newRow("upper case type") << "TCP=127.0.0.1:5000" << -1 << "" << none << nos;
    QTest::newRow("capitalised type") << "Serial=COM3" << -1 << "" << none << nos;
    QTest::newRow("no equals") << "tcp 127.0.0.1:5000" << -1 << "" << none << nos;
    QTest::newRow("empty") << "" << -1 << "" << none << nos;
    QTest::newRow("unknown type") << "modem=COM1" << -1 << "" << none << nos;
}

void TestConnString::create_device()
{
    QFETCH(QString, str);
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QVariant, port);
    QFETCH(settings_t, settings);

    QMultiIODev iodev;
    QCOMPARE(iodev.create_device(str), type >= 0);
    QIODevice *dev = iodev.get_device();
    if (type < 0) {
        QVERIFY(!dev);
        return;
    }
    QVERIFY(dev);
    // Creating a device only configures it; opening is a separate step.
    QVERIFY(!iodev.is_open());
    QCOMPARE(QMultiIODev::conn_type_of(dev), type);
    QCOMPARE(dev->property("con_type"), QVariant(type));
    QCOMPARE(iodev.device_name(), name);

    switch (type) {
    case QMultiIODev::conn_tcp:
    case QMultiIODev::conn_udp:
        // Checks the common socket base class only; which of the two kinds it is was settled by
        // the type comparison above.
        QVERIFY(qobject_cast<QAbstractSocket *>(dev));
        QCOMPARE(dev->property("host_name"), QVariant(name));
        QCOMPARE(dev->property("dev_params"), port);
        break;
    case QMultiIODev::conn_serial: {
        auto sp = qobject_cast<QSerialPort *>(dev);
        QVERIFY(sp);
        // QSerialPort keeps a rate for each direction, so both are checked against the one number
        // in the string.
        QCOMPARE(sp->baudRate(QSerialPort::Input), settings[0]);
        QCOMPARE(sp->baudRate(QSerialPort::Output), settings[0]);
        QCOMPARE(int(sp->dataBits()), settings[1]);
        QCOMPARE(int(sp->stopBits()), settings[2]);
        QCOMPARE(int(sp->parity()), settings[3]);
        QCOMPARE(int(sp->flowControl()), settings[4]);
        QVERIFY(!dev->property("host_name").isValid());
        break;
    }
    case QMultiIODev::conn_ftdi: {
        auto fd = qobject_cast<QFtdiDevice *>(dev);
        QVERIFY(fd);
        const QFtdiDevice::params_t &p = fd->params();
        QCOMPARE(p.name, name);
        QCOMPARE(int(p.baud), settings[0]);
        QCOMPARE(int(p.data_bits), settings[1]);
        QCOMPARE(int(p.stop_bits), settings[2]);
        QCOMPARE(int(p.parity), settings[3]);
        QCOMPARE(int(p.flow), settings[4]);
        // The string has no fields for these two characters, so they are expected to stay 0.
        QCOMPARE(int(p.xon), 0);
        QCOMPARE(int(p.xoff), 0);
        break;
    }
    }
}

void TestConnString::type_table()
{
    const QStringList names { "tcp", "udp", "serial", "ftdi" };
    QCOMPARE(QMultiIODev::conn_type_names(), names);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(QMultiIODev::conn_type_name(i), names[i]);
        QCOMPARE(QMultiIODev::conn_type_id(names[i]), i);
    }
    // 4 is one past the last type, the first id without a name.
    QCOMPARE(QMultiIODev::conn_type_name(4), QString("unknown"));
    QCOMPARE(QMultiIODev::conn_type_id("SERIAL"), -1);
    // The lookup does not trim, although create_device() accepts spaces around the type: the
    // trimming has to happen before the lookup.
    QCOMPARE(QMultiIODev::conn_type_id(" serial"), -1);

    QObject plain;
    QCOMPARE(QMultiIODev::conn_type_of(nullptr), -1);
    QCOMPARE(QMultiIODev::conn_type_of(&plain), -1);
    // The property is read as a number: the text "serial" cannot be converted and gives -1, while
    // the text "2" further down gives 2.
    plain.setProperty("con_type", "serial");
    QCOMPARE(QMultiIODev::conn_type_of(&plain), -1);
    plain.setProperty("con_type", "2");
    QCOMPARE(QMultiIODev::conn_type_of(&plain), 2);
}

void TestConnString::replacing_deletes_previous_device()
{
    QMultiIODev iodev;
    QVERIFY(iodev.create_device("serial=COM3"));
    // A QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // the old device must be deleted within the second create_device(), not later.
    QPointer<QIODevice> first = iodev.get_device();
    QVERIFY(iodev.create_device("ftdi=FT1"));
    QVERIFY(first.isNull());
    // A string that fails to parse still removes the current device, so no stale one can be opened
    // by mistake.
    QVERIFY(!iodev.create_device("nothing"));
    QVERIFY(!iodev.get_device());
}

void TestConnString::no_device()
{
    QMultiIODev iodev;
    QSignalSpy disconnected(&iodev, &QMultiIODev::disconnected);
    // Without a device a write reports 0 bytes, not the -1 of a failed write.
    QCOMPARE(iodev.write("abc", 3), qint64(0));
    QVERIFY(!iodev.open(QIODevice::ReadWrite));
    QVERIFY(!iodev.is_open());
    QVERIFY(!iodev.is_connected());
    QCOMPARE(iodev.device_name(), QString());
    QCOMPARE(iodev.error_string(), QString("no device"));
    // Both must be harmless without a device, and close() must not announce the end of a
    // connection that never existed.
    iodev.flush();
    iodev.close();
    QCOMPARE(disconnected.count(), 0);
}

int run_conn_string_tests(int argc, char **argv)
{
    TestConnString t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_connstring.moc"
