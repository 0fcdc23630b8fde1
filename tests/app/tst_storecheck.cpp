// "Проверить" against a real server, inside the main window: the server's version, or libpq's own words, while
// the window goes on working; and the status bar following the server.
#include "appsettings.h"
#include "mainwindow.h"
#include "pgtestdb.h"
#include "quietmodule.h"
#include "reachability.h"
#include "reportdatabase.h"
#include "reportoutboxdrain.h"
#include "storesettings.h"
#include "storestatus.h"
#include "testfolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
constexpr int wait_ms = 20000;

// libpq waits at least this long for an answer.
constexpr int connect_timeout_s = 2;

// The cluster pg-run.sh made for this run.
bool cluster(const QString &action)
{
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctl.start(
        QStringLiteral("pg_ctlcluster"), { qEnvironmentVariable("PGVERSION"), QStringLiteral("regress"), action });
    return ctl.waitForFinished(60000) && ctl.exitStatus() == QProcess::NormalExit && ctl.exitCode() == 0;
}

qint64 insert(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql + store_engine::returning_id(db)) ? store_engine::inserted_id(q).toLongLong() : 0;
}

int closed_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}
} // namespace

class StoreCheckTest : public QObject
{
    Q_OBJECT

    QuietModule quiet;
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<MainWindow> window;

    template<typename T> T *child(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }
    QString result() const { return child<QLabel>("labelStoreResult")->text(); }

    void type_into(const char *name, const QString &text)
    {
        auto *edit = child<QLineEdit>(name);
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    void open_window_with_server_fields(const store_engine::server_settings &s)
    {
        // The connect timeout is not on the page; the settings file sets it short for the silent peer.
        const QJsonObject store { { "engine", "local" }, { "connect_timeout", connect_timeout_s } };
        QVERIFY(TestFolder::write(settings_file_path(), QJsonDocument(QJsonObject { { "store", store } }).toJson()));
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        child<QAction>("actStyle")->trigger();
        QTest::mouseClick(child<QRadioButton>("rbStoreServer"), Qt::LeftButton);
        type_into("leStoreHost", s.host);
        type_into("leStorePort", QString::number(s.port));
        type_into("leStoreDatabase", s.database);
        type_into("leStoreUser", s.user);
        child<QComboBox>("cbStoreSslMode")->setCurrentText(s.sslmode);
    }

private slots:
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QVERIFY(quiet.write_connections_file());
        store_engine::reachability::report(true);
    }
    void cleanup()
    {
        window.reset();
        // A test that failed with the server stopped leaves it running for the next.
        if (!store_engine::probe(PgTestDatabase::server()).ok)
            cluster(QStringLiteral("start"));
        store_engine::set_location(store_engine::location());
        folder.reset();
    }

