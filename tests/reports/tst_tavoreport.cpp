// The channel's report view against a scripted module on loopback: results fetched, series asked for, the
// document and the save buttons, and saving into the store and to files.
#include "fakedesktop.h"
#include "modulepeer.h"
#include "param_code.h"
#include "reportchart.h"
#include "reportcommon.h"
#include "reportrecords.h"
#include "runlogfile.h"
#include "runlogpath.h"
#include "viewparts.h"
#include "tavoconnectivity.h"
#include "tavoreport.h"
#include "methodname.h"

#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace report_testing;

namespace {
// Packs the records back to back in list order, with nothing between them or before the first.
// QByteArray makes its own copy of the bytes, so the vector may go out of scope on return. An
// empty list gives an empty array.
QByteArray record_bytes(const tavo::result_records_t &results)
{
    std::vector<std::uint8_t> out;
    for (const tavo::result_record_t &r : results)
        r.append_to(out);
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
}

// In each row the second field flags the measuring stage, the seventh is the capacity in mA·h and
// the last three are hours, minutes and seconds. Stage 1 lasts 0:10:00, which is 600 s, and stage
// 2 lasts 1:05:07, which is 3907 s, so the run totals 4507 s. Expected values throughout this
// class are worked out from these numbers, so a change here must be carried through the tests.
const tavo::result_records_t two_stages
    = records({ { 1, 0, 10000, 1000, 24000, 28500, 1200, 0, 10, 0 }, { 2, 1, -5000, -5000, 28000, 20000, -800, 1, 5, 7 } });

// Compares the text a user would see in the column and returns the first matching row. On no match
// the -1 makes an invalid model index, so a caller that selects it ends up with no current row.
int row_showing(const QTableView *table, int column, const QString &text)
{
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        if (table->model()->index(r, column).data().toString() == text)
            return r;
    }
    return -1;
}

} // namespace

// Every test gets a fresh store, module, connection and view from init(). The tests that need data
// then call open(), or repeat its steps by hand when something must happen between the session
// opening and the bind. The module is scripted through set_value() and the outcome is read from
// the view's document, its widgets, the store or the frames the module received.
class TavoReportTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFolder> f;
    // These members are declared in the order they depend on one another, so even implicit
    // destruction, which runs in reverse, takes the view down before the connection and the
    // connection before the module.
    std::unique_ptr<engine_testing::ModulePeer> module;
    std::unique_ptr<tavo::TavoConnectivity> conn;
    std::unique_ptr<TavoReport> view;

    // Module channel 1 holds `results`; the view is bound once the session is open.
    bool open(const tavo::result_records_t &results)
    {
        // Set before the connection starts, so the value is already there whenever the results are
        // first read.
        module->set_value(1, tavo::param_results, record_bytes(results));
        conn->start();
        // The low byte of the session value becomes 1 once the session is open. A timeout is
        // handed back as false because QVERIFY ends only the function it stands in with a plain
        // return. Callers wrap open() in QVERIFY themselves, so that a failed open stops the test.
        if (!QTest::qWaitFor([this] { return (conn->session_value(1) & 0xFF) == 1; }))
            return false;
        view->bind(conn.get(), 1);
        return true;
    }
    // Rebuilds, from the frames the module received, which series the view asked for and in what
    // order. A request is a parameter write whose first data byte is param_result_series, and the
    // number asked for is the third byte. Repeated requests stay in the list, which is what lets a
    // test count the attempts.
    QList<int> series_requests() const
    {
        QList<int> asked;
        const QList<engine_testing::received_frame> writes = module->frames(tavo::packet_type::write_param, 1);
        for (const engine_testing::received_frame &w : writes) {
            const QByteArray d = w.data();
            // The size check comes first because byte 2 is read below. The casts to quint8 keep
            // values above 127 from turning negative where char is signed.
            if (d.size() >= 3 && quint8(d.at(0)) == tavo::param_result_series)
                asked << quint8(d.at(2));
        }
        return asked;
    }

