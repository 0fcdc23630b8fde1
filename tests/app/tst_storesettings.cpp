// Where the stores live, as the style page sets it: what the section accepts, what saving writes and says, and
// the status bar's word on the server.
#include "appsettings.h"
#include "mainwindow.h"
#include "quietmodule.h"
#include "reachability.h"
#include "statusbar.h"
#include "storesettings.h"
#include "storestatus.h"
#include "testfolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {
// Text that does not parse, or whose top level is not an object, gives an empty object, so a later
// value() yields Undefined instead of an error.
QJsonObject read_object(const QString &path)
{
    return QJsonDocument::fromJson(TestFolder::read(path)).object();
}

bool write_object(const QString &path, const QJsonObject &object)
{
    return TestFolder::write(path, QJsonDocument(object).toJson());
}

// A loopback port where nothing listens.
int closed_port()
{
    // The listener closes when the function returns, after its port number has been read. The port
    // was therefore free a moment ago, and connecting to it is refused instead of timing out.
    QTcpServer server;
    // Port 0 asks the system to pick a free port.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// One notch of the wheel over a control, as the window system delivers it: a spontaneous turn may give the focus
// and goes on to the parents when nobody takes it.
void turn_wheel(QWidget *over, int notches)
{
    const QPoint centre = over->rect().center();
    // childAt finds the deepest child under the centre, such as the line edit inside a spin box,
    // and that child is where a real wheel turn would land. A control with no child there takes
    // the event itself.
    QWidget *target = over->childAt(centre) ? over->childAt(centre) : over;
    const QPoint local = target->mapFrom(over, centre);
    // Qt counts 120 units of angle delta for one notch of an ordinary wheel. Positive notches turn
    // away from the user, which lowers a vertical scroll bar's value; negative ones raise it.
    QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // The event goes through notify() directly because sendEvent() would clear the spontaneous
    // flag just set, and Qt gives focus by wheel only for spontaneous events.
    QApplication::instance()->notify(target, &wheel);
}

// A QVariant lets the wheel test compare a combo box's text and a spin box's number with the same
// code. Other kinds of control give an invalid variant, and two of those compare equal, so a new
// control type needs its own branch here.
QVariant value_of(const QWidget *control)
{
    if (auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentText();
    if (auto *spin = qobject_cast<const QSpinBox *>(control))
        return spin->value();
    return QVariant();
}

// User, service and TLS mode keep the defaults of a fresh location; tests that depend on one of
// them set it afterwards.
store_engine::location on_server(const QString &host, int port, const QString &database)
{
    store_engine::location where;
    where.on_server = true;
    where.server.host = host;
    where.server.port = port;
    where.server.database = database;
    return where;
}
} // namespace

// Drives the section through a real main window: a test writes the settings file, opens the
// window, works the controls by object name, then reads the file or the labels back. QtTest calls
// init and cleanup around each data row, so a row starts with a new folder, local stores and a
// server reported as reachable. The tests of the status text build a StoreStatus alone and need no
// window.
class StoreSettingsTest : public QObject
{
    Q_OBJECT

    QuietModule quiet;
    // Declared before the window so that the window is destroyed first, in the same order that
    // cleanup uses.
    std::unique_ptr<TestFolder> folder;
    // Null until open_window runs; child() and the helpers built on it dereference it, so they may
    // be called only after that.
    std::unique_ptr<MainWindow> window;

    // Finds a widget or action by object name and type, and returns null when either does not
    // match. Most callers use the pointer at once, so renaming an object in the window means
    // changing the name here too.
    template<typename T> T *child(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }
    StoreSettings *section() const { return child<StoreSettings>("store_settings"); }
    QString result() const { return child<QLabel>("labelStoreResult")->text(); }

    // The style action opens the page that holds the section. Tests that need particular settings
    // write the file before this call, since the window takes up the file's contents as it opens.
    void open_window()
    {
        window = std::make_unique<MainWindow>();
        child<QAction>("actStyle")->trigger();
    }

    // Types into a field the way an operator does: select all, then type over it.
    void type_into(const char *name, const QString &text)
    {
        // Keys are used instead of setText because setText bypasses the field's validator, while
        // typed characters pass through it. The field must be enabled, so callers choose the
        // server option first.
        auto *edit = child<QLineEdit>(name);
        edit->selectAll();
        // keyClicks with an empty string sends nothing and would leave the old text in place;
        // Delete removes the selection instead.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QVERIFY(quiet.write_connections_file());
        // The current location belongs to the whole process, so it is put back to the default,
        // which is local, before the window can read it.
        store_engine::set_location(store_engine::location());
        // Starts from a reachable server, so that a failed connection in an earlier test does not
        // colour the next one.
        store_engine::reachability::report(true);
    }
    // QtTest runs this after a failed test as well. The window goes before the folder because
    // closing it is the station's exit, which deals with the settings file inside that folder.
    void cleanup()
    {
        window.reset();
        folder.reset();
        store_engine::set_location(store_engine::location());
    }

    void settings_storeKeyRoundTrip_data()
    {
        QTest::addColumn<QJsonObject>("file");
        QTest::addColumn<bool>("has_store");
        QTest::addColumn<bool>("is_server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("sslmode");
        // With no key at all, the expected values are those of a default location.
        QTest::newRow("no key") << QJsonObject {} << false << false << "localhost" << 5432 << "prefer";
        QTest::newRow("local") << QJsonObject { { "store", QJsonObject { { "engine", "local" } } } } << true << false
                               << "localhost" << 5432 << "prefer";
        // Only the host is given; port 5432 and mode prefer must be filled in by the reader.
        QTest::newRow("server, defaults left out")
            << QJsonObject { { "store", QJsonObject { { "engine", "server" }, { "host", "db.shop" } } } } << true
            << true << "db.shop" << 5432 << "prefer";
        QTest::newRow("server, every field") << QJsonObject { { "store",
            QJsonObject { { "engine", "server" }, { "host", "127.0.0.1" }, { "port", 6543 }, { "database", "shop" },
                { "user", "bench2" }, { "sslmode", "verify-full" }, { "service", "" } } } }
                                             << true << true << "127.0.0.1" << 6543 << "verify-full";
        // 70000 lies above 65535 and "maybe" is not a TLS mode, so both are replaced by their
        // defaults when read. The host is simply absent and becomes localhost.
        QTest::newRow("port and mode out of range fall back") << QJsonObject {
            { "store", QJsonObject { { "engine", "server" }, { "port", 70000 }, { "sslmode", "maybe" } } }
        } << true << true << "localhost" << 5432 << "prefer";
    }
    void settings_storeKeyRoundTrip()
    {
        QFETCH(QJsonObject, file);
        QFETCH(bool, has_store);
        QFETCH(bool, is_server);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, sslmode);
        const AppSettings read = AppSettings::from_json(file);
        // The optional tells a missing key from one that says "local"; both give on_server false,
        // so the location alone could not show the difference.
        QCOMPARE(bool(read.store), has_store);
        const store_engine::location where = read.store.value_or(store_engine::location());
        QCOMPARE(where.on_server, is_server);
        QCOMPARE(where.server.host, host);
        QCOMPARE(where.server.port, port);
        QCOMPARE(where.server.sslmode, sslmode);
        // Unchanged, the key is written back as it was (or not at all).
        QCOMPARE(read.to_json().value("store"), file.value("store"));
    }

    // The station writes the key only when the operator saved a place, and the exit leaves it alone after that.
    void exit_writesTheStoreKeyOnlyWhenChanged_data()
    {
        QTest::addColumn<QJsonObject>("before");
        QTest::newRow("no key") << QJsonObject { { "style", "Fusion" } };
        QTest::newRow("a hand-written server, defaults left out") << QJsonObject { { "style", "Fusion" },
            { "store", QJsonObject { { "engine", "server" }, { "host", "db.shop" } } } };
    }
    void exit_writesTheStoreKeyOnlyWhenChanged()
    {
        QFETCH(QJsonObject, before);
        QVERIFY(write_object(settings_file_path(), before));
        open_window();
        // Destroying the window stands for leaving the station, with nothing saved by the
        // operator.
        window.reset();
        // In the "no key" row both sides are Undefined, so the exit may not add a key. In the
        // other row a store object grown by default fields, such as a port, would differ.
        QCOMPARE(read_object(settings_file_path()).value("store"), before.value("store"));
    }

    void save_writesTheFileAtOnce_andNeverAPassword()
    {
        QVERIFY(write_object(settings_file_path(), QJsonObject { { "style", "Windows" } }));
        // Present in the environment as libpq would use it: it must never reach the file.
        const QByteArray secret = "s3cret-Pa55";
        // The variable is visible to the whole process, so it is unset once the window is gone.
        qputenv("PGPASSWORD", secret);
        open_window();
        // The server fields are disabled while local files are chosen, so this click has to come
        // before the typing.
        child<QRadioButton>("rbStoreServer")->click();
        type_into("leStoreHost", "db.shop");
        type_into("leStorePort", "6543");
        type_into("leStoreDatabase", "celvane_shop");
        type_into("leStoreUser", "bench2");
        child<QComboBox>("cbStoreSslMode")->setCurrentText("verify-full");
        auto *save = child<QPushButton>("bStoreSave");
        QVERIFY(save->isEnabled());
        save->click();
        // The restart is mentioned because the saved server differs from the local stores this run
        // uses.
        QCOMPARE(result(), QStringLiteral("Сохранено. Изменения вступят в силу после перезапуска станции."));
        // Once the choice is written there is nothing left to save, and the button goes grey.
        QVERIFY(!save->isEnabled());
        // Written now, beside what the file already held; this run's stores stay local.
        const QJsonObject now = read_object(settings_file_path());
        QCOMPARE(now.value("style").toString(), QStringLiteral("Windows"));
        const store_engine::location saved = store_engine::location::from_json(now.value("store").toObject());
        QVERIFY(saved.on_server);
        QCOMPARE(saved.server.host, QStringLiteral("db.shop"));
        QCOMPARE(saved.server.port, 6543);
        QCOMPARE(saved.server.database, QStringLiteral("celvane_shop"));
        QCOMPARE(saved.server.user, QStringLiteral("bench2"));
        QCOMPARE(saved.server.sslmode, QStringLiteral("verify-full"));
        // Saving changes the file only; the running station keeps the location it started with.
        QVERIFY(!store_engine::current_location().on_server);
        // The window is closed before the file is searched, so whatever the exit writes is
        // searched too.
        window.reset();
        qunsetenv("PGPASSWORD");

        const QByteArray text = TestFolder::read(settings_file_path());
        QVERIFY(!text.contains(secret));
        // The closing quote makes this match a JSON key or value that ends in "password", in
        // either case of letters, even when the secret itself is missing.
        QVERIFY(!text.toLower().contains("password\""));
        QStringList keys = read_object(settings_file_path()).value("store").toObject().keys();
        keys.sort();
        // The list is exact, so a field added to the saved location has to be added here, with
        // thought given to whether it belongs in a plain file.
        QCOMPARE(keys,
            (QStringList { "connect_timeout", "database", "engine", "host", "port", "service", "sslmode", "user" }));
        // The next start reads it back.
        QCOMPARE(*AppSettings::read(settings_file_path()).store, saved);
    }

    void save_backToWhereThisRunIs_saysNoRestart()
    {
        QVERIFY(write_object(
            settings_file_path(), QJsonObject { { "store", on_server("db.shop", 5432, "shop").to_json() } }));
        // This run was started before the file changed: its stores are local.
        open_window();
        // The section shows what the file says, not where this run's stores are: init left the
        // current location local, yet the server option is checked.
        QVERIFY(child<QRadioButton>("rbStoreServer")->isChecked());
        child<QRadioButton>("rbStoreLocal")->click();
        child<QPushButton>("bStoreSave")->click();
        // The message is the short one because the saved place equals the one in use. Compared
        // with the file as it was, the choice did change.
        QCOMPARE(result(), QStringLiteral("Сохранено."));
        const store_engine::location saved
            = store_engine::location::from_json(read_object(settings_file_path()).value("store").toObject());
        QVERIFY(!saved.on_server);
        // The server's fields stay for a later switch back.
        QCOMPARE(saved.server.host, QStringLiteral("db.shop"));
    }

    void save_intoAReadOnlyFile_says_so()
    {
        const QByteArray content = "{\"style\": \"Windows\"}";
        QVERIFY(TestFolder::write(settings_file_path(), content));
        // Removes the write permission before the window opens, so the failure comes from the save
        // itself.
        QVERIFY(QFile::setPermissions(settings_file_path(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        open_window();
        child<QRadioButton>("rbStoreServer")->click();
        child<QPushButton>("bStoreSave")->click();
        // Only the beginning is compared, since the rest of the message is not fixed by this test.
        QVERIFY2(result().startsWith(QStringLiteral("Не удалось записать файл настроек")), qPrintable(result()));
        // The choice is still unsaved, so the button stays enabled for another try.
        QVERIFY(child<QPushButton>("bStoreSave")->isEnabled());
        window.reset();
        // Read after the window has closed: neither the failed save nor the exit may alter a byte.
        QCOMPARE(TestFolder::read(settings_file_path()), content);
    }

    void badInput_isRefusedWithItsReason_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("service");
        // The message expected from problem(); an empty one marks a row whose input is accepted.
        QTest::addColumn<QString>("message");
        QTest::newRow("empty host") << ""
                                    << "5432"
                                    << "shop"
                                    << ""
                                    << "Укажите адрес сервера.";
        // Spaces alone count as no host.
        QTest::newRow("blank host") << "   "
                                    << "5432"
                                    << "shop"
                                    << ""
                                    << "Укажите адрес сервера.";
        QTest::newRow("empty database") << "db.shop"
                                        << "5432"
                                        << ""
                                        << ""
                                        << "Укажите имя базы данных.";
        // 0 and 65536 are the nearest values outside the accepted range of 1 to 65535, and the
        // last row tries 65535 itself.
        QTest::newRow("port 0") << "db.shop"
                                << "0"
                                << "shop"
                                << ""
                                << "Порт должен быть числом от 1 до 65535.";
        QTest::newRow("port too big") << "db.shop"
                                      << "65536"
                                      << "shop"
                                      << ""
                                      << "Порт должен быть числом от 1 до 65535.";
        QTest::newRow("port empty") << "db.shop"
                                    << ""
                                    << "shop"
                                    << ""
                                    << "Порт должен быть числом от 1 до 65535.";
        QTest::newRow("service with a blank")
            << "db.shop"
            << "5432"
            << "shop"
            << "shop main"
            << "Имя службы может содержать только латинские буквы, цифры и знаки «_», «.», «-».";
        // A service of the libpq service file may supply the server and the database.
        QTest::newRow("service instead of host and database") << ""
                                                              << "5432"
                                                              << ""
                                                              << "shop_main"
                                                              << "";
        QTest::newRow("highest port") << "db.shop"
                                      << "65535"
                                      << "shop"
                                      << ""
                                      << "";
    }
    void badInput_isRefusedWithItsReason()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, database);
        QFETCH(QString, service);
        QFETCH(QString, message);
        // The file starts without a store key, so the check at the end can tell that a refused
        // save wrote nothing.
        QVERIFY(write_object(settings_file_path(), QJsonObject { { "style", "Fusion" } }));
        open_window();
        child<QRadioButton>("rbStoreServer")->click();
        type_into("leStoreHost", host);
        type_into("leStorePort", port);
        type_into("leStoreDatabase", database);
        type_into("leStoreService", service);
        QCOMPARE(section()->problem(), message);
        // Accepted rows stop here, as the clicks below would start a real check or save.
        if (message.isEmpty())
            return;
        // Check, save and copy must each refuse with the same reason that problem() gives, and the
        // check must not start connecting.
        for (const char *button : { "bStoreCheck", "bStoreSave", "bStoreCopy" }) {
            child<QPushButton>(button)->click();
            QCOMPARE(result(), message);
            QVERIFY(!section()->is_checking());
        }
        QVERIFY(!read_object(settings_file_path()).contains("store"));
    }

    void portField_takesDigitsOnly()
    {
        open_window();
        child<QRadioButton>("rbStoreServer")->click();
        // The letter and the dash are dropped as they are typed while the digits around them stay:
        // 5, 4, 3 and 2 remain.
        type_into("leStorePort", "54a3-2");
        QCOMPARE(child<QLineEdit>("leStorePort")->text(), QStringLiteral("5432"));
    }

    void localFiles_disableTheServerFieldsAndTheCheck()
    {
        open_window();
        QVERIFY(child<QRadioButton>("rbStoreLocal")->isChecked());
        QVERIFY(!child<QWidget>("store_server_fields")->isEnabled());
        QVERIFY(!child<QPushButton>("bStoreCheck")->isEnabled());
        // Nothing differs yet from the state the window opened with, so there is nothing to save;
        // choosing the server below is a change and enables the button.
        QVERIFY(!child<QPushButton>("bStoreSave")->isEnabled());
        QVERIFY(!child<QPushButton>("bStoreCopy")->isEnabled());
        child<QRadioButton>("rbStoreServer")->click();
        QVERIFY(child<QWidget>("store_server_fields")->isEnabled());
        QVERIFY(child<QPushButton>("bStoreCheck")->isEnabled());
        QVERIFY(child<QPushButton>("bStoreCopy")->isEnabled());
        QVERIFY(child<QPushButton>("bStoreSave")->isEnabled());
    }

    void everyTlsMode_isOffered_withItsHint()
    {
        open_window();
        auto *modes = child<QComboBox>("cbStoreSslMode");
        QStringList offered;
        for (int i = 0; i < modes->count(); ++i)
            offered << modes->itemText(i);
        // These are libpq's sslmode values, and the comparison fixes their order as well, from no
        // encryption to full verification.
        QCOMPARE(offered, (QStringList { "disable", "allow", "prefer", "require", "verify-ca", "verify-full" }));
        modes->setCurrentText("verify-full");
        const QString hint = child<QLabel>("labelStoreSslHint")->text();
        // verify-full needs a root certificate and also compares the host name, so the hint has to
        // mention both the file and the name.
        QVERIFY2(hint.contains("~/.postgresql/root.crt") && hint.contains(QStringLiteral("имени")), qPrintable(hint));
        QVERIFY(child<QLabel>("labelStorePasswordHint")->text().contains("~/.pgpass"));
    }

    void statusText_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("text");
        QTest::newRow("local files") << false << true << 0 << "";
        QTest::newRow("server") << true << true << 0 << "Сервер: db.shop/shop";
        QTest::newRow("server away") << true << false << 0 << "Сервер недоступен";
        // The rows from here follow Russian plural rules. A count ending in 1 takes the singular,
        // as in 1 and 21; endings 2 to 4 take the second form, as in 2, 3 and 123; the others take
        // the third. Counts whose last two digits are 11 to 14 take the third form too, so 111 and
        // 114 differ from 21 and 123.
        QTest::newRow("away, 1 waiting") << true << false << 1 << "Сервер недоступен: 1 отчёт ждёт отправки";
        QTest::newRow("away, 2 waiting") << true << false << 2 << "Сервер недоступен: 2 отчёта ждут отправки";
        QTest::newRow("away, 3 waiting") << true << false << 3 << "Сервер недоступен: 3 отчёта ждут отправки";
        QTest::newRow("away, 5 waiting") << true << false << 5 << "Сервер недоступен: 5 отчётов ждут отправки";
        QTest::newRow("away, 11 waiting") << true << false << 11 << "Сервер недоступен: 11 отчётов ждут отправки";
        QTest::newRow("away, 12 waiting") << true << false << 12 << "Сервер недоступен: 12 отчётов ждут отправки";
        QTest::newRow("away, 21 waiting") << true << false << 21 << "Сервер недоступен: 21 отчёт ждёт отправки";
        QTest::newRow("away, 111 waiting") << true << false << 111 << "Сервер недоступен: 111 отчётов ждут отправки";
        QTest::newRow("away, 114 waiting") << true << false << 114 << "Сервер недоступен: 114 отчётов ждут отправки";
        QTest::newRow("away, 123 waiting") << true << false << 123 << "Сервер недоступен: 123 отчёта ждут отправки";
        // While the server is reachable, waiting reports are appended to its name after a comma
        // instead of replacing it.
        QTest::newRow("back, still sending") << true << true << 2 << "Сервер: db.shop/shop, 2 отчёта ждут отправки";
    }
    void statusText()
    {
        QFETCH(bool, server);
        QFETCH(bool, reachable);
        QFETCH(int, pending);
        QFETCH(QString, text);
        StoreStatus status;
        // The closed port keeps the label from meeting a real server. The port is not part of the
        // expected text, which names just the host and database.
        store_engine::location where = on_server("db.shop", closed_port(), "shop");
        where.on_server = server;
        status.set_location(where);
        status.set_reachable(reachable);
        status.set_pending(pending);
        // The text is compared at once, without returning to the event loop, so it reflects the
        // three values just set.
        QCOMPARE(status.text(), text);
        // isHidden() reports the label's own state and works without a shown parent; the label
        // must be hidden exactly when the stores are local files.
        QCOMPARE(!status.isHidden(), server);
    }

    // A server that does not answer is told in the status bar.
    void status_onAServerNobodyAnswers_saysSo()
    {
        store_engine::location where = on_server("127.0.0.1", closed_port(), "shop");
        where.server.sslmode = "disable";
        StoreStatus status;
        status.set_location(where);
        // Nobody calls set_reachable here: the label finds out for itself after set_location. The
        // macro keeps the event loop running until the text changes or its time runs out.
        QTRY_COMPARE(status.text(), QStringLiteral("Сервер недоступен"));
        QVERIFY(!status.reachable());
        status.set_pending(4);
        QCOMPARE(status.text(), QStringLiteral("Сервер недоступен: 4 отчёта ждут отправки"));
    }

    // On a small screen the column scrolls; the check's answer is brought into view, all of it.
    void checkAnswer_isScrolledIntoView()
    {
        open_window();
        // A height of 700 is meant to be too small for the column; the scroll bar check further
        // down confirms that there is something to scroll.
        window->resize(1366, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        child<QRadioButton>("rbStoreServer")->click();
        type_into("leStoreHost", "127.0.0.1");
        type_into("leStorePort", QString::number(closed_port()));
        child<QPushButton>("bStoreCheck")->click();
        // The check runs in the background, so its answer is read only after it has ended.
        QTRY_VERIFY(!section()->is_checking());
        auto *answer = child<QLabel>("labelStoreResult");
        // The phrase is the system's own text for a refused connection, so the match depends on
        // system messages being in English.
        QVERIFY(answer->text().contains("Connection refused"));
        auto *column = child<QScrollArea>("style_scroll");
        QVERIFY(column->verticalScrollBar()->maximum() > 0);
        const QRect viewport = column->viewport()->rect();
        // mapTo turns the label's corner into viewport coordinates, which shift as the column
        // scrolls. This is retried because the scroll may follow the new text only after a layout
        // pass. Checking the bottom and then the top shows that the whole height of the answer is
        // visible.
        QTRY_VERIFY(viewport.contains(answer->mapTo(column->viewport(), answer->rect().bottomLeft())));
        QVERIFY(viewport.contains(answer->mapTo(column->viewport(), answer->rect().topLeft())));
    }

    // The column scrolls under the wheel, whatever control the pointer is over; a control's value follows the
    // wheel only once the operator has given it the focus.
    void wheel_changesAValueOnlyWithFocus_elseScrollsTheColumn_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        QTest::newRow("TLS mode") << "cbStoreSslMode" << false;
        QTest::newRow("TLS mode, focused") << "cbStoreSslMode" << true;
        QTest::newRow("style") << "style_select" << false;
        QTest::newRow("font") << "fontComboBox" << false;
        QTest::newRow("font size") << "font_size" << false;
        QTest::newRow("font size, focused") << "font_size" << true;
    }
    void wheel_changesAValueOnlyWithFocus_elseScrollsTheColumn()
    {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        open_window();
        window->resize(1366, 768);
        window->show();
        // Waiting for exposure would not be enough: a widget has the focus only while its window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The server's fields are open to edit, as when the operator sets the store up.
        child<QRadioButton>("rbStoreServer")->click();
        auto *column = child<QScrollArea>("style_scroll");
        QScrollBar *bar = column->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        auto *value = window->findChild<QWidget *>(control);
        QVERIFY(value && value->isEnabled());
        // The control must lie within the visible part of the column, as it would under a real
        // pointer.
        column->ensureWidgetVisible(value);
        if (focused) {
            value->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(value->hasFocus());
        }
        // Towards the end of the column that has room left.
        const int notches = bar->value() > 0 ? 1 : -1;
        // Read after ensureWidgetVisible, which may have moved the bar. With the bar at 0 only a
        // downward turn, notch -1, can scroll; from a value above 0 one notch up has room.
        const int scrolled = bar->value();
        const QVariant before = value_of(value);
        turn_wheel(value, notches);
        if (focused) {
            // With focus the control consumes the turn, so its value changes and the column must
            // stay where it was.
            QVERIFY(value_of(value) != before);
            QCOMPARE(bar->value(), scrolled);
        } else {
            // Without focus the turn passes to the column, and it must not hand the focus to the
            // control either, or the next notch would change its value.
            QCOMPARE(value_of(value), before);
            QVERIFY(bar->value() != scrolled);
            QVERIFY(!value->hasFocus());
        }
    }

    // A long passing message is cut short before the store's label, at the widths the station runs at.
    void statusMessage_keepsClearOfTheStoreLabel_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1920") << 1920;
        QTest::newRow("1366") << 1366;
    }
    void statusMessage_keepsClearOfTheStoreLabel()
    {
        QFETCH(int, width);
        open_window();
        window->resize(width, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        StoreStatus *status = window->store_status();
        store_engine::location where = on_server("127.0.0.1", closed_port(), "celvane");
        where.server.sslmode = "disable";
        // Set on the label alone; the station's current location stays local.
        status->set_location(where);
        QTRY_COMPARE(status->text(), QStringLiteral("Сервер недоступен"));
        status->set_pending(3);
        auto *bar = qobject_cast<StatusBar *>(window->statusBar());
        QVERIFY(bar);
        // Integer division gives 9 copies at width 1920 and 6 at 1366, so the message grows with
        // the window and has to be cut at both widths.
        const QString text = QStringLiteral("Журнал работы не записывается: на диске нет места для файла работы; ")
                                 .repeated(width / 200);
        bar->clearMessage();
        // The label has to be on screen before the first picture, otherwise its own appearance
        // would count as a difference between the two.
        QTRY_VERIFY(status->isVisible());
        const QImage without = bar->grab().toImage();
        bar->showMessage(text);
        const QImage with = bar->grab().toImage();

        const QRect place = bar->message_rect();
        // Both positions are in the status bar's coordinates, as the label is its child. The
        // message's rectangle must end to the left of the label.
        QVERIFY2(place.right() < status->x(), qPrintable(QStringLiteral("%1 %2").arg(place.right()).arg(status->x())));
        const QString shown = bar->shown_message();
        // 0x2026 is the ellipsis character. With it removed, what is shown must be an unaltered
        // beginning of the full message.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
        // The tool tip keeps the whole text, so the part cut off can still be read.
        QCOMPARE(bar->toolTip(), text);
        // Drawn in its place, and nothing of it between its place and the label.
        int drawn = 0;
        // Each comparison adds 0 or 1, so both counters hold numbers of pixels that differ between
        // the two pictures. Widget coordinates are used directly as image coordinates, which agree
        // at a device pixel ratio of 1.
        int beside = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                drawn += with.pixel(x, y) != without.pixel(x, y);
            // The gap is examined up to two pixels short of the label, leaving its edge out of the
            // count.
            for (int x = place.right() + 1; x < status->x() - 2; ++x)
                beside += with.pixel(x, y) != without.pixel(x, y);
        }
        QVERIFY(drawn > 0);
        QCOMPARE(beside, 0);
    }

    void window_onLocalFiles_showsNoStoreState()
    {
        open_window();
        StoreStatus *status = window->store_status();
        QVERIFY(status);
        QCOMPARE(status->parentWidget(), child<QWidget>("statusBar"));
        QVERIFY(status->text().isEmpty());
        // The window has not been shown, so isVisible() would be false in either case; isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(status->isHidden());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(StoreSettingsTest)
#include "tst_storesettings.moc"
