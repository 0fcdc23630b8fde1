// Calibration and the module's network settings against a module peer on 127.0.0.1: what each panel writes,
// what it shows from the module's reports, and when it sends nothing at all.
#include "modulepeer.h"
#include "panelfixture.h"
#include "param_code.h"
#include "tavocalibrate.h"
#include "tavoconnectivity.h"
#include "tavotcpsettings.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace tavo;
using namespace engine_testing;

namespace {

// Answers the next message box that opens, noting its title and text.
class QuestionAnswerer : public QObject
{
public:
    // Polling starts here, so the object must exist before the click that opens the box: a modal
    // box holds the caller in its own event loop, and the timer fires inside that loop.
    explicit QuestionAnswerer(QMessageBox::StandardButton answer)
        : answer(answer)
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            // Null while no modal window is open or while the modal one is not a message box; that
            // tick does nothing and the next one looks again.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Title and text are copied before the click, because the click closes the box.
            title = box->windowTitle();
            text = box->text();
            ++asked;
            // The member is named through this because the constructor's parameter of the same
            // name hides it, and that parameter is gone when the timer fires. The answer has to be
            // a button the box really offers.
            box->button(this->answer)->click();
        });
        poll.start(10);
    }

    QMessageBox::StandardButton answer;
    QString title;
    QString text;
    // Stays 0 when no box opened, which is how the tests prove that nothing was asked.
    int asked = 0;

private:
    QTimer poll;
};

// One parameter as a write frame carries it: code byte, length byte, then the value. A ten-byte
// network value gives the code, 0a and the ten bytes. The length has one byte, so a value may be
// at most 255 bytes long.
QByteArray entry(quint8 code, const QByteArray &value)
{
    return QByteArray(1, char(code)) + QByteArray(1, char(value.size())) + value;
}

} // namespace

// Each test makes its panel as a local after open_channel(), so the panel is gone before cleanup()
// drops the connection it was bound to.
class TestServicePanels : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModulePeer> peer;
    std::unique_ptr<TavoConnectivity> conn;

    // A linked connection whose channel 1 has an open session.
    void open_channel()
    {
        // The peer comes first, since the connection string is taken from it.
        peer = std::make_unique<ModulePeer>();
        conn = std::make_unique<TavoConnectivity>();
        conn->set_connection_string(peer->connection_string());
        conn->add_channel(1, 1);
        conn->start();
        // The session opens asynchronously; the wait runs the event loop until the low byte of the
        // session value is no longer zero.
        QTRY_VERIFY((conn->session_value(1) & 0xFF) != 0);
    }

    // Payloads of the parameter writes the peer got for channel 1, in the order of its frame list.
    // Call flush_sends() first, or a write still on its way is missed.
    QList<QByteArray> writes() const
    {
        QList<QByteArray> data;
        for (const received_frame &f : peer->frames(packet_type::write_param, 1))
            data.append(f.data());
        return data;
    }

    // Everything the views asked for before this point has reached the peer once a later marker has: the
    // engine sends in order.
    void flush_sends()
    {
        // Without this wait a test that expects no write would pass merely because a stray frame
        // had not arrived yet.
        const quint8 marker = param_77;
        conn->request_param(1, marker);
        // The marker's read request is matched whole: a zero byte, then the code. The zero is
        // built by count because a "\0" literal would convert to an empty array.
        QTRY_VERIFY(std::any_of(peer->frames().cbegin(), peer->frames().cend(), [&](const received_frame &f) {
            return f.type() == packet_type::read_params && f.data() == QByteArray(1, '\0') + char(marker);
        }));
    }

