// The device parameters page against the in-process simulator: the table fills and refreshes only while the
// session is open and the page is shown, protected settings are written only with the service password and with their listed byte
// count, and service mode is entered only after the question.
#include "modaldriver.h"
#include "param_code.h"
#include "servicepassword.h"
#include "onechannelsim.h"
#include "tavoparamedit.h"
#include "tavoparams.h"
#include "tavoparamsview.h"
#include "tavosimchannel.h"
#include "tavosimserver.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QSplitter>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using namespace sim_testing;
using tavo::TavoConnectivity;

namespace {
// Upper limit for the QTRY waits, which return as soon as their condition holds. Checks that
// something does not happen use short fixed waits instead.
constexpr int wait_ms = 10000;
// Made the service password by initTestCase(). The data rows that expect a write type it, the
// refused ones type something else.
const QString password = QStringLiteral("24680");

// The written entries (code and value) among the frames an engine sent.
QList<QPair<int, QByteArray>> writes(const QSignalSpy &sent)
{
    // In a write frame byte 4 is the packet type, byte 7 the parameter code, byte 8 the value's
    // length, and the value starts at byte 9. A restart count of 7 is found as its code with the
    // bytes 07 00 00 00, the length byte being 4.
    QList<QPair<int, QByteArray>> found;
    for (const QList<QVariant> &args : sent) {
        const QByteArray frame = args.at(0).toByteArray();
        if (frame.size() > 8 && quint8(frame.at(4)) == quint8(tavo::packet_type::write_param))
            found.append({ quint8(frame.at(7)), frame.mid(9, quint8(frame.at(8))) });
    }
    return found;
}

// The step runs later, from a timer inside the dialog's exec(), so it keeps its own copies of the
// password and the value. A modal of another kind is closed, which lets exec() return and leaves
// the wrong title for the test to find.
ModalDriver::step fill_and_accept(const QString &typed_password, int value)
{
    return [typed_password, value](QWidget *modal) {
        auto *edit = qobject_cast<TavoParamEdit *>(modal);
        if (!edit) {
            modal->close();
            return;
        }
        edit->findChild<QLineEdit *>(QStringLiteral("lineEditPassword"))->setText(typed_password);
        // QSpinBox holds a value to its range without complaint, so a number outside the dialog's
        // limits is not refused here but changed.
        edit->findChild<QSpinBox *>(QStringLiteral("spinBoxValue"))->setValue(value);
        // The dialog's children are found by object name, so the spelling has to match the form's
        // exactly, this one's included. With a wrong password this click opens the warning and
        // returns only when a later step has closed it.
        edit->findChild<QPushButton *>(QStringLiteral("butonAccept"))->click();
    };
}

// The box must offer the button named here, since QMessageBox::button() returns null for one it
// does not have.
ModalDriver::step press(QMessageBox::StandardButton button)
{
    return [button](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(button)->click();
        else
            modal->close();
    };
}

// Last step after a refused password: the parameter dialog is still open then, and double_click()
// cannot return until it is closed.
void close_it(QWidget *modal)
{
    modal->close();
}

// Read requests of channel 1 that carry the given code, among the frames an engine sent.
int reads_of(const QSignalSpy &sent, quint8 code)
{
    // Counts frames, not occurrences of the code. The codes of a read start at byte 8, and the
    // search starts there too, so that an equal byte in the header is not taken for a code.
    int n = 0;
    for (const QList<QVariant> &args : sent) {
        const QByteArray frame = args.at(0).toByteArray();
        if (frame.size() > 8 && quint8(frame.at(1)) == 1
            && quint8(frame.at(4)) == quint8(tavo::packet_type::read_params) && frame.mid(8).contains(char(code)))
            ++n;
    }
    return n;
}
} // namespace

// Each test gets a fresh simulator, engine and page, already bound to channel 1 with an open
// session and a filled table. The service password is the one thing the tests share.
class ParamsViewTest : public QObject
{
    Q_OBJECT

