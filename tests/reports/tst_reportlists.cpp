// The report pages' operators', types' and numbers' lists as stations sharing a store use them: a row added on the
// page is edited on the page, on either engine; rows added on another station appear when the page is refreshed;
// with the server stopped the lists keep what was last read (also for a station started then), reports made from
// them reach the server once it is back, and the lists are read from the server again without a restart.
#include "fakedesktop.h"
#include "modulepeer.h"
#include "param_code.h"
#include "pgtestdb.h"
#include "reachability.h"
#include "reportcommon.h"
#include "reportdatabase.h"
#include "reportlistcopy.h"
#include "reportoutbox.h"
#include "reportoutboxdrain.h"
#include "reportrecords.h"
#include "tavoconnectivity.h"
#include "tavoreport.h"
#include "viewparts.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace report_testing;

namespace {

// The lines logged while it lives that name a store it could not open, or one opened again.
class StoreLogLines
{
public:
    StoreLogLines()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&StoreLogLines::take);
    }
    ~StoreLogLines() { qInstallMessageHandler(previous_); }
    StoreLogLines(const StoreLogLines &) = delete;
    StoreLogLines &operator=(const StoreLogLines &) = delete;

    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    static void take(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (text.contains(QLatin1String("store not opened")) || text.contains(QLatin1String("store opened again")))
            lines() << text;
    }
    QtMessageHandler previous_ = nullptr;
};

// The cluster pg_virtualenv made for this run.
bool cluster(const QString &action)
{
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctl.start(QStringLiteral("pg_ctlcluster"), { qEnvironmentVariable("PGVERSION"), QStringLiteral("regress"), action });
    return ctl.waitForFinished(60000) && ctl.exitStatus() == QProcess::NormalExit && ctl.exitCode() == 0;
}

bool server_answers()
{
    QProcess ready;
    ready.start(QStringLiteral("pg_isready"), { QStringLiteral("-q") });
    return ready.waitForFinished(30000) && ready.exitCode() == 0;
}

// A station's store on one engine: the embedded file in a program folder of its own, or a fresh database on the
// test's server. The station "starts again" by dropping its store and the lists' copy connection.
class Station
{
public:
    explicit Station(bool server)
    {
        set_app_dir(dir.path());
        if (server) {
            pg = std::make_unique<PgTestDatabase>();
            store_engine::set_location(pg->location());
        } else {
            store_engine::set_location(store_engine::location());
        }
        store = std::make_unique<ReportDatabase>();
    }
    ~Station()
    {
        if (pg && !server_answers())
            cluster(QStringLiteral("start"));
        restart_without_store();
        store_engine::set_location(store_engine::location());
        set_app_dir(QString());
    }
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    bool ok() const { return !pg || pg->ok(); }
    QString error() const { return pg ? pg->error() : QString(); }

    void restart_without_store()
    {
        store.reset();
        report_list_copy::close();
    }
    void start_again() { store = std::make_unique<ReportDatabase>(); }

    // A statement on a connection of its own, as another station or the shop's administrator would run it.
    QVariant exec(const QString &sql)
    {
        ReportDatabase other(QStringLiteral("admin"));
        QSqlQuery q(other.database());
        if (!q.exec(sql))
            return QVariant();
        return q.next() ? q.value(0) : QVariant(true);
    }

    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;
    std::unique_ptr<ReportDatabase> store;
};

QStringList shown(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

const tavo::result_records_t two_stages = records(
    { { 1, 0, 10000, 1000, 24000, 28500, 1200, 0, 10, 0 }, { 2, 1, -5000, -5000, 28000, 20000, -800, 1, 5, 7 } });

// The channel's report view bound to a module that has finished a method.
struct BoundReport
{
    BoundReport()
    {
        module.set_value(1, tavo::param_results, pack_results(two_stages));
        conn.set_send_interval(5);
        conn.set_poll_period(100);
        conn.set_connection_string(module.connection_string());
        conn.add_channel(1, 1);
        view.set_timing(20);
        view.show();
        conn.start();
    }
    ~BoundReport() { view.bind(nullptr, 0); }
    bool bind()
    {
        if (!QTest::qWaitFor([this] { return (conn.session_value(1) & 0xFF) == 1; }, 10000))
            return false;
        view.bind(&conn, 1);
        if (!QTest::qWaitFor([this] { return !view.document().isEmpty(); }, 10000))
            return false;
        // The operator takes the first type.
        view.akb_type_changed(0);
        return true;
    }
    // The page shown again, as the operator comes back to it.
    void show_again()
    {
        view.hide();
        view.show();
    }
    QComboBox *box(const char *name) { return part<QComboBox>(&view, name); }

    engine_testing::ModulePeer module;
    tavo::TavoConnectivity conn;
    TavoReport view;
};

} // namespace