private slots:
    // Runs after every data row too, so each row gets a fresh link. The connection goes before the
    // peer it talks to.
    void cleanup()
    {
        conn.reset();
        peer.reset();
    }

    // An empty question means no box may open, and an empty written value means no write may reach
    // the peer. The declined row has the first without the second: asked, but not written.
    void calibration_data()
    {
        QTest::addColumn<QString>("spin");
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("voltage") << "vVoltage"
                                 << "bSetVoltage" << 12.346 << int(QMessageBox::Yes)
                                 << "Выполнить калибровку U 12.346 ?"
                                 << entry(param_calib_voltage, panels_testing::i32_le(12346));
        // 1.005 V is 1004.999... thousandths in binary: rounded, not cut.
        QTest::newRow("voltage just below a whole thousandth")
            << "vVoltage"
            << "bSetVoltage" << 1.005 << int(QMessageBox::Yes) << "Выполнить калибровку U 1.005 ?"
            << entry(param_calib_voltage, panels_testing::i32_le(1005));
        QTest::newRow("negative current")
            << "vCurrent"
            << "bSetCurrent" << -2.5 << int(QMessageBox::Yes) << "Выполнить калибровку I -2.5 ?"
            << entry(param_calib_current, panels_testing::i32_le(-2500));
        QTest::newRow("small current rounds away from zero")
            << "vCurrent"
            << "bSetCurrent" << -0.001 << int(QMessageBox::Yes) << "Выполнить калибровку I -0.001 ?"
            << entry(param_calib_current, panels_testing::i32_le(-1));
        // Six significant digits would ask about 10000 V while 9999.999 V is written.
        QTest::newRow("seven digits asked as written")
            << "vVoltage"
            << "bSetVoltage" << 9999.999 << int(QMessageBox::Yes) << "Выполнить калибровку U 9999.999 ?"
            << entry(param_calib_voltage, panels_testing::i32_le(9999999));
        QTest::newRow("large current with a whole thousandth")
            << "vCurrent"
            << "bSetCurrent" << -1234.5 << int(QMessageBox::Yes) << "Выполнить калибровку I -1234.5 ?"
            << entry(param_calib_current, panels_testing::i32_le(-1234500));
        QTest::newRow("declined") << "vVoltage"
                                  << "bSetVoltage" << 5.0 << int(QMessageBox::No) << "Выполнить калибровку U 5 ?"
                                  << QByteArray();
        // The answer is Yes on purpose: a box opened by mistake would be accepted, and the row
        // would fail on the question count.
        QTest::newRow("zero is never asked")
            << "vCurrent"
            << "bSetCurrent" << 0.0 << int(QMessageBox::Yes) << QString() << QByteArray();
    }
    void calibration()
    {
        QFETCH(QString, spin);
        QFETCH(QString, button);
        QFETCH(double, value);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QByteArray, written);

        open_channel();
        TavoCalibrate view;
        view.bind(conn.get(), 1);
        view.findChild<QDoubleSpinBox *>(spin)->setValue(value);
        auto *set = view.findChild<QPushButton *>(button);
        // Setting the value alone must switch the button: enabled for any value but zero, negative
        // ones included.
        QCOMPARE(set->isEnabled(), value != 0.0);

        // Has to be in place before the signal below, which returns only after an opened question
        // has been answered.
        QuestionAnswerer answerer { QMessageBox::StandardButton(answer) };
        // A disabled button cannot be clicked; its signal still must not lead to a question or a write.
        emit set->clicked();
        QCOMPARE(answerer.asked, question.isEmpty() ? 0 : 1);
        if (!question.isEmpty()) {
            QCOMPARE(answerer.title, QStringLiteral("Калибровка"));
            QCOMPARE(answerer.text, question);
        }
        flush_sends();
        QCOMPARE(writes(), written.isEmpty() ? QList<QByteArray>() : QList<QByteArray> { written });
    }

    // The value is not zero, so the rule that zero is never asked cannot be what keeps the panel
    // silent; only the missing channel can.
    void calibration_unbound_asksNothing()
    {
        TavoCalibrate view;
        auto *spin = view.findChild<QDoubleSpinBox *>(QStringLiteral("vVoltage"));
        spin->setValue(3.0);
        QuestionAnswerer answerer { QMessageBox::Yes };
        view.findChild<QPushButton *>(QStringLiteral("bSetVoltage"))->click();
        QCOMPARE(answerer.asked, 0);
        // Unbinding keeps what was typed.
        view.bind(nullptr, 0);
        QCOMPARE(spin->value(), 3.0);
    }

    // The value is ten bytes: four of address, four of mask, two of port with the low byte first.
    // 5000 is therefore 0x0050, port 80. The row with ffff reads the same in either order, so only
    // the port 80 row pins the order down.
    void networkReport_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("port");

        QTest::newRow("port 80") << QByteArray::fromHex("7f000001ffffff005000") << "127.0.0.1"
                                 << "255.255.255.0" << 80;
        QTest::newRow("highest port") << QByteArray::fromHex("7f000001ff000000ffff") << "127.0.0.1"
                                      << "255.0.0.0" << 65535;
        // Nine bytes, one short of the full value: no field is filled, not even the address and
        // mask that are complete.
        QTest::newRow("short value is not shown")
            << QByteArray::fromHex("7f000001ffffff0050") << QString() << QString() << 0;
    }
    void networkReport()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, host);
        QFETCH(QString, mask);
        QFETCH(int, port);

        open_channel();
        TavoTCPSettings view;
        view.bind(conn.get(), 1);
        // Queued behind the view's own delivery, so once this has run the view has seen the change too.
        QObject gui_side;
        // Counts deliveries so the test can wait for one. In the short row the expected fields
        // equal the untouched ones, and comparing without the wait would prove nothing.
        int changes = 0;
        connect(
            conn.get(), &TavoConnectivity::sig_channel_change, &gui_side, [&] { ++changes; }, Qt::QueuedConnection);
        peer->push(1, { { param_net_settings, value } });
        QTRY_VERIFY(changes > 0);
        QCOMPARE(view.findChild<QLineEdit *>(QStringLiteral("leHost"))->text(), host);
        QCOMPARE(view.findChild<QLineEdit *>(QStringLiteral("leMask"))->text(), mask);
        QCOMPARE(view.findChild<QSpinBox *>(QStringLiteral("sbPort"))->value(), port);
    }

    void networkBinding_pollsSettings_showsHeld_unbindClears()
    {
        open_channel();
        // The port bytes f601 are 0x01f6, that is 502. The peer only holds the value here; it is
        // not pushed, so it can reach the view only through polling.
        peer->set_value(1, param_net_settings, QByteArray::fromHex("7f000001ffffff00f601"));
        TavoTCPSettings view;
        view.bind(conn.get(), 1);
        // Binding the view is what must put the settings code on the channel's poll list.
        const std::vector<quint8> polled = conn->poll_codes(1);
        QVERIFY(std::find(polled.begin(), polled.end(), quint8(param_net_settings)) != polled.end());
        // The next poll brings the value in.
        auto *port = view.findChild<QSpinBox *>(QStringLiteral("sbPort"));
        QTRY_COMPARE(port->value(), 502);

        // The value is already held by the connection, so the second view must show it from bind()
        // itself; hence plain comparisons with no waiting.
        TavoTCPSettings second;
        second.bind(conn.get(), 1);
        QCOMPARE(second.findChild<QLineEdit *>(QStringLiteral("leHost"))->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(second.findChild<QSpinBox *>(QStringLiteral("sbPort"))->value(), 502);

        // Unlike the calibration panel, which keeps what was typed, this one empties its fields
        // when unbound.
        view.bind(nullptr, 0);
        QCOMPARE(view.findChild<QLineEdit *>(QStringLiteral("leHost"))->text(), QString());
        QCOMPARE(view.findChild<QLineEdit *>(QStringLiteral("leMask"))->text(), QString());
        QCOMPARE(port->value(), 0);
    }

    void networkChange_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("complete") << "127.0.0.1"
                                  << "255.255.255.0" << 502
                                  << entry(param_net_settings, QByteArray::fromHex("7f000001ffffff00f601"));
        // Octets are read as decimal whatever their leading zeros: 000 gives 0 and 01 gives 1, so
        // the address bytes are again 7f000001.
        QTest::newRow("leading zeros") << "127.000.0.01"
                                       << "255.255.0.0" << 65535
                                       << entry(param_net_settings, QByteArray::fromHex("7f000001ffff0000ffff"));
        QTest::newRow("port 0") << "127.0.0.1"
                                << "255.255.255.0" << 0 << QByteArray();
        QTest::newRow("empty mask") << "127.0.0.1"
                                    << "" << 502 << QByteArray();
        QTest::newRow("empty address") << ""
                                       << "255.255.255.0" << 502 << QByteArray();
        // The trailing dot leaves the fourth octet empty, so the address is incomplete and nothing
        // is written.
        QTest::newRow("unfinished address") << "127.0.0."
                                            << "255.255.255.0" << 502 << QByteArray();
        QTest::newRow("three numbers") << "127.0.1"
                                       << "255.255.255.0" << 502 << QByteArray();
        // 256 does not fit the single byte an octet has in the value, so the whole write is
        // withheld.
        QTest::newRow("octet above 255") << "127.0.0.1"
                                         << "255.255.256.0" << 502 << QByteArray();
    }
    void networkChange()
    {
        QFETCH(QString, host);
        QFETCH(QString, mask);
        QFETCH(int, port);
        QFETCH(QByteArray, written);

        open_channel();
        TavoTCPSettings view;
        view.bind(conn.get(), 1);
        // Typed, as an operator would, so the validator sees every keystroke.
        auto *host_edit = view.findChild<QLineEdit *>(QStringLiteral("leHost"));
        auto *mask_edit = view.findChild<QLineEdit *>(QStringLiteral("leMask"));
        host_edit->clear();
        mask_edit->clear();
        QTest::keyClicks(host_edit, host);
        QTest::keyClicks(mask_edit, mask);
        // One dropped keystroke in either field is enough to get here. setText() is not held back
        // by the validator, so the click below meets the row's exact text and the panel's own
        // check has to refuse it.
        if (host_edit->text() != host || mask_edit->text() != mask) {
            // The validator refused a keystroke: set the text the way a program could.
            host_edit->setText(host);
            mask_edit->setText(mask);
        }
        view.findChild<QSpinBox *>(QStringLiteral("sbPort"))->setValue(port);
        view.findChild<QPushButton *>(QStringLiteral("buttonSetSettings"))->click();

        // Needed above all by the rows that expect no write: the empty list counts only once the
        // marker has arrived.
        flush_sends();
        QCOMPARE(writes(), written.isEmpty() ? QList<QByteArray>() : QList<QByteArray> { written });
        // The fields keep what was entered.
        QCOMPARE(host_edit->text(), host);
    }
};

// Returns the number of failed tests, 0 when all passed. The caller must have created the
// QApplication, as the panels are widgets and qExec() does not make one.
int run_service_panel_tests(int argc, char **argv)
{
    TestServicePanels test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servicepanels.moc"