    OneChannelSim module;
    // Borrowed from module, like conn below: valid from init() until cleanup() stops the module.
    SimFixture *sim = nullptr;
    TavoConnectivity *conn = nullptr;
    std::unique_ptr<TavoParams> page;

    TavoParamsView *view() const { return page->params_view(); }
    // Matches the whole label in column 0 and gives null while the table has no such row, so it
    // can serve as a wait condition.
    QTreeWidgetItem *row(const QString &label) const
    {
        const QList<QTreeWidgetItem *> found = view()->table()->findItems(label, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Asks the simulated charger itself and not the page, so it shows what really reached the
    // module.
    bool sim_in_service_mode() const
    {
        bool on = false;
        sim->call([&on](tavo::TavoSimServer &server) { on = server.module().channel(1)->service_mode(); });
        return on;
    }
    // Calls the slot by name on the view's own thread, hence directly: it returns only after every
    // dialog the slot runs with exec() has closed. A ModalDriver must therefore exist before this
    // call.
    void double_click(const QString &label)
    {
        QTreeWidgetItem *item = row(label);
        QVERIFY2(item, qPrintable(label));
        QMetaObject::invokeMethod(view(), "on_tavo_params_itemDoubleClicked", Q_ARG(QTreeWidgetItem *, item),
            Q_ARG(int, 0));
    }

private slots:
    // Runs once, before the first init(). A test that changes the password has to put it back for
    // those after it.
    void initTestCase() { set_service_password(ServicePassword::from_plain(password, 1000)); }

    void init()
    {
        QVERIFY(module.start());
        sim = module.sim.get();
        conn = module.conn.get();
        QTRY_VERIFY_WITH_TIMEOUT(module.session_open(), wait_ms);
        page = std::make_unique<TavoParams>();
        page->resize(800, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Bound only after the session is open, so that the table can fill at once. The wait below
        // for an editable row lets a test double-click straight away.
        page->bind(conn, 1, true);
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Количество перезапусков")), wait_ms);
    }
    void cleanup()
    {
        // The page goes first because it is bound to the engine that module.stop() destroys.
        page.reset();
        module.stop();
    }

    void table_fillsWithLabels_andRefreshesOnlyWhileTheSessionIsOpen()
    {
        QVERIFY(view()->is_refreshing());
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Версия ПО")) && !row(QStringLiteral("Версия ПО"))->text(1).isEmpty(),
            wait_ms);
        // Every row is one of the labelled codes; nothing unlabelled shows.
        const QStringList labels = view()->param_labels().values();
        for (int i = 0; i < view()->table()->topLevelItemCount(); ++i)
            QVERIFY(labels.contains(view()->table()->topLevelItem(i)->text(0)));

        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        // Reads carrying this code come from the page: the engine's own polls do not ask for it,
        // as the zero count in the next test shows.
        const auto reads_of_labels = [&sent] {
            int n = 0;
            for (const QList<QVariant> &args : sent) {
                const QByteArray frame = args.at(0).toByteArray();
                if (frame.size() > 8 && quint8(frame.at(4)) == quint8(tavo::packet_type::read_params)
                    && frame.contains(char(tavo::param_load_break_timeout)))
                    ++n;
            }
            return n;
        };
        // One read could be the first filling of the table, a second shows that it repeats.
        QTRY_VERIFY_WITH_TIMEOUT(reads_of_labels() >= 2, wait_ms);

        // The binding stays as it is here. The page has to notice by itself that the session
        // closed, and later that it opened again.
        conn->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!view()->is_refreshing(), wait_ms);
        conn->start();
        QTRY_VERIFY_WITH_TIMEOUT(view()->is_refreshing(), wait_ms);

        // Checked without waiting: bind() itself has to stop the refresh and empty the table.
        page->bind(nullptr, 0, true);
        QVERIFY(!view()->is_refreshing());
        QCOMPARE(view()->table()->topLevelItemCount(), 0);
    }

    void refresh_asksOnlyWhileThePageIsShown()
    {
        QStackedWidget pages;
        QWidget other;
        pages.addWidget(page.get());
        pages.addWidget(&other);
        // addWidget() made the stack the page's parent, and the stack would delete a page that the
        // unique_ptr also owns. removeWidget() leaves the parent unchanged, hence the second call.
        // As a scope guard declared after the stack, this runs before the stack is destroyed, also
        // when a failed check returns early.
        const auto give_back = qScopeGuard([this, &pages] {
            pages.removeWidget(page.get());
            page->setParent(nullptr);
        });
        pages.resize(800, 600);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QVERIFY(view()->is_refreshing());

        pages.setCurrentWidget(&other);
        QVERIFY(!view()->is_refreshing());
        // Requests queued while the page was shown go first: the engine sends in order, so once a read queued
        // now is out, they are too.
        QSignalSpy flushed(conn, &TavoConnectivity::sig_send_packet);
        conn->request_params(1, QByteArray(1, char(tavo::param_fw_version)));
        const auto marker_out = [&flushed] {
            for (const QList<QVariant> &args : flushed) {
                const QByteArray frame = args.at(0).toByteArray();
                // Nine bytes are the eight before the codes and a single code, so no poll or
                // refresh with several codes passes for the marker.
                if (frame.size() == 9 && quint8(frame.at(4)) == quint8(tavo::packet_type::read_params)
                    && quint8(frame.at(8)) == tavo::param_fw_version)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(marker_out(), wait_ms);
        // A new spy, so that reads sent before the marker do not count. The wait is measured in
        // polls seen: an interval of 1000 ms with polls every 200 ms would make it 3 * 1000 / 200
        // = 15.
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        // The engine's own polls (every 200 ms) go on: a few refresh intervals of link time pass meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(sent, tavo::param_state) >= 3 * TavoParamsView::refresh_interval / test_poll_ms,
            wait_ms);
        // The polls counted above prove that the link was working meanwhile, so zero means a
        // silent page and not a stalled engine.
        QCOMPARE(reads_of(sent, tavo::param_load_break_timeout), 0);

        // Shown again, it asks at once and goes on refreshing.
        pages.setCurrentWidget(page.get());
        QVERIFY(view()->is_refreshing());
        // The first read may come from showing the page, the second has to come from the refresh.
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(sent, tavo::param_load_break_timeout) >= 2, wait_ms);
    }

    void protectedSetting_isWrittenOnlyWithThePassword_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed_password");
        QTest::addColumn<int>("typed_value");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("written"); // empty: nothing may be written
        // Values go out with the lowest byte first, padded to the listed size. The explicit length
        // is needed because QByteArray would otherwise stop at the first zero byte.
        QTest::newRow("restart count, 4 bytes") << "Количество перезапусков" << password << 7
                                                << int(tavo::param_restart_count) << QByteArray("\x07\0\0\0", 4);
        // 600000 is 0x000927C0, sent as C0 27 09 00.
        QTest::newRow("restart timeout up to 600000") << "Таймаут перезапуска" << password << 600000
                                                      << int(tavo::param_restart_timeout)
                                                      << QByteArray("\xC0\x27\x09\0", 4);
        // 200 is 0xC8 and must go out as one byte, without padding.
        QTest::newRow("protection limit, 1 byte") << "Предел срабатывания защиты" << password << 200
                                                  << int(tavo::param_protection_limit) << QByteArray("\xC8", 1);
        QTest::newRow("load break off takes only 0 or 1") << "Отключить контроль обрыва нагрузки" << password << 5
                                                          << int(tavo::param_load_break_off) << QByteArray("\x01", 1);
        // 70000 is brought down to 60000, which is 0xEA60, sent as 60 EA 00 00.
        QTest::newRow("load break timeout capped at 60000") << "Таймаут обрыва нагрузки" << password << 70000
                                                            << int(tavo::param_load_break_timeout)
                                                            << QByteArray("\x60\xEA\0\0", 4);
        QTest::newRow("wrong password") << "Количество перезапусков" << "13579" << 9
                                        << int(tavo::param_restart_count) << QByteArray();
        QTest::newRow("empty password") << "Количество перезапусков" << "" << 9 << int(tavo::param_restart_count)
                                        << QByteArray();
    }
    void protectedSetting_isWrittenOnlyWithThePassword()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed_password);
        QFETCH(int, typed_value);
        QFETCH(int, code);
        QFETCH(QByteArray, written);
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        const bool right = !written.isEmpty();
        // A wrong password: the warning, then the dialog stays until it is closed.
        ModalDriver driver(right ? QList<ModalDriver::step> { fill_and_accept(typed_password, typed_value) }
                                 : QList<ModalDriver::step> { fill_and_accept(typed_password, typed_value),
                                       press(QMessageBox::Ok), close_it });
        // Blocks until the driver has used its steps. After a wrong password the driver meets the
        // dialog, then the warning, then the dialog again, which counts anew because the warning
        // was the last modal seen. That gives the three titles expected below.
        double_click(label);
        QVERIFY(driver.done());
        if (right) {
            QCOMPARE(driver.titles(), QStringList { label });
            QTRY_VERIFY_WITH_TIMEOUT(writes(sent).contains(qMakePair(code, written)), wait_ms);
            // The right entry is there and it is the only one: the setting is written once and
            // nothing else with it.
            QCOMPARE(writes(sent).size(), 1);
        } else {
            // The dialog is still there after the warning, waiting for another try.
            QCOMPARE(driver.titles(), (QStringList { label, QStringLiteral("Внимание!"), label }));
            // There is no event to wait for when nothing may be sent, so a write queued by mistake
            // gets this long to appear.
            QTest::qWait(300);
            QCOMPARE(writes(sent).size(), 0);
        }
    }

    void noPasswordSet_refusesEveryValue()
    {
        const ServicePassword kept = service_password();
        set_service_password(ServicePassword());
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        // An empty entry must not match a password that was never set.
        ModalDriver driver({ fill_and_accept(QString(), 3), press(QMessageBox::Ok), close_it });
        double_click(QStringLiteral("Количество перезапусков"));
        // Put back before the checks, because a failing QCOMPARE returns from the test at once and
        // the following tests need the password.
        set_service_password(kept);
        QCOMPARE(driver.titles().value(1), QStringLiteral("Внимание!"));
        QTest::qWait(200);
        QCOMPARE(writes(sent).size(), 0);
    }

    void readOnlyRow_opensNothing()
    {
        // init() waits for the restart count row only, so this one may still be on its way.
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Версия ПО")), wait_ms);
        // With no steps the driver still records and closes whatever dialog appears, so an
        // unwanted one fails the title check instead of hanging the test.
        ModalDriver driver({});
        double_click(QStringLiteral("Версия ПО"));
        QTest::qWait(50);
        QCOMPARE(driver.titles(), QStringList());
    }

    void serviceMode_isEnteredOnlyAfterYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void serviceMode_isEnteredOnlyAfterYes()
    {
        QFETCH(bool, yes);
        QSignalSpy sent(conn, &TavoConnectivity::sig_send_packet);
        // The driver has to be running before the click, which returns only once the question is
        // answered.
        ModalDriver driver({ press(yes ? QMessageBox::Yes : QMessageBox::No) });
        view()->findChild<QPushButton *>(QStringLiteral("pushButtonService"))->click();
        QCOMPARE(driver.titles(), QStringList { QStringLiteral("Сервисный режим") });
        if (yes) {
            QTRY_VERIFY_WITH_TIMEOUT(sim_in_service_mode(), wait_ms);
            QCOMPARE(writes(sent), (QList<QPair<int, QByteArray>> { { int(tavo::param_service_mode), "\xAA" } }));
        } else {
            // Both sides are checked after the wait: the charger's own state and the frames the
            // engine sent.
            QTest::qWait(300);
            QVERIFY(!sim_in_service_mode());
            QCOMPARE(writes(sent).size(), 0);
        }
    }

    void serviceMode_withoutASession_saysThereIsNoChannel()
    {
        // Only the page loses its channel. The engine and its session go on, so the warning comes
        // from the missing binding.
        page->bind(nullptr, 0, true);
        ModalDriver driver({ press(QMessageBox::Ok) });
        view()->findChild<QPushButton *>(QStringLiteral("pushButtonService"))->click();
        QCOMPARE(driver.titles(), QStringList { QStringLiteral("Внимание!") });
        QVERIFY(!sim_in_service_mode());
    }

    void untouchedSizes_giveTheTableTheRoom_data()
    {
        QTest::addColumn<QSize>("area"); // what the main window leaves the page
        QTest::newRow("1920x1080") << QSize(1890, 900);
        QTest::newRow("1366x768") << QSize(1340, 600);
    }
    void untouchedSizes_giveTheTableTheRoom()
    {
        QFETCH(QSize, area);
        // The station's default font: 24 px, bold.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(24);
        font.setBold(true);
        page->setFont(font);
        // A window cannot be made smaller than its layout's minimum, so a larger hint would push
        // the page beyond the room the main window has.
        QVERIFY(page->minimumSizeHint().width() <= area.width());
        QVERIFY(page->minimumSizeHint().height() <= area.height());
        page->resize(area);
        QTRY_COMPARE(page->size(), area);
        auto *outer = page->findChild<QSplitter *>(QStringLiteral("splitter_2"));
        auto *lower = page->findChild<QSplitter *>(QStringLiteral("splitter"));
        // The sizes mean nothing until the splitter has been laid out.
        QTRY_VERIFY(outer->sizes().value(0) > 0);
        // Calibration and network settings get no more than they ask for, the table all the rest.
        QVERIFY(outer->sizes().value(1) <= lower->sizeHint().height());
        QVERIFY(outer->sizes().value(1) >= lower->minimumSizeHint().height());
        QVERIFY(outer->sizes().value(0) > outer->sizes().value(1));
        // Laying out the page must not be taken for a choice of the operator: the stored sizes
        // keep their untouched values.
        QCOMPARE(page->splitter_sizes(), (QList<int> { 10000, 10000, 10000, 10000 }));

        // Sizes the operator set are applied as before.
        page->set_splitter_sizes({ 10000, 10000, 300, 500 });
        QTRY_VERIFY(outer->sizes().value(1) > outer->sizes().value(0));
    }

    void lowerSplitter_movesOnlyTheFirstTwoSizes()
    {
        // A fifth size is dropped, while the list of two below is too short and changes nothing.
        page->set_splitter_sizes({ 1, 2, 3, 4, 5 });
        QCOMPARE(page->splitter_sizes(), (QList<int> { 1, 2, 3, 4 }));
        page->set_splitter_sizes({ 9, 9 });
        QCOMPARE(page->splitter_sizes(), (QList<int> { 1, 2, 3, 4 }));
        page->resize(800, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *lower = page->findChild<QSplitter *>(QStringLiteral("splitter"));
        // QSplitter emits this when a handle is dragged, not on setSizes(), so the test emits it
        // by hand. The page has to store the splitter's real sizes, not the position 100 passed
        // here, and leave the outer pair at 3 and 4.
        emit lower->splitterMoved(100, 1);
        const QList<int> sizes = page->splitter_sizes();
        QCOMPARE(sizes.mid(0, 2), lower->sizes());
        QCOMPARE(sizes.mid(2, 2), (QList<int> { 3, 4 }));
    }
};

// Widgets need the QApplication that this macro creates.
QTEST_MAIN(ParamsViewTest)
#include "tst_paramsview.moc"
