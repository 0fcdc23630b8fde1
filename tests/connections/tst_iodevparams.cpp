// The connection parameters form: strings into fields and back, the port lists with typed paths, validity,
// and the apply and undo buttons.
#include "mutli_iodev_params.h"
#include "qmultiiodev.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

// Loads strings into the form or types into its fields, then compares the string it builds, its
// signals and the state of its buttons. No device is opened: the names offered come from listers
// that are installed for the whole class, so init() sets them before every data row and cleanup()
// takes them off. Most forms are never shown, so visibility is asked relative to the form. The
// string tests load one string over another, because what the first leaves behind is part of what
// is checked.
class IoDevParamsTest : public QObject
{
    Q_OBJECT

    template<typename T> static T *child(const mutli_iodev_params &form, const char *name)
    {
        T *found = form.findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }

private slots:
    void init()
    {
        // One listed serial port and one adapter, so matching against a list is exercised.
        mutli_iodev_params::set_port_listers([] { return QStringList { QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0") }; },
            [] { return QStringList { QStringLiteral("FT12AB") }; });
    }
    void cleanup() { mutli_iodev_params::set_port_listers(nullptr, nullptr); }

    // Settings run in the order baud, data bits, stop bits, parity, flow control. The codes differ
    // by type: one stop bit is 1 for serial and 0 for ftdi, odd parity is 3 for serial and 1 for
    // ftdi, so values cannot be carried from one type to the other.
    void connectionString_roundTrips_data()
    {
        QTest::addColumn<QString>("before"); // what the form showed first
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("built");

        const QString tcp = QStringLiteral("tcp=127.0.0.1:5141");
        QTest::newRow("serial, odd parity") << tcp << "serial=COM3:115200,8,1,3,0" << "serial=COM3:115200,8,1,3,0";
        QTest::newRow("serial, 7 bits, two stops, even, hardware flow")
            << tcp << "serial=COM3:9600,7,2,2,1" << "serial=COM3:9600,7,2,2,1";
        QTest::newRow("serial, software flow") << tcp << "serial=ttyS0:57600,8,1,0,2" << "serial=ttyS0:57600,8,1,0,2";
        QTest::newRow("serial, a typed pseudo-terminal path")
            << tcp << "serial=/tmp/pty/ttyA:115200,8,1,0,0" << "serial=/tmp/pty/ttyA:115200,8,1,0,0";
        // The match ignores case, but the string is built with the spelling from the list: TTYUSB0
        // comes back as ttyUSB0.
        QTest::newRow("serial, listed port matched ignoring case")
            << tcp << "serial=TTYUSB0:19200,8,1,0,0" << "serial=ttyUSB0:19200,8,1,0,0";
        QTest::newRow("serial, no settings take the defaults") << tcp << "serial=COM3" << "serial=COM3:115200,8,1,0,0";
        QTest::newRow("serial, baud only") << tcp << "serial=COM3:9600" << "serial=COM3:9600,8,1,0,0";
        QTest::newRow("serial, baud not in the list stays as typed")
            << tcp << "serial=COM3:250000,8,1,0,0" << "serial=COM3:250000,8,1,0,0";
        // Stop bits 3 and parity 4 have no control in the form, so each falls back to its default,
        // 1 and 0, while the rest of the string is kept.
        QTest::newRow("serial, one and a half stops and space parity are not offered")
            << tcp << "serial=COM3:115200,8,3,4,0" << "serial=COM3:115200,8,1,0,0";
        // Skipping a field does not shift the others: "abc" leaves the baud at 115200, and 7 still
        // counts as the data bits.
        QTest::newRow("serial, a field that is no number is skipped")
            << tcp << "serial=COM3:abc,7" << "serial=COM3:115200,7,1,0,0";
        QTest::newRow("ftdi, odd parity, RTS/CTS") << tcp << "ftdi=A1B2:921600,8,0,1,256" << "ftdi=A1B2:921600,8,0,1,256";
        QTest::newRow("ftdi, two stops, even, XON/XOFF") << tcp << "ftdi=FT12AB:9600,7,2,2,1024" << "ftdi=FT12AB:9600,7,2,2,1024";
        QTest::newRow("ftdi, DTR/DSR") << tcp << "ftdi=A1B2:115200,8,0,0,512" << "ftdi=A1B2:115200,8,0,0,512";
        QTest::newRow("ftdi, no settings") << tcp << "ftdi=A1B2" << "ftdi=A1B2:115200,8,0,0,0";
        QTest::newRow("tcp") << QString() << "tcp=127.0.0.1:5000" << "tcp=127.0.0.1:5000";
        QTest::newRow("tcp, spaces everywhere") << QString() << " tcp = 127.0.0.1 : 5142 " << "tcp=127.0.0.1:5142";
        QTest::newRow("tcp, empty host and port") << QString() << "tcp=:" << "tcp=127.0.0.1:5000";
        QTest::newRow("tcp, nothing after =") << QString() << "tcp=" << "tcp=127.0.0.1:5000";
        QTest::newRow("udp") << QString() << "udp=localhost:6000" << "udp=localhost:6000";
        QTest::newRow("serial back to tcp") << "serial=COM3:9600,7,2,2,1" << "tcp=localhost" << "tcp=localhost:5000";
        // The form is shared by every row: what a string leaves out takes its default, never the last row's value.
        const QString serial_all = QStringLiteral("serial=COM3:9600,7,2,2,1");
        const QString ftdi_all = QStringLiteral("ftdi=A1B2:921600,7,2,1,512");
        QTest::newRow("after a full serial row, a bare port") << serial_all << "serial=COM4" << "serial=COM4:115200,8,1,0,0";
        QTest::newRow("after a full serial row, baud only") << serial_all << "serial=COM4:38400" << "serial=COM4:38400,8,1,0,0";
        QTest::newRow("after a full serial row, two fields") << serial_all << "serial=COM4:38400,7" << "serial=COM4:38400,7,1,0,0";
        QTest::newRow("after an ftdi row with odd parity, a bare serial port")
            << ftdi_all << "serial=COM4" << "serial=COM4:115200,8,1,0,0";
        QTest::newRow("after an ftdi row, serial up to the stop bits")
            << ftdi_all << "serial=COM4:57600,8,1" << "serial=COM4:57600,8,1,0,0";
        QTest::newRow("after an ftdi row, a bare ftdi device") << ftdi_all << "ftdi=B3" << "ftdi=B3:115200,8,0,0,0";
        // The earlier parity 3 and flow 2 must not survive: the ftdi string ends at the stop bits,
        // so both come out as 0.
        QTest::newRow("after a serial row with odd parity, ftdi up to the stop bits")
            << "serial=COM3:9600,8,1,3,2" << "ftdi=B3:9600,8,0" << "ftdi=B3:9600,8,0,0,0";
        QTest::newRow("tcp, the port is the second field only") << QString() << "tcp=127.0.0.1:5001:9" << "tcp=127.0.0.1:5001";
        // The port becomes 0 and is not wrapped to 16 bits, which would have turned 70000 into
        // 4464. Port 0 counts as invalid, so the form cannot be applied until the port is
        // corrected.
        QTest::newRow("tcp, a port above 65535 is refused") << tcp << "tcp=127.0.0.1:70000" << "tcp=127.0.0.1:0";
        QTest::newRow("tcp, a port that is no number is refused") << tcp << "tcp=127.0.0.1:50x" << "tcp=127.0.0.1:0";
        QTest::newRow("tcp, after another port, none") << tcp << "tcp=localhost:" << "tcp=localhost:5000";
        // Text without "=" names no type and leaves the form with an empty string. A type that is
        // present but unknown, as in the last two rows, changes nothing, and the previous string
        // stays.
        QTest::newRow("malformed: no =") << tcp << "127.0.0.1:5000" << "";
        QTest::newRow("malformed: empty") << tcp << "" << "";
        QTest::newRow("malformed: upper-case type leaves the form") << tcp << "TCP=127.0.0.1:80" << tcp;
        QTest::newRow("malformed: unknown type leaves the form") << tcp << "usb=A1B2" << tcp;
    }
    void connectionString_roundTrips()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QString, built);
        mutli_iodev_params form;
        // An empty first string means a fresh form. Loading it would not be the same, since an
        // empty string is itself one of the malformed cases.
        if (!before.isEmpty())
            form.set_connection_string(before);
        form.set_connection_string(text);
        QCOMPARE(form.connection_string(), built);
        // Whatever arrives, apply and undo wait for an edit.
        QVERIFY(!child<QToolButton>(form, "tbApply")->isEnabled());
        QVERIFY(!child<QToolButton>(form, "tbUndo")->isEnabled());
    }