    void check_showsVersionOrLibpqsError_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("port"); // 0: the test server's
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reachable") << "" << 0 << true << "PostgreSQL ";
        QTest::newRow("no such database") << "no_such_db" << 0 << false << "database \"no_such_db\" does not exist";
        QTest::newRow("nothing listening") << "" << closed_port() << false << "Connection refused";
    }
    void check_showsVersionOrLibpqsError()
    {
        QFETCH(QString, database);
        QFETCH(int, port);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        PG_TEST_DATABASE(pg);
        store_engine::server_settings s = pg.location().server;
        if (!database.isEmpty())
            s.database = database;
        if (port != 0)
            s.port = port;
        open_window_with_server_fields(s);
        QTest::mouseClick(child<QPushButton>("bStoreCheck"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!child<StoreSettings>("store_settings")->is_checking(), wait_ms);
        const QString shown = result();
        QVERIFY2(shown.contains(expected), qPrintable(shown));
        // Word for word what libpq says, not a paraphrase.
        s.connect_timeout = connect_timeout_s;
        const store_engine::probe_result direct = store_engine::probe(s);
        QCOMPARE(direct.ok, ok);
        QCOMPARE(shown,
            ok ? QStringLiteral("Сервер отвечает: ") + direct.version
               : QStringLiteral("Не удалось подключиться: ") + direct.error);
        QVERIFY(child<QPushButton>("bStoreCheck")->isEnabled());
        // Checking saves nothing.
        QVERIFY(!store_engine::current_location().on_server);
        QCOMPARE(QJsonDocument::fromJson(TestFolder::read(settings_file_path()))
                     .object()
                     .value("store")
                     .toObject()
                     .value("engine")
                     .toString(),
            QStringLiteral("local"));
    }

    // A peer that takes the connection and never answers holds libpq for the whole connect timeout; the window
    // keeps drawing and switching pages meanwhile.
    void check_ofASilentPeer_leavesTheWindowWorking()
    {
        PG_TEST_DATABASE(pg);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        store_engine::server_settings s = pg.location().server;
        s.host = QStringLiteral("127.0.0.1");
        s.port = silent.serverPort();
        open_window_with_server_fields(s);

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        auto *check = child<QPushButton>("bStoreCheck");
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(child<StoreSettings>("store_settings")->is_checking());
        QVERIFY(!check->isEnabled());
        QCOMPARE(result(), QStringLiteral("Подключение к серверу…"));
        // Still waiting for the peer, the event loop turns and another page can be shown.
        QTRY_VERIFY(ticks >= 10);
        QVERIFY(child<StoreSettings>("store_settings")->is_checking());
        child<QAction>("actReadyView")->trigger();
        QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child<QWidget>("tavo_ready"));
        QVERIFY(child<StoreSettings>("store_settings")->is_checking());

        QTRY_VERIFY_WITH_TIMEOUT(!child<StoreSettings>("store_settings")->is_checking(), wait_ms);
        QVERIFY2(result().startsWith(QStringLiteral("Не удалось подключиться: ")), qPrintable(result()));
        QVERIFY2(result().contains(QStringLiteral("timeout")), qPrintable(result()));
        QVERIFY(check->isEnabled());
    }

    // Closing the window while a check waits for its peer neither hangs nor leaves the probe's thread behind.
    void closing_duringACheck_waitsForItsThread()
    {
        PG_TEST_DATABASE(pg);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        store_engine::server_settings s = pg.location().server;
        s.host = QStringLiteral("127.0.0.1");
        s.port = silent.serverPort();
        open_window_with_server_fields(s);
        QTest::mouseClick(child<QPushButton>("bStoreCheck"), Qt::LeftButton);
        QVERIFY(child<StoreSettings>("store_settings")->is_checking());
        window.reset();
        // The probe's connection was removed inside its thread.
        for (const QString &name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.startsWith(QStringLiteral("probe-")), qPrintable(name));
    }

    // "Перенести локальные данные на сервер": asked first, then the station's own files copied to the server as
    // typed, and the summary shown.
    void copyButton_asksThenCopiesAndShowsTheSummary()
    {
        PG_TEST_DATABASE(pg);
        open_window_with_server_fields(pg.location().server);
        QStringList shown;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&shown] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            shown << box->text();
            box->button(box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        answer.start(20);
        QTest::mouseClick(child<QPushButton>("bStoreCopy"), Qt::LeftButton);
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.first().contains(pg.name()), qPrintable(shown.first()));
        QVERIFY2(shown.last().startsWith(QStringLiteral("Перенос закончен.")), qPrintable(shown.last()));
        // A new station's files: nothing of its own, the shipped methods found on the server already.
        QVERIFY2(shown.last().contains(QStringLiteral("Отчёты: перенесено 0, уже были 0.")), qPrintable(shown.last()));
        QVERIFY2(shown.last().contains(QStringLiteral("Методы: перенесено 0, уже были ")), qPrintable(shown.last()));
        // The station itself stays on its local files until the settings say otherwise.
        QVERIFY(!store_engine::current_location().on_server);
    }

    // The station notices the server going while it runs, counts a report kept meanwhile in the same label, and
    // says so when the server is back and the report has reached it.
    void statusBar_followsTheServerGoingAndComingBack()
    {
        PG_TEST_DATABASE(pg);
        const store_engine::location where = pg.location();
        store_engine::set_location(where);
        qint64 user = 0;
        qint64 battery = 0;
        {
            ReportDatabase store;
            QSqlDatabase db = store.database();
            QVERIFY(db.isOpen());
            user = insert(db, QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Иванов', 'Пётр')"));
            const qint64 type = insert(
                db, QStringLiteral("INSERT INTO tbattery_types (name, voltage, capacity) VALUES ('T', 12, 2)"));
            battery = insert(
                db, QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) VALUES (%1, 'S-1')").arg(type));
            QVERIFY(user > 0 && battery > 0);
        }
        window = std::make_unique<MainWindow>();
        window->show();
        ReportOutboxDrain *outbox = window->outbox();
        QVERIFY(outbox);
        outbox->set_period(200);
        StoreStatus *status = window->store_status();
        const QString on_server = QStringLiteral("Сервер: %1/%2").arg(where.server.host, where.server.database);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), on_server, wait_ms);
        // One label tells the server and the reports waiting for it.
        const QList<QLabel *> labels
            = window->statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(labels, QList<QLabel *> { status });

        QVERIFY(cluster(QStringLiteral("stop")));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Сервер недоступен"), wait_ms);
        QVERIFY(!store_engine::reachability::reachable());
        outbox_report report;
        report.user_id = user;
        report.battery_id = battery;
        report.serial = QStringLiteral("S-1");
        report.method = QStringLiteral("Заряд");
        ReportDatabase store;
        QCOMPARE(deliver_report(store, report), report_delivery::kept);
        QCOMPARE(status->text(), QStringLiteral("Сервер недоступен: 1 отчёт ждёт отправки"));

        QVERIFY(cluster(QStringLiteral("start")));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), on_server, wait_ms);
        QCOMPARE(outbox->waiting(), 0);
        QSqlQuery q(store.database());
        QVERIFY(q.exec(QStringLiteral("SELECT uid FROM treport")) && q.next());
        QCOMPARE(q.value(0).toString(), report.uid);
        QVERIFY(!q.next());
    }

    void status_followsTheServer()
    {
        PG_TEST_DATABASE(pg);
        StoreStatus status;
        status.set_retry_interval(100);
        const store_engine::location where = pg.location();
        status.set_location(where);
        const QString on_server = QStringLiteral("Сервер: %1/%2").arg(where.server.host, where.server.database);
        QCOMPARE(status.text(), on_server);
        // A store that lost its connection says so; the retry finds the server there and says it is back.
        QSignalSpy back(&status, &StoreStatus::server_back);
        status.set_reachable(false);
        QCOMPARE(status.text(), QStringLiteral("Сервер недоступен"));
        QVERIFY(back.wait(wait_ms));
        QCOMPARE(status.text(), on_server);
        QVERIFY(status.reachable());
    }
};

QTEST_MAIN(StoreCheckTest)
#include "tst_storecheck.moc"