private slots:
    // Qt Test calls this before each test function, and again before each data row, so rows do not
    // see each other's reports or files.
    void init()
    {
        f = std::make_unique<StoreFolder>();
        module = std::make_unique<engine_testing::ModulePeer>();
        conn = std::make_unique<tavo::TavoConnectivity>();
        // Short send and poll intervals keep the waits in the tests well inside the default
        // timeout of the QTRY macros.
        conn->set_send_interval(5);
        conn->set_poll_period(100);
        conn->set_connection_string(module->connection_string());
        conn->add_channel(1, 1);
        view = std::make_unique<TavoReport>();
        // The view's own period in milliseconds. The 400 ms wait in the series test is twenty of
        // these, so the two numbers must be changed together.
        view->set_timing(20);
        view->resize(900, 700);
        // Shown for real, because isVisible() on a child is true only while its window is shown,
        // and one test relies on the hide and show events.
        view->show();
    }
    void cleanup()
    {
        // The view goes first because it was bound to a raw pointer to the connection. The
        // connection follows while the module it talks to still exists, and the store folder goes
        // last.
        view.reset();
        conn.reset();
        module.reset();
        f.reset();
    }

    // bind() has not been called here, so this pins the state the view starts in.
    void unbound_isDisabledAndEmpty()
    {
        QVERIFY(!view->isEnabled());
        QVERIFY(view->document().isEmpty());
    }

    // First of the bound cases: the attempt count is shared by every report view of the process.
    void seriesThatNeverArrives_isAskedForTenTimes()
    {
        // Qt Test runs the slots in the order they are declared. A test that binds a view with
        // results placed above this one would use up attempts from the shared count, and fewer
        // than ten requests would be seen here.
        QVERIFY(open(two_stages));
        QTRY_COMPARE(series_requests().size(), 10);
        // Twenty more periods: no further request.
        QTest::qWait(400);
        // The requests all name stage 1. No series was set on the module, so the view stays at the
        // first stage and does not move on to stage 2 before it gives up.
        QCOMPARE(series_requests(), QList<int>({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }));
    }

    // No operator, type or battery has been added to the store, so the document has to be made
    // with blanks where those names belong.
    void results_showTheReport_andEmptyListsLeavePlaceholders()
    {
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());
        QVERIFY(view->isEnabled());
        const QString doc = view->document();
        // A missing operator is printed as a line of 34 underscores, so that a paper copy can be
        // filled in by hand.
        QVERIFY(doc.contains(QStringLiteral("<tr><td>Ответственный</td> <td>%1</td></tr>").arg(QString(34, '_'))));
        // QString::arg() replaces both occurrences of %1, so the type and the number are each
        // expected as 16 underscores.
        QVERIFY(doc.contains(QStringLiteral("<td>%1 № %1</td>").arg(QString(16, '_'))));
        // The capacity comes from stage 2, the one flagged as measuring: -800 mA·h is shown
        // without its sign as 0.80. Stage 1 has the larger figure, 1200, but is not a measurement.
        QVERIFY(doc.contains(QStringLiteral("<tr><td>Ёмкость АКБ</td> <td>0.80 А*Ч</td></tr>")));
        // The duration of stage 2, from its last three fields 1, 5 and 7.
        QVERIFY(doc.contains(QStringLiteral("<td>01:05:07</td></tr>")));
        QVERIFY(part<QPushButton>(view.get(), "tbSavePdf")->isEnabled());
        QVERIFY(part<QPushButton>(view.get(), "tbSaveHtml")->isEnabled());
        // Saving to a file works without an operator or a battery, but a stored report must refer
        // to both, so only this button is off.
        QVERIFY(!part<QPushButton>(view.get(), "tbSaveSql")->isEnabled());

        // Chart: a point at the origin, then one per stage end, ranges from the points.
        const QVector<QPointF> i = view->chart().series(QStringLiteral("I"))->pointsVector();
        // Two stages give two end points, plus the one at the origin.
        QCOMPARE(i.size(), 3);
        // Currents are held in mA and drawn in A: the first point takes stage 1's starting 10000
        // as 10, and the last one stage 2's final -5000 as -5.
        QCOMPARE(i[0].y(), 10.0);
        QCOMPARE(i[2].y(), -5.0);
        // The x axis is in milliseconds, so the two stages span 600 + 3907 seconds times 1000. The
        // difference is compared rather than the end point, which leaves the value of the first x
        // open.
        QCOMPARE(qint64(i[2].x() - i[0].x()), qint64((600 + 3907) * 1000));
        // The limits are the stage capacities themselves, -800 and 1200 mA·h in A·h, with no
        // margin added on either side.
        QCOMPARE(view->chart().axis(QStringLiteral("C"))->min(), -0.8);
        QCOMPARE(view->chart().axis(QStringLiteral("C"))->max(), 1.2);

        // Unchecking the details leaves the head only and hides the chart.
        QCheckBox *details = part<QCheckBox>(view.get(), "cb_report_details");
        // click() goes through the toggle signal as a user's click would, while the report is
        // already on screen, so the document has to be rebuilt at once.
        details->click();
        QVERIFY(!view->document().contains(QStringLiteral("<table width=600")));
        QVERIFY(!part<QWidget>(view.get(), "chartView")->isVisible());

        // Binding to no connection must drop what was shown. Otherwise the curves of the previous
        // channel would remain in a disabled view.
        view->bind(nullptr, 0);
        QVERIFY(!view->isEnabled());
        QVERIFY(view->chart().series(QStringLiteral("I"))->pointsVector().isEmpty());
    }

    // Follows the save button through its conditions: an operator and a type alone leave it off, a
    // battery of that type turns it on, and a failing write is reported without touching what was
    // stored earlier.
    void storing_needsOperatorAndBattery_thenWritesTheReport()
    {
        // Takes the place of the message boxes, file dialogs and file opening for as long as it
        // lives, and records them, so a test can compare them without anyone at the screen.
        FakeDesktop desktop;
        const qint64 user = f->user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        // Inserts the type on its own, without a battery, which gives a filled type list next to
        // an empty number list.
        f->exec(QStringLiteral("INSERT INTO tbattery_types (name) VALUES ('20НКБН-40')"));
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());
        QComboBox *maker = part<QComboBox>(view.get(), "ed_report_maker");
        // The only operator is chosen without any action, and is listed as surname and initial.
        QCOMPARE(maker->currentText(), QStringLiteral("Иванов П."));
        QCOMPARE(part<QComboBox>(view.get(), "ed_akb_type")->currentText(), QStringLiteral("20НКБН-40"));
        QCOMPARE(part<QComboBox>(view.get(), "ed_akb_number")->count(), 0);
        QVERIFY(!part<QPushButton>(view.get(), "tbSaveSql")->isEnabled());

        // Asked directly while no battery is chosen: refused with a message, nothing written.
        view->save_report_sql();
        QCOMPARE(desktop.messages.size(), 1);
        QVERIFY(desktop.messages[0].startsWith(QStringLiteral("Сохранение отчета в БД: Выберите")));
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 0);

        const qint64 battery = f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        // The battery was added behind the view's back. Announcing the type in row 0 again makes
        // the view read that type's numbers, after which A-17 is chosen and the save button comes
        // on.
        view->akb_type_changed(0);
        QCOMPARE(part<QComboBox>(view.get(), "ed_akb_number")->currentText(), QStringLiteral("A-17"));
        QVERIFY(part<QPushButton>(view.get(), "tbSaveSql")->isEnabled());
        QVERIFY(view->document().contains(QStringLiteral("<td>20НКБН-40 № A-17</td>")));
        part<QPushButton>(view.get(), "tbSaveSql")->click();
        QCOMPARE(desktop.messages.last(), QStringLiteral("Сохранение отчета в БД: Отчет успешно сохранен"));
        // Joins the columns so that one comparison covers the whole row, and the one-element list
        // also proves that there is a single report. The duration is 600 + 3907 = 4507 seconds.
        QCOMPARE(f->column(QStringLiteral("SELECT id_user || '/' || id_battery || '/' || total_duration FROM treport")),
            QStringList { QStringLiteral("%1/%2/4507").arg(user).arg(battery) });
        // One detail row for each of the two stages.
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport_details")).toInt(), 2);

        // A store that refuses the write says so.
        f->exec(QStringLiteral("CREATE TRIGGER no BEFORE INSERT ON treport BEGIN SELECT RAISE(ABORT, 'no'); END"));
        part<QPushButton>(view.get(), "tbSaveSql")->click();
        QCOMPARE(desktop.messages.last(), QStringLiteral("Сохранение отчета в БД: Не удалось сохранить"));
        // The trigger aborted the second insert, so the count stays at the one report saved before
        // it.
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport")).toInt(), 1);
    }

    // The browser filters, re-reads and edits its lists; the report keeps the operator and battery it shows.
    void reportLists_areTheirOwn_andWhatIsShownIsStored()
    {
        FakeDesktop desktop;
        // Two operators and two batteries of different types are needed, so that the browser below
        // can work on one set while the report shows the other.
        f->user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        const qint64 petrov = f->user(QStringLiteral("Петров"), QStringLiteral("Иван"));
        f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        const qint64 b1 = f->battery(QStringLiteral("12СЦС-30"), QStringLiteral("B-1"));
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());
        QComboBox *maker = part<QComboBox>(view.get(), "ed_report_maker");
        QComboBox *type = part<QComboBox>(view.get(), "ed_akb_type");
        QComboBox *number = part<QComboBox>(view.get(), "ed_akb_number");
        // Found by text, so the test does not depend on how the list is sorted. Choosing the type
        // on the next line is what refills the number list, hence B-1 without a further choice.
        maker->setCurrentIndex(maker->findText(QStringLiteral("Петров И.")));
        type->setCurrentIndex(type->findText(QStringLiteral("12СЦС-30")));
        QCOMPARE(number->currentText(), QStringLiteral("B-1"));

        ReportCommon browser;
        browser.show();
        QTableView *types = part<QTableView>(&browser, "TypesTable");
        const int name_column = f->store->type_name_column();
        // Selecting the other type in the browser narrows the store's numbers model to that type.
        types->setCurrentIndex(types->model()->index(row_showing(types, name_column, "20НКБН-40"), name_column));
        // Confirms that the browser's filter really moved to A-17. Without this, the later checks
        // that the report still shows B-1 would prove nothing.
        QCOMPARE(f->store->numbers_model()->index(0, f->store->serial_column()).data().toString(),
            QStringLiteral("A-17"));
        part<QToolButton>(&browser, "tbAnalizePage")->click();
        QTableView *users = part<QTableView>(&browser, "UsersTable");
        const int sname = f->store->users_model()->fieldIndex(QStringLiteral("sname"));
        users->setCurrentIndex(users->model()->index(row_showing(users, sname, "Иванов"), sname));
        // Marks the operator deleted through the browser's own button. The row stays in the table
        // with is_del = 1, and the operators list changes under the report.
        part<QToolButton>(&browser, "bUserMarkDel")->click();
        QCOMPARE(f->value(QStringLiteral("SELECT is_del FROM tusers WHERE sname = 'Иванов'")).toInt(), 1);

        QCOMPARE(maker->currentText(), QStringLiteral("Петров И."));
        QCOMPARE(type->currentText(), QStringLiteral("12СЦС-30"));
        QCOMPARE(number->currentText(), QStringLiteral("B-1"));
        QVERIFY(view->document().contains(QStringLiteral("<td>12СЦС-30 № B-1</td>")));
        part<QPushButton>(view.get(), "tbSaveSql")->click();
        QCOMPARE(desktop.messages.last(), QStringLiteral("Сохранение отчета в БД: Отчет успешно сохранен"));
        // The ids written must be those of the operator and battery on screen, not of the rows
        // current in the browser.
        QCOMPARE(f->column(QStringLiteral("SELECT id_user || '/' || id_battery FROM treport")),
            QStringList { QStringLiteral("%1/%2").arg(petrov).arg(b1) });

        // Shown again, the report reads its lists anew: a battery marked deleted meanwhile is no longer chosen.
        f->exec(QStringLiteral("UPDATE tbattery_list SET is_del = 1 WHERE serial_number = 'B-1'"));
        // Hiding and showing is what triggers the re-read. The operator is still valid and stays
        // chosen, while B-1 is gone, which leaves index -1 and turns the save button off.
        view->hide();
        view->show();
        QCOMPARE(maker->currentText(), QStringLiteral("Петров И."));
        QCOMPARE(number->currentIndex(), -1);
        QVERIFY(!part<QPushButton>(view.get(), "tbSaveSql")->isEnabled());
    }

    // An installed station cannot write beside the program: the dialog starts in the documents folder, then in
    // the folder of the last file saved.
    void saveDialog_startsInDocuments_thenInTheLastFolderUsed()
    {
        QTemporaryDir home;
        const QByteArray old_home = qgetenv("HOME");
        const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
        // Runs on any way out of the function, including the early return of a failed QVERIFY, so
        // later tests get their environment back. A null value means the variable was unset, and
        // that is restored as unset rather than as empty.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", old_home);
            if (old_config.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", old_config);
        });
        // On Unix, Qt looks up the documents folder through HOME and the user-dirs file in the
        // configuration folder. Pointing HOME at an empty folder and dropping XDG_CONFIG_HOME
        // keeps the settings of the account running the tests out of it, so the plain default
        // "Documents" applies.
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        FakeDesktop desktop;
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());

        const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
        // A bare name is taken relative to the folder the dialog starts in, so the path opened
        // below also shows which folder that was.
        desktop.file_name = QStringLiteral("report.pdf");
        part<QPushButton>(view.get(), "tbSavePdf")->click();
        QCOMPARE(desktop.dirs, QStringList { documents });
        QCOMPARE(desktop.opened, QStringList { QDir(documents).filePath(QStringLiteral("report.pdf")) });
        QFile pdf(desktop.opened.first());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.readAll().startsWith("%PDF"));

        QVERIFY(QDir(f->dir.path()).mkpath(QStringLiteral("elsewhere")));
        const QString elsewhere = f->dir.filePath(QStringLiteral("elsewhere"));
        // An absolute name stands for a user who walks to another folder in the dialog.
        desktop.file_name = QDir(elsewhere).filePath(QStringLiteral("report.html"));
        part<QPushButton>(view.get(), "tbSaveHtml")->click();
        // With no name set the dialog counts as cancelled, yet its starting folder is still
        // recorded, which is all the third step needs.
        desktop.file_name.clear();
        part<QPushButton>(view.get(), "tbSavePdf")->click();
        // The second dialog starts in documents because the PDF was saved there. The third starts
        // in the HTML file's folder although it saves a PDF, so both buttons share one remembered
        // folder.
        QCOMPARE(desktop.dirs, QStringList({ documents, documents, elsewhere }));
    }

    // A name typed without an extension gets the kind's, so the desktop knows what opens it; one the user gave
    // is kept.
    void saveButtons_addTheKindsExtension_toANameWithoutOne_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("pdf, bare name") << "tbSavePdf" << "NK40-0002" << "NK40-0002.pdf";
        QTest::newRow("html, bare name") << "tbSaveHtml" << "NK40-0002" << "NK40-0002.html";
        // An extension counts whatever its case, and .htm is accepted beside .html, so neither of
        // these names is lengthened.
        QTest::newRow("pdf, own extension") << "tbSavePdf" << "report.PDF" << "report.PDF";
        QTest::newRow("html, short extension") << "tbSaveHtml" << "report.htm" << "report.htm";
    }
    void saveButtons_addTheKindsExtension_toANameWithoutOne()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        FakeDesktop desktop;
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());
        desktop.file_name = f->dir.filePath(typed);
        part<QPushButton>(view.get(), qPrintable(button))->click();
        QCOMPARE(desktop.opened, QStringList { f->dir.filePath(written) });
        QVERIFY(QFileInfo(f->dir.filePath(written)).size() > 0);
        // Only where the name was extended: nothing may be left under the name as typed.
        if (typed != written)
            QVERIFY(!QFileInfo::exists(f->dir.filePath(typed)));
    }

    void failedSave_isReported_andOpensNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken_by_folder");
        QTest::newRow("pdf, missing folder") << "tbSavePdf" << "missing/report.pdf" << false;
        QTest::newRow("html, missing folder") << "tbSaveHtml" << "missing/report.html" << false;
        // An older file of the name must not be opened as if it were the new one.
        QTest::newRow("pdf, name held by a folder") << "tbSavePdf" << "report.pdf" << true;
        QTest::newRow("html, name held by a folder") << "tbSaveHtml" << "report.html" << true;
    }
    // Two ways for a write to fail: the folder of the chosen file does not exist, or the file's
    // own name is already taken by a folder.
    void failedSave_isReported_andOpensNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(bool, taken_by_folder);
        FakeDesktop desktop;
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());
        // Creates a folder with exactly the name of the file to be written, so the new file cannot
        // take its place.
        if (taken_by_folder)
            QVERIFY(QDir(f->dir.path()).mkpath(name));
        desktop.file_name = f->dir.filePath(name);
        part<QPushButton>(view.get(), qPrintable(button))->click();
        QVERIFY(desktop.opened.isEmpty());
        QCOMPARE(desktop.messages.size(), 1);
        // Only the start of the message is compared, since the reason after the colon depends on
        // the system.
        QVERIFY2(desktop.messages[0].startsWith(
                     QStringLiteral("Сохранение результатов: Файл %1 не записан: ").arg(desktop.file_name)),
            qPrintable(desktop.messages[0]));
        // No part-written file left behind beside it.
        QCOMPARE(QDir(f->dir.path()).entryList({ QFileInfo(name).fileName() + QStringLiteral(".*") }, QDir::Files),
            QStringList());
    }

    void head_namesTheRunsEnd_methodAndChannel_data()
    {
        QTest::addColumn<bool>("logged");
        QTest::newRow("run in the log") << true;
        QTest::newRow("no run log") << false;
    }
    void head_namesTheRunsEnd_methodAndChannel()
    {
        QFETCH(bool, logged);
        // The same name goes into the log row below. The log is searched by connection and
        // channel, so a mismatch would look like a run that was never logged.
        conn->set_name(QStringLiteral("Стенд 2"));
        const QDateTime ended(QDate(2024, 3, 5), QTime(23, 30));
        if (logged) {
            QString error;
            QSqlDatabase log = runlog::open_log(runlog::runlog_path(), QStringLiteral("test-log"), &error);
            QVERIFY2(log.isOpen(), qPrintable(error));
            QSqlQuery q(log);
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO runs (connection, channel, method_name, started, ended, state) "
                                             "VALUES (?, 1, 'Timed', ?, ?, 1)")));
            q.addBindValue(QStringLiteral("Стенд 2"));
            // Times are logged in milliseconds since the epoch. The start is 4507 seconds before
            // the end, the total length of two_stages, which puts it at 22:14:53 on the same day.
            q.addBindValue(ended.addSecs(-4507).toMSecsSinceEpoch());
            q.addBindValue(ended.toMSecsSinceEpoch());
            QVERIFY(q.exec());
            // The statement is finished and the handle emptied before the connection is closed by
            // its name, since Qt complains about a connection that is still in use.
            q.finish();
            log = QSqlDatabase();
            runlog::close_log(QStringLiteral("test-log"));
        }
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());
        const QString doc = view->document();
        // Without a logged run the module's results carry no date, so the report falls back to
        // today.
        const QDate day = logged ? ended.date() : QDate::currentDate();
        QVERIFY2(doc.contains(QStringLiteral("<title>Отчет об обслуживании АКБ от %1</title>")
                                  .arg(day.toString(QStringLiteral("dd-MM-yyyy")))),
            qPrintable(doc));
        // The method line must be there exactly when the log has the run, so the row without a log
        // checks that it is left out.
        QCOMPARE(doc.contains(QStringLiteral("<tr><td>Метод</td> <td>Timed</td></tr>")), logged);
        QVERIFY(doc.contains(QStringLiteral("<tr><td>Канал</td> <td>Стенд 2 : 1</td></tr>")));
    }

    // The type starts from the battery model whose method ran (added from the method when the store lacks it);
    // the verdict reads the capacity against its nominal, and a run the module ended early is never a pass.
    void verdict_startsFromTheMethodModel_andKnowsHowTheRunEnded_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("completed") << 1 << "Годна";
        QTest::newRow("stopped by the operator") << 5 << "Не определена";
        QTest::newRow("stopped by overheating") << 8 << "Не определена";
    }
    // Does the steps of open() by hand, because the method must be set on the channel after the
    // session is open and before the view is bound.
    void verdict_startsFromTheMethodModel_andKnowsHowTheRunEnded()
    {
        QFETCH(int, mode);
        QFETCH(QString, verdict);
        FakeDesktop desktop;
        const qint64 user = f->user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        tavo::method_full_t method;
        tavo::set_method_name(method.method, tavo::model_method_name(QStringLiteral("АКБ-Т"), QStringLiteral("КТЦ")));
        method.method.voltage = 12;
        method.method.capacity = 1.0;
        // The mode is sent as four bytes with the number in the first and zeros in the rest.
        QByteArray mode_bytes(4, '\0');
        mode_bytes[0] = char(mode);
        module->set_value(1, tavo::param_mode, mode_bytes);
        module->set_value(1, tavo::param_results, record_bytes(two_stages));
        conn->start();
        QTRY_COMPARE(conn->session_value(1) & 0xFF, 1u);
        conn->set_channel_method(1, method);
        // The view asks for the mode itself and judges again once it is known.
        view->bind(conn.get(), 1);
        QTRY_VERIFY(view->document().contains(QStringLiteral(">%1</font></b>").arg(verdict)));

        QCOMPARE(part<QComboBox>(view.get(), "ed_akb_type")->currentText(), QStringLiteral("АКБ-Т"));
        // The store had no such type beforehand. The voltage and capacity come from the method set
        // above, and the threshold of 80 is the default.
        QCOMPARE(f->value(QStringLiteral("SELECT voltage || '/' || capacity || '/' || threshold FROM tbattery_types "
                                         "WHERE name = 'АКБ-Т'")).toString(),
            QStringLiteral("12.0/1.0/80.0"));
        const QString doc = view->document();
        QVERIFY(doc.contains(QStringLiteral("<b><font color=\"#")));
        QVERIFY(doc.contains(QStringLiteral(">%1</font></b>").arg(verdict)));
        // 800 mA·h against a nominal of 1 A·h is 80 %, which just meets the threshold and passes.
        // In the stopped runs the measuring stage is the last one, so its figure does not count
        // and the text gives the reason instead.
        if (mode == 1)
            QVERIFY(doc.contains(QStringLiteral("<tr><td>Ёмкость</td> <td>0.8 А·ч — 80 % от номинала 1 А·ч</td></tr>")));
        else
            QVERIFY(doc.contains(QStringLiteral("метод остановлен до конца измерения ёмкости")));

        // Stored with the report: the verdict and the method that ran.
        const qint64 battery = f->battery(QStringLiteral("АКБ-Т"), QStringLiteral("T-1"));
        // The type is already selected, so the view is told of it again to pick up the battery
        // that was just added.
        view->akb_type_changed(part<QComboBox>(view.get(), "ed_akb_type")->currentIndex());
        QVERIFY(user > 0 && battery > 0);
        part<QPushButton>(view.get(), "tbSaveSql")->click();
        QCOMPARE(desktop.messages.last(), QStringLiteral("Сохранение отчета в БД: Отчет успешно сохранен"));
        // A good verdict is stored as 1 and an undetermined one as 0. The method is kept under its
        // full name, model and method joined by a colon.
        QCOMPARE(f->value(QStringLiteral("SELECT method || '/' || verdict FROM treport_verdict")).toString(),
            QStringLiteral("АКБ-Т:КТЦ/%1").arg(mode == 1 ? 1 : 0));
    }

    void saveButtons_writeTheFileTheUserChose_andOpenIt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QByteArray>("starts");
        QTest::newRow("html") << "tbSaveHtml" << "HTML (*.html *.htm)" << QByteArray("<!DOCTYPE HTML");
        QTest::newRow("pdf") << "tbSavePdf" << "PDF (*.pdf)" << QByteArray("%PDF");
    }
    void saveButtons_writeTheFileTheUserChose_andOpenIt()
    {
        QFETCH(QString, button);
        QFETCH(QString, filter);
        QFETCH(QByteArray, starts);
        FakeDesktop desktop;
        QVERIFY(open(two_stages));
        QTRY_VERIFY(!view->document().isEmpty());

        // Nothing chosen: nothing written or opened.
        part<QPushButton>(view.get(), qPrintable(button))->click();
        QCOMPARE(desktop.filters, QStringList { filter });
        QCOMPARE(desktop.captions, QStringList { QStringLiteral("Сохранение результатов") });
        QVERIFY(desktop.opened.isEmpty());

        // The name has an extension of its own, so it is kept as it is, and the content is decided
        // by the button and not by the name.
        desktop.file_name = f->dir.filePath(QStringLiteral("report.out"));
        part<QPushButton>(view.get(), qPrintable(button))->click();
        QCOMPARE(desktop.opened, QStringList { desktop.file_name });
        QFile file(desktop.file_name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith(starts));
        if (button == QLatin1String("tbSaveHtml")) {
            const QString text = QString::fromUtf8(bytes);
            QVERIFY(text.contains(QStringLiteral("Результаты этапов")));
            // Cells that do not wrap come back with non-breaking spaces.
            QVERIFY(text.contains(QStringLiteral("Ёмкость\u00a0АКБ")));
            // The document itself has ordinary spaces in these cells, as the results test checks.
            // The non-breaking ones appear only in the saved file.
            QVERIFY(text.contains(QStringLiteral("0.80\u00a0А*Ч")));
        }
    }
};

// The class is declared in a source file, so the moc output has to be included after it for the
// test to link.
QTEST_MAIN(TavoReportTest)
#include "tst_tavoreport.moc"