    void ftdiSettings_showInTheFields()
    {
        mutli_iodev_params form;
        form.set_connection_string(QStringLiteral("ftdi=A1B2:921600,8,0,1,256"));
        QCOMPARE(form.current_type(), int(QMultiIODev::conn_ftdi));
        // The ftdi code 0 for the stop bits is shown as 1, the number the operator knows.
        QCOMPARE(child<QSpinBox>(form, "sbStopBits")->value(), 1);
        QCOMPARE(child<QComboBox>(form, "dev_name")->currentText(), QStringLiteral("A1B2"));
        QVERIFY(child<QRadioButton>(form, "rb_parity_odd")->isChecked());
        QVERIFY(child<QRadioButton>(form, "rb_flow_rts_cts")->isChecked());
        // The form is not shown in this test, so isVisible() would be false for everything;
        // isVisibleTo() tells whether the group would appear along with the form.
        QVERIFY(!child<QWidget>(form, "gb_net_params")->isVisibleTo(&form));
        QVERIFY(child<QWidget>(form, "gb_flow_ftdi")->isVisibleTo(&form));
        QVERIFY(!child<QWidget>(form, "gb_flow_serial")->isVisibleTo(&form));
    }

    // Each row loads a good or refused string, changes one field and names the verdict expected. A
    // path or baud rate that is not in a list is valid; a blank host, port 0, an empty device name
    // and a baud rate that is 0 or no number are not.
    void validity_followsTheFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("tcp, host typed") << "tcp=127.0.0.1:5000" << "host_addr" << "localhost" << true;
        QTest::newRow("tcp, host blank") << "tcp=127.0.0.1:5000" << "host_addr" << "   " << false;
        QTest::newRow("tcp, port 0") << "tcp=127.0.0.1:5000" << "host_port" << "0" << false;
        // The refused port is held as 0, so correcting the host alone does not make the form
        // valid.
        QTest::newRow("tcp, a refused port stays refused") << "tcp=127.0.0.1:70000" << "host_addr" << "localhost" << false;
        QTest::newRow("serial, path typed") << "serial=COM3" << "dev_name" << "/dev/pts/7" << true;
        QTest::newRow("serial, no port") << "serial=COM3" << "dev_name" << "" << false;
        QTest::newRow("serial, baud 0") << "serial=COM3" << "cbBaud" << "0" << false;
        QTest::newRow("serial, baud not a number") << "serial=COM3" << "cbBaud" << "fast" << false;
        QTest::newRow("serial, unlisted baud") << "serial=COM3" << "cbBaud" << "250000" << true;
    }
    void validity_followsTheFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, valid);
        mutli_iodev_params form;
        form.show_apply(true);
        form.show_undo(true);
        form.set_connection_string(text);
        // Created after the load, so it records only what the edit causes.
        QSignalSpy spy(&form, &mutli_iodev_params::params_valid);
        // The field is found by name as a plain widget, and its real class decides how the value
        // is entered. If none of the casts fits, nothing is edited and the check for an empty spy
        // fails.
        QWidget *w = form.findChild<QWidget *>(field);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(value);
        else if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(value.toInt());
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            combo->setEditText(value);
        // Has to come before spy.last(), which needs at least one entry.
        QVERIFY(!spy.isEmpty());
        QCOMPARE(spy.last().at(0).toBool(), valid);
        QCOMPARE(child<QToolButton>(form, "tbApply")->isEnabled(), valid);
        // Undo follows validity just as apply does: an edit that leaves the form invalid disables
        // both.
        QCOMPARE(child<QToolButton>(form, "tbUndo")->isEnabled(), valid);
    }

    void applyAndUndo_signalOnce_andWaitForTheNextEdit_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("apply") << "tbApply";
        QTest::newRow("undo") << "tbUndo";
    }
    void applyAndUndo_signalOnce_andWaitForTheNextEdit()
    {
        QFETCH(QString, button);
        mutli_iodev_params form;
        form.show_apply(true);
        form.show_undo(true);
        form.set_connection_string(QStringLiteral("tcp=127.0.0.1:5000"));
        // This edit enables the buttons. Without it click() would do nothing, because a disabled
        // button ignores it.
        child<QLineEdit>(form, "host_addr")->setText(QStringLiteral("localhost"));
        QSignalSpy applied(&form, &mutli_iodev_params::param_apply);
        QSignalSpy undone(&form, &mutli_iodev_params::param_undo);
        form.findChild<QToolButton *>(button)->click();
        const bool is_apply = button == QLatin1String("tbApply");
        QCOMPARE(applied.count(), is_apply ? 1 : 0);
        QCOMPARE(undone.count(), is_apply ? 0 : 1);
        QVERIFY(!child<QToolButton>(form, "tbApply")->isEnabled());
        QVERIFY(!child<QToolButton>(form, "tbUndo")->isEnabled());
        // The result is the same for both buttons: undo only sends its signal and leaves the typed
        // host in place. Putting the old string back is up to the form's owner.
        QCOMPARE(form.connection_string(), QStringLiteral("tcp=localhost:5000"));
    }

    // A change of type by button drops the device name and all settings, and going back does not
    // restore them: serial, then tcp, then serial ends at serial=:115200,8,1,0,0.
    void typeChange_startsFromThatTypesDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("built");
        QTest::newRow("typed serial path, then ftdi") << "serial=/tmp/pty/ttyA:9600,7,2,3,1" << QStringList { "tbFtdi" }
                                                      << "ftdi=:115200,8,0,0,0";
        QTest::newRow("ftdi with odd parity, then serial")
            << "ftdi=A1B2:9600,7,2,1,256" << QStringList { "tbSerial" } << "serial=:115200,8,1,0,0";
        QTest::newRow("serial, then tcp and back") << "serial=/tmp/pty/ttyA:9600,7,2,3,1"
                                                   << QStringList { "tbTcp", "tbSerial" } << "serial=:115200,8,1,0,0";
    }
    void typeChange_startsFromThatTypesDefaults()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, clicks);
        QFETCH(QString, built);
        // Nothing attached: a name shown can only be one typed or loaded.
        mutli_iodev_params::set_port_listers([] { return QStringList(); }, [] { return QStringList(); });
        mutli_iodev_params form;
        form.set_connection_string(text);
        for (const QString &name : clicks)
            child<QToolButton>(form, qPrintable(name))->click();
        QCOMPARE(form.connection_string(), built);
        // The built string has no device name after the colon, which is enough to make the form
        // invalid whatever the settings are.
        QVERIFY(!form.check_params_valid());
    }

    void disabledType_isHiddenWhenShown_andLetGo()
    {
        mutli_iodev_params form;
        form.set_connection_string(QStringLiteral("udp=127.0.0.1:5000"));
        form.set_type_enabled(QMultiIODev::conn_udp, false);
        // Switching off the type on display leaves no type selected, -1, and with it an empty
        // string, instead of moving on to another type.
        QCOMPARE(form.current_type(), -1);
        QCOMPARE(form.connection_string(), QString());
        QVERIFY(!form.type_enabled(QMultiIODev::conn_udp));
        QVERIFY(form.type_enabled(QMultiIODev::conn_tcp));
        // isVisible() is false for every child of a hidden form, so the checks on the hidden
        // buttons mean something only once the form is on screen.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!child<QToolButton>(form, "tbUdp")->isVisible());
        QVERIFY(child<QToolButton>(form, "tbTcp")->isVisible());
        // Apply and undo stay hidden until the owner shows them.
        QVERIFY(!child<QToolButton>(form, "tbApply")->isVisible());
    }

    void refresh_keepsATypedPath_andListsNewPorts()
    {
        QStringList ports { QStringLiteral("ttyS0") };
        // The list is captured by reference, so the name added further down is what the lister
        // returns at the next refresh.
        mutli_iodev_params::set_port_listers([&ports] { return ports; }, nullptr);
        mutli_iodev_params form;
        form.set_connection_string(QStringLiteral("serial=/tmp/pty/ttyB:115200"));
        auto *names = child<QComboBox>(form, "dev_name");
        ports << QStringLiteral("ttyACM0");
        child<QToolButton>(form, "tbRefresh")->click();
        // Two entries, ttyS0 and ttyACM0: the typed path stays in the edit field without becoming
        // an item of the list.
        QCOMPARE(names->count(), 2);
        QCOMPARE(names->itemText(1), QStringLiteral("ttyACM0"));
        QCOMPARE(names->currentText(), QStringLiteral("/tmp/pty/ttyB"));
    }
};

QTEST_MAIN(IoDevParamsTest)
#include "tst_iodevparams.moc"
