// Run-end notices from the main window: when a simulated channel's method ends, the notice travels over a private
// session bus to a notification service the test registers there, and is read back; without the service it goes
// to the status bar. Run inside dbus-run-session (CTest does).
#include "batterylookup.h"
#include "desktopnotifier.h"
#include "mainwindow.h"
#include "simfixture.h"
#include "tavoconnectivity.h"
#include "testfolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStatusBar>
#include <QTest>

#include <memory>

using sim_testing::SimFixture;
using tavo::TavoConnectivity;

namespace {
constexpr int wait_ms = 20000;
// Names the test's own bus connection. start_service() opens it and cleanup() finds it again by
// this name, apart from the shared session connection.
const QString bus_name = QStringLiteral("notice-service");

// What the station asked the notification service to show.
struct notify_call
{
    QString app;
    QString icon;
    QString summary;
    QString body;
    // Comes from the "urgency" hint; a call without that hint reads as 0, since an invalid
    // QVariant converts to 0.
    uint urgency = 0;
    int timeout = 0;
};
} // namespace

// Stands in for the desktop's notification daemon on its own bus connection, so that the station's call really
// crosses the bus.
class NoticeService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<notify_call> calls;

public slots:
    // Qt derives the D-Bus signature from this parameter list, so the types and their order must
    // match the standard Notify call; the unnamed ones are there only for that. Because the call
    // is stored first, the returned id starts at 1, and the standard reserves 0 as never a valid
    // id.
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
        const QStringList &, const QVariantMap &hints, int timeout)
    {
        calls.append({ app, icon, summary, body, hints.value(QStringLiteral("urgency")).toUInt(), timeout });
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return { QStringLiteral("body") }; }
};

// The service object lives for the whole run, but it is put on the bus only by tests that call
// start_service(); init() empties its calls so that each test counts from zero.
class NoticesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<MainWindow> window;
    NoticeService service;
    // Tells cleanup() whether there is a registration to undo.
    bool service_up = false;

    // Opens a separate connection and exports the object before claiming the service name, so a
    // caller that sees the name also finds the object behind it.
    void start_service()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, bus_name);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(DesktopNotifier::path, &service, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(DesktopNotifier::service));
        service_up = true;
    }

    static void write_connections(const QString &conn_str)
    {
        const QJsonArray channels { QJsonObject { { "number", 1 }, { "mode", 1 } } };
        const QJsonArray file { QJsonObject {
            { "name", QStringLiteral("Соединение - 1") }, { "conn_str", conn_str }, { "channels", channels } } };
        QVERIFY(TestFolder::write(app_file_path(QStringLiteral(".conn")), QJsonDocument(file).toJson()));
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus: run under dbus-run-session, as CTest does");
    }
    void init()
    {
        folder = std::make_unique<TestFolder>();
        service.calls.clear();
    }
    void cleanup()
    {
        window.reset();
        qDeleteAll(TavoConnectivity::connectivities());
        // The battery choices are held statically and would otherwise carry over into the next
        // test.
        RunBatteries::forget_all();
        folder.reset();
        if (service_up) {
            // This constructor attaches to the connection already opened under that name; it does
            // not open a new one.
            QDBusConnection bus(bus_name);
            bus.unregisterService(DesktopNotifier::service);
            bus.unregisterObject(DesktopNotifier::path);
            QDBusConnection::disconnectFromBus(bus_name);
            service_up = false;
        }
    }

    void runEnd_isNoticedOnTheDesktop_orInTheStatusBar_data()
    {
        QTest::addColumn<bool>("with_service");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("result");
        QTest::addColumn<uint>("urgency");
        QTest::newRow("completed") << true << false << QStringLiteral("Завершено успешно") << 1u;
        QTest::newRow("stopped") << true << true << QStringLiteral("Остановка пользователем") << 1u;
        // The urgency in this row is never compared, as the test returns once the status bar has
        // been checked.
        QTest::newRow("no notification service") << false << true << QStringLiteral("Остановка пользователем")
                                                 << 0u;
    }
    void runEnd_isNoticedOnTheDesktop_orInTheStatusBar()
    {
        QFETCH(bool, with_service);
        QFETCH(bool, stopped);
        QFETCH(QString, result);
        QFETCH(uint, urgency);
        if (with_service)
            start_service();
        // Asks through the shared session connection, not the one that registered the name, so the
        // service is seen to be visible across the bus. Without a service the check passes
        // trivially.
        QVERIFY(!with_service
            || QDBusConnection::sessionBus().interface()->isServiceRegistered(DesktopNotifier::service).value());

        // Simulated time runs a thousand times faster: a one-minute stage ends in a blink.
        SimFixture sim(sim_testing::test_sim_setup(1000.0, sim_testing::chargers(1)));
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));
        write_connections(sim.connection_string());
        window = std::make_unique<MainWindow>();
        window->show();
        QCOMPARE(TavoConnectivity::connectivity_count(), 1);
        TavoConnectivity *conn = TavoConnectivity::connectivity_at(0);
        // The method is sent only after the session is open.
        QTRY_VERIFY_WITH_TIMEOUT(sim_testing::sessions_open(*conn, { 1 }), wait_ms);

        battery_info battery;
        battery.id = 5;
        battery.serial = QStringLiteral("AKB-5521");
        battery.type_name = QStringLiteral("6СТ-60");
        // The battery is chosen and the run announced before the channel starts, so that even a
        // very short run has its battery on record when it ends. The notice shows it as serial and
        // type: AKB-5521 (6СТ-60).
        RunBatteries::choose(conn, 1, battery);
        RunBatteries::run_started(conn, 1);
        // At a thousandfold speed, 60 s pass in about 0.06 s, while 10 hours take about 36 s,
        // longer than the 20 s wait, so the stopped run ends by the stop and not by running out.
        const int seconds = stopped ? 10 * 3600 : 60;
        conn->set_channel_method(1,
            sim_testing::battery_method(QStringLiteral("Заряд"), 30, 10, { sim_testing::timed_charge(1.1, 1.0, seconds) }));
        conn->start_channel(1);
        // A run of 0.06 s may be over before a poll sees it running, so its notice, on the bus or
        // in the status bar, also ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(conn->is_running(1) || !service.calls.isEmpty()
                || window->statusBar()->currentMessage().contains(result),
            wait_ms);
        if (stopped)
            conn->stop_channel(1);

        if (!with_service) {
            // The text must name the result, the channel and the battery, since the status bar is
            // all the operator gets here.
            QTRY_VERIFY_WITH_TIMEOUT(window->statusBar()->currentMessage().contains(result), wait_ms);
            const QString text = window->statusBar()->currentMessage();
            QVERIFY2(text.contains(QStringLiteral("Соединение - 1 : 1")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("AKB-5521 (6СТ-60)")), qPrintable(text));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 1, wait_ms);
        const notify_call call = service.calls.first();
        QCOMPARE(call.app, QCoreApplication::applicationName());
        QCOMPARE(call.summary, QStringLiteral("Соединение - 1 : 1 — %1").arg(result));
        QCOMPARE(call.body, QStringLiteral("АКБ AKB-5521 (6СТ-60)\nМетод: Заряд"));
        QCOMPARE(call.urgency, urgency);
        // In the notification standard, -1 leaves the display time to the service.
        QCOMPARE(call.timeout, -1);
        // Nothing more is told for the same run.
        QTest::qWait(300);
        QCOMPARE(service.calls.size(), 1);
    }
};

// Supplies main() with an application object; the .moc include below it is needed for the Q_OBJECT
// classes defined in this source file.
QTEST_MAIN(NoticesTest)
#include "tst_notices.moc"