class ReportListsTest : public QObject
{
    Q_OBJECT

    static void engines()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }

private slots:
    // A row added with the list's "new" button is the row its later edits change, on either engine.
    void newRow_isEditedOnThePage_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("field");
        for (bool server : { false, true }) {
            const QByteArray engine = server ? "server" : "embedded";
            QTest::newRow(engine + ", operators") << server << "bUserNew"
                                                  << "tusers"
                                                  << "UsersTable"
                                                  << "sname";
            QTest::newRow(engine + ", types") << server << "bTypesNew"
                                              << "tbattery_types"
                                              << "TypesTable"
                                              << "name";
        }
    }
    void newRow_isEditedOnThePage()
    {
        QFETCH(bool, server);
        QFETCH(QString, button);
        QFETCH(QString, table);
        QFETCH(QString, view);
        QFETCH(QString, field);
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        Station s(server);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        FakeDesktop desktop;
        ReportCommon browser;
        browser.show();
        part<QToolButton>(&browser, "tbAnalizePage")->click();
        auto *list = part<QTableView>(&browser, view.toLatin1().constData());
        auto *model = qobject_cast<QSqlTableModel *>(list->model());
        QVERIFY(model);
        const QStringList names { QStringLiteral("Первый"), QStringLiteral("Второй") };
        for (const QString &name : names) {
            part<QToolButton>(&browser, button.toLatin1().constData())->click();
            const int row = model->rowCount() - 1;
            QVERIFY(row >= 0);
            // As the table's editor writes a cell.
            QVERIFY(model->setData(model->index(row, model->fieldIndex(field)), name));
            const qint64 id = ReportDatabase::row_id(model, row);
            QVERIFY(id > 0);
            QCOMPARE(s.exec(QStringLiteral("SELECT %1 FROM %2 WHERE id = %3").arg(field, table).arg(id)).toString(),
                name);
        }
        QCOMPARE(s.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), names.size());
        QVERIFY(desktop.messages.isEmpty());
    }

    // Rows added on another station appear on this one's lists when "Обновить" is clicked or the page is shown
    // again; the rows chosen stay chosen.
    void otherStation_rowsAppearOnRefresh_data() { engines(); }
    void otherStation_rowsAppearOnRefresh()
    {
        QFETCH(bool, server);
        if (server && !PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        Station s(server);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        QVERIFY(s.exec(QStringLiteral("INSERT INTO tbattery_types (name, voltage, capacity) VALUES ('B', 12, 2)"))
                    .isValid());
        QVERIFY(s.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) "
                                      "SELECT id, 'B-1' FROM tbattery_types"))
                    .isValid());
        ReportCommon browser;
        browser.show();
        auto *types = part<QTableView>(&browser, "TypesTable");
        auto *numbers = part<QTableView>(&browser, "NumbersTable");
        QCOMPARE(types->model()->rowCount(), 1);
        types->setCurrentIndex(types->model()->index(0, s.store->type_name_column()));
        QCOMPARE(numbers->model()->rowCount(), 1);

        // The other station: a type sorted before this one's, a number of the chosen type and an operator.
        {
            ReportDatabase other(QStringLiteral("station2"));
            QSqlTableModel *other_types = other.types_model();
            const int row = other.new_row(other_types);
            QVERIFY(row >= 0);
            QVERIFY(other_types->setData(other_types->index(row, other.type_name_column()), QStringLiteral("A")));
            QVERIFY(other.submit_rows(other_types));
            QVERIFY(other.filter_numbers(ReportDatabase::row_id(types->model(), 0), true));
            QSqlTableModel *other_numbers = other.numbers_model();
            const int number = other.new_row(other_numbers);
            QVERIFY(number >= 0);
            QVERIFY(other_numbers->setData(other_numbers->index(number, other_numbers->fieldIndex("id_type")),
                ReportDatabase::row_id(types->model(), 0)));
            QVERIFY(other_numbers->setData(other_numbers->index(number, other.serial_column()), QStringLiteral("B-2")));
            QVERIFY(other.submit_rows(other_numbers));
            QSqlTableModel *other_users = other.users_model();
            const int user = other.new_row(other_users);
            QVERIFY(user >= 0);
            QVERIFY(other_users->setData(
                other_users->index(user, other_users->fieldIndex(QStringLiteral("sname"))), QStringLiteral("Орлов")));
            QVERIFY(other.submit_rows(other_users));
        }
        QCOMPARE(types->model()->rowCount(), 1);

        part<QPushButton>(&browser, "bReadReports")->click();
        QCOMPARE(types->model()->rowCount(), 2);
        // "B" is still the type chosen, now second after "A", and its numbers are both listed.
        QCOMPARE(types->currentIndex().row(), 1);
        QCOMPARE(types->currentIndex().data().toString(), QStringLiteral("B"));
        QCOMPARE(numbers->model()->rowCount(), 2);

        part<QToolButton>(&browser, "tbAnalizePage")->click();
        auto *users = part<QTableView>(&browser, "UsersTable");
        QCOMPARE(users->model()->rowCount(), 1);
        s.exec(QStringLiteral("INSERT INTO tusers (sname) VALUES ('Белов')"));
        browser.hide();
        browser.show();
        QCOMPARE(users->model()->rowCount(), 2);
    }

    // A running station whose server stops: the report page's lists keep their rows, a report made from them is
    // kept in the outbox and reaches the server under the right operator and battery, list edits are refused with
    // a message; once the server is back the lists are read from it (rows added meanwhile too) and can be edited.
    void serverAway_whileRunning_listsKeepTheirRows()
    {
        if (!PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        Station s(true);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        s.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Антонов', 'Пётр'), ('Иванов', 'Пётр')"));
        s.exec(QStringLiteral("INSERT INTO tbattery_types (name, voltage, capacity) VALUES ('T', 12, 2)"));
        s.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) "
                              "SELECT id, 'S-1' FROM tbattery_types UNION ALL SELECT id, 'S-2' FROM tbattery_types"));
        const qint64 user = s.exec(QStringLiteral("SELECT id FROM tusers WHERE sname = 'Иванов'")).toLongLong();
        const qint64 battery = s.exec(QStringLiteral("SELECT id FROM tbattery_list WHERE serial_number = 'S-2'"))
                                   .toLongLong();
        FakeDesktop desktop;
        ReportOutboxDrain drain(s.dir.filePath(QStringLiteral("outbox.db3")));
        drain.set_period(3600 * 1000);
        BoundReport report;
        QVERIFY(report.bind());
        ReportCommon browser;
        browser.show();

        QVERIFY(cluster(QStringLiteral("stop")));
        report.show_again();
        browser.hide();
        browser.show();
        QCOMPARE(shown(report.box("ed_report_maker")), (QStringList { "Антонов П.", "Иванов П." }));
        QCOMPARE(shown(report.box("ed_akb_type")), QStringList { "T" });
        QCOMPARE(shown(report.box("ed_akb_number")), (QStringList { "S-1", "S-2" }));
        QVERIFY(ReportDatabase::from_copy(s.store->types_model()));
        QVERIFY(part<QLabel>(&browser, "lbListsCopy")->isVisible());
        // The page's lost connection is the station's word at once, not at the outbox's next look.
        QVERIFY(!store_engine::reachability::reachable());

        report.box("ed_report_maker")->setCurrentIndex(1);
        report.box("ed_akb_number")->setCurrentIndex(1);
        part<QPushButton>(&report.view, "tbSaveSql")->click();
        QCOMPARE(desktop.messages.size(), 1);
        QVERIFY2(desktop.messages.first().contains(QStringLiteral("Отчет сохранен на этой станции")),
            qPrintable(desktop.messages.first()));
        QCOMPARE(drain.waiting(), 1);

        // Lists cannot be changed from the copy: the operator is told why, and nothing is changed.
        auto *types = part<QTableView>(&browser, "TypesTable");
        QVERIFY(!(types->model()->flags(types->model()->index(0, 1)) & Qt::ItemIsEditable));
        part<QToolButton>(&browser, "bTypesNew")->click();
        types->setCurrentIndex(types->model()->index(0, 1));
        part<QToolButton>(&browser, "bTypesMarkDel")->click();
        QCOMPARE(desktop.messages.size(), 3);
        for (int i : { 1, 2 })
            QVERIFY2(desktop.messages.at(i).endsWith(ReportDatabase::lists_away_text()),
                qPrintable(desktop.messages.at(i)));
        QCOMPARE(types->model()->rowCount(), 1);

        QVERIFY(cluster(QStringLiteral("start")));
        QTRY_VERIFY_WITH_TIMEOUT(server_answers(), 30000);
        s.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Яковлев', 'Ян')"));
        QSignalSpy passed(&drain, &ReportOutboxDrain::pass_finished);
        drain.send_now();
        QVERIFY(passed.wait(30000));
        QCOMPARE(passed.takeFirst(), (QList<QVariant> { 1, 0, false }));
        QCOMPARE(s.exec(QStringLiteral("SELECT id_user || '/' || id_battery FROM treport")).toString(),
            QStringLiteral("%1/%2").arg(user).arg(battery));
        // The page that was open all along reads the server again once a report got through.
        QCOMPARE(shown(report.box("ed_report_maker")), (QStringList { "Антонов П.", "Иванов П.", "Яковлев Я." }));
        QCOMPARE(report.box("ed_report_maker")->currentText(), QStringLiteral("Иванов П."));

        browser.hide();
        browser.show();
        QVERIFY(!ReportDatabase::from_copy(s.store->types_model()));
        QVERIFY(!part<QLabel>(&browser, "lbListsCopy")->isVisible());
        // Edits work again over the new connection.
        QSqlTableModel *type_list = s.store->types_model();
        part<QToolButton>(&browser, "bTypesNew")->click();
        const int row = type_list->rowCount() - 1;
        QVERIFY(type_list->setData(type_list->index(row, s.store->type_name_column()), QStringLiteral("U")));
        QCOMPARE(s.exec(QStringLiteral("SELECT string_agg(name, ',' ORDER BY name) FROM tbattery_types")).toString(),
            QStringLiteral("T,U"));
        QCOMPARE(desktop.messages.size(), 3);
    }

    // Every click and outbox pass tries the server again: the log tells when it went and when it came back, with
    // the first failure's own words, not a line per try.
    void serverAway_isLoggedWhenItGoesAndComesBack()
    {
        if (!PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        Station s(true);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        QVERIFY(s.store->database().isOpen());
        StoreLogLines log;
        QStringList expected;
        for (int away = 0; away < 2; ++away) {
            QVERIFY(cluster(QStringLiteral("stop")));
            for (int attempt = 0; attempt < 4; ++attempt) {
                QVERIFY(!s.store->users_model()->select() || ReportDatabase::from_copy(s.store->users_model()));
                QVERIFY(!s.store->database().isOpen());
            }
            expected << QStringLiteral("store not opened");
            QCOMPARE(log.lines().size(), expected.size());
            QVERIFY2(log.lines().last().contains(QLatin1String("svcreports")), qPrintable(log.lines().last()));
            QVERIFY(cluster(QStringLiteral("start")));
            QTRY_VERIFY_WITH_TIMEOUT(server_answers(), 30000);
            for (int attempt = 0; attempt < 3; ++attempt)
                QVERIFY(s.store->database().isOpen());
            expected << QStringLiteral("store opened again");
            QCOMPARE(log.lines().size(), expected.size());
            for (int i = 0; i < expected.size(); ++i)
                QVERIFY2(log.lines().at(i).contains(expected.at(i)), qPrintable(log.lines().at(i)));
        }
    }

    // A station started while the server is away shows the lists it last read from it, and a report made from them
    // reaches the server once it is back; a station that never read them has none, and one of another server's
    // lists is not shown.
    void serverAway_atStart_listsFromTheLastCopy()
    {
        if (!PgTestDatabase::available())
            QSKIP("no test server: run through tests/support/pg-run.sh (ctest does)");
        Station s(true);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        s.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Иванов', 'Пётр')"));
        s.exec(QStringLiteral("INSERT INTO tbattery_types (name, voltage, capacity) VALUES ('T', 12, 2)"));
        s.exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) SELECT id, 'S-1' FROM tbattery_types"));
        const qint64 user = s.exec(QStringLiteral("SELECT id FROM tusers")).toLongLong();
        const qint64 battery = s.exec(QStringLiteral("SELECT id FROM tbattery_list")).toLongLong();
        FakeDesktop desktop;
        {
            // The station ran once with the server there.
            BoundReport report;
            QVERIFY(report.bind());
            QCOMPARE(shown(report.box("ed_akb_number")), QStringList { "S-1" });
        }
        s.restart_without_store();
        QVERIFY(QFileInfo::exists(report_list_copy::path()));
        QVERIFY(cluster(QStringLiteral("stop")));
        s.start_again();
        QVERIFY(!s.store->database().isOpen());

        ReportOutboxDrain drain(s.dir.filePath(QStringLiteral("outbox.db3")));
        drain.set_period(3600 * 1000);
        {
            BoundReport report;
            QVERIFY(report.bind());
            QCOMPARE(shown(report.box("ed_report_maker")), QStringList { "Иванов П." });
            QCOMPARE(shown(report.box("ed_akb_type")), QStringList { "T" });
            QCOMPARE(shown(report.box("ed_akb_number")), QStringList { "S-1" });
            QVERIFY(part<QPushButton>(&report.view, "tbSaveSql")->isEnabled());
            part<QPushButton>(&report.view, "tbSaveSql")->click();
            QCOMPARE(drain.waiting(), 1);

            ReportCommon browser;
            browser.show();
            part<QToolButton>(&browser, "tbAnalizePage")->click();
            QCOMPARE(part<QTableView>(&browser, "UsersTable")->model()->rowCount(), 1);
            part<QToolButton>(&browser, "bUserNew")->click();
            QCOMPARE(part<QTableView>(&browser, "UsersTable")->model()->rowCount(), 1);
            QCOMPARE(desktop.messages.size(), 2);
            QVERIFY2(desktop.messages.last().endsWith(ReportDatabase::lists_away_text()),
                qPrintable(desktop.messages.last()));

            QVERIFY(cluster(QStringLiteral("start")));
            QTRY_VERIFY_WITH_TIMEOUT(server_answers(), 30000);
            s.exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('Яковлев', 'Ян')"));
            QSignalSpy passed(&drain, &ReportOutboxDrain::pass_finished);
            drain.send_now();
            QVERIFY(passed.wait(30000));
            QCOMPARE(s.exec(QStringLiteral("SELECT id_user || '/' || id_battery FROM treport")).toString(),
                QStringLiteral("%1/%2").arg(user).arg(battery));
            // Without a restart, the lists come from the server again.
            part<QPushButton>(&browser, "bReadReports")->click();
            QCOMPARE(part<QTableView>(&browser, "UsersTable")->model()->rowCount(), 2);
            QVERIFY(!ReportDatabase::from_copy(part<QTableView>(&browser, "UsersTable")->model()));
            report.show_again();
            QCOMPARE(shown(report.box("ed_report_maker")), (QStringList { "Иванов П.", "Яковлев Я." }));
        }

        // The copy belongs to its server: with the station pointed at another one it is not offered.
        s.restart_without_store();
        store_engine::location elsewhere = s.pg->location();
        elsewhere.server.database += QStringLiteral("_other");
        store_engine::set_location(elsewhere);
        s.start_again();
        QVERIFY(s.store->types_model());
        QCOMPARE(s.store->types_model()->rowCount(), 0);
        s.restart_without_store();
        store_engine::set_location(s.pg->location());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ReportListsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportlists.moc"
