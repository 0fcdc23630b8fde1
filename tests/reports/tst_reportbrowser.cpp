// The stored reports browser and the report dialog on a temporary report store.
#include "fakedesktop.h"
#include "reportchart.h"
#include "reportcommon.h"
#include "reportcsv.h"
#include "reportdetailsmodel.h"
#include "reportdocument.h"
#include "reportverdicts.h"
#include "reportitemdelegate.h"
#include "reportrecords.h"
#include "viewparts.h"
#include "tavoreportviewdialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QLineSeries>

using namespace report_testing;

namespace {
// Default stages for stored reports: charge, discharge, charge. Their capacities of 2000, -1500
// and 500 mA·h add up to 1000, and their times of 10:00, 1:02:05 and 5:30 to 1:17:35.
const tavo::result_records_t three_stages = records({ { 1, 0, 10000, 1000, 24000, 28500, 2000, 0, 10, 0 },
    { 2, 1, -5000, -5000, 28000, 20000, -1500, 1, 2, 5 }, { 3, 0, 4000, 500, 20000, 27500, 500, 0, 5, 30 } });
} // namespace

// Drives the browser and the report dialog through their widgets and compares what they show with
// a store rebuilt for each test. Reports go in through store_at(), which stores one and then moves
// it to a chosen date. Most tests then build a browser, choose the type in its table to fill the
// numbers and the report list, and read the models behind the tables. Several change rows by plain
// SQL to reach states that the widgets wouldn't produce, such as a report without a verdict.
class ReportBrowserTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFolder> f;
    // Ids of the one battery and the one operator that init() creates; SQLite numbers them anew in
    // each fresh store.
    qint64 battery = 0;
    qint64 user = 0;

    // Stores a report with three series of 12 readings, 36 in sum whatever the stages are, then
    // overwrites its date. Returns the new report's id, or -1 when storing or dating fails. The
    // battery id isn't checked here, so a report may be filed under an id that has no battery.
    qint64 store_at(const QDateTime &at, qint64 for_battery, const tavo::result_records_t &results = three_stages)
    {
        if (!f->store->store_report(user, for_battery, results, { series(1, 12), series(2, 12), series(3, 12) }))
            return -1;
        // The highest id is the report just inserted, as nothing else writes to this store in
        // between.
        const qint64 id = f->value(QStringLiteral("SELECT max(id) FROM treport")).toLongLong();
        QSqlQuery q(f->store->database());
        q.prepare(QStringLiteral("UPDATE treport SET dtm = :dtm WHERE id = :id"));
        // Bound as a QDateTime, so the SQL driver chooses the stored form of the date.
        q.bindValue(QStringLiteral(":dtm"), at);
        q.bindValue(QStringLiteral(":id"), id);
        return q.exec() ? id : -1;
    }
    // Dates as the delegate shows them, from column 3 of the list. A browser that has no list yet
    // gives an empty result, the same as an empty list.
    QStringList listed_dates(ReportCommon &browser)
    {
        QStringList out;
        QSqlQueryModel *list = browser.report_list();
        for (int r = 0; list && r < list->rowCount(); ++r)
            out << ReportItemDelegate::text(list->index(r, 3));
        return out;
    }

private slots:
    // One battery without a nominal capacity, and one operator; a test that needs a nominal sets
    // it itself.
    void init()
    {
        f = std::make_unique<StoreFolder>();
        battery = f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        user = f->user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
    }
    void cleanup() { f.reset(); }

    // Listing the deleted rows brings the restore buttons: the page asks for no more room for them, its lists
    // scroll inside it instead. The heights are what the reports page leaves the browser on each screen.
    void showDeleted_listsScrollInsideThePage_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("1366x768") << 500;
        QTest::newRow("1920x1080") << 810;
    }
    void showDeleted_listsScrollInsideThePage()
    {
        QFETCH(int, height);
        ReportCommon browser;
        browser.resize(900, height);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        // Taken while the restore buttons are still hidden, as the value to compare with after
        // they appear.
        const int needed = browser.minimumSizeHint().height();
        QVERIFY2(needed <= height, qPrintable(QStringLiteral("the browser needs %1 px").arg(needed)));
        part<QCheckBox>(&browser, "cbShowDeleted")->setChecked(true);
        // Waits for the button, since measuring before it is shown would compare two equal states
        // and prove nothing.
        QTRY_VERIFY(part<QToolButton>(&browser, "bTypesRestore")->isVisible());
        // The layouts have taken the new buttons in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Equal, not just small enough: the new buttons may add nothing to the height the page
        // asks for.
        QCOMPARE(browser.minimumSizeHint().height(), needed);
        auto *scroll = part<QScrollArea>(&browser, "listsScroll");
        for (const char *name : { "bUserRestore", "bTypesRestore", "bNumbersRestore" })
            QVERIFY(scroll->widget()->isAncestorOf(part<QToolButton>(&browser, name)));
        // Scrolled to, the restore button of the types is on the page.
        scroll->ensureWidgetVisible(part<QToolButton>(&browser, "bTypesRestore"));
        // The button's rectangle in the browser's own coordinates; contains() then requires the
        // whole button to be inside, not just a corner.
        const QRect shown(part<QToolButton>(&browser, "bTypesRestore")->mapTo(&browser, QPoint(0, 0)),
            part<QToolButton>(&browser, "bTypesRestore")->size());
        QVERIFY(browser.rect().contains(shown));
    }

    void period_listsFromFirstDayUpToTheStartOfTheDayAfterTheLast()
    {
        // One second before the period starts, so it must be left out; 2024 is a leap year, which
        // makes 29 February the day before.
        store_at(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), battery);
        // Exactly at the start of the first day, which belongs to the period.
        store_at(QDateTime(QDate(2024, 3, 1), QTime(0, 0)), battery);
        store_at(QDateTime(QDate(2024, 3, 5), QTime(18, 0)), battery);
        // One second into the day after the last, so it must be left out although it is close to
        // the end date.
        store_at(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 1)), battery);
        // Inside the period but under another battery id, so neither the period nor the full list
        // may show it.
        store_at(QDateTime(QDate(2024, 3, 2), QTime(9, 0)), battery + 100); // another battery

        ReportCommon browser;
        browser.show();
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        part<QDateEdit>(&browser, "dtm_beg")->setDate(QDate(2024, 3, 1));
        part<QDateEdit>(&browser, "dtm_end")->setDate(QDate(2024, 3, 5));
        part<QPushButton>(&browser, "bReadReports")->click();
        // Bounds of 1 and 5 March cover both days whole: the report at 00:00 on the first and the
        // one at 18:00 on the last are listed.
        QCOMPARE(listed_dates(browser), QStringList({ "01-03-2024 00:00:00", "05-03-2024 18:00:00" }));

        QPushButton *all = part<QPushButton>(&browser, "bAllTimes");
        // The button is a toggle: the first click lifts the period and disables both date fields,
        // the second brings the same period back.
        all->click();
        QVERIFY(!part<QDateEdit>(&browser, "dtm_beg")->isEnabled());
        QVERIFY(!part<QDateEdit>(&browser, "dtm_end")->isEnabled());
        // Four of the five stored reports; the fifth belongs to the other battery.
        QCOMPARE(listed_dates(browser).size(), 4);
        all->click();
        QVERIFY(part<QDateEdit>(&browser, "dtm_end")->isEnabled());
        QCOMPARE(listed_dates(browser).size(), 2);
    }

    void listAndDetails_showDurationsAsHoursMinutesSeconds()
    {
        const tavo::result_records_t one = records({ { 1, 1, 1, 1, 1, 1, 1500, 1, 2, 5 } });
        // Dated now, so the browser lists it without any dates being set.
        store_at(QDateTime::currentDateTime(), battery, one);
        ReportCommon browser;
        browser.show();
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        QSqlQueryModel *list = browser.report_list();
        QVERIFY(list);
        QCOMPARE(list->rowCount(), 1);
        // The list pads the hours to three digits, while the details below use two for the same 1
        // h 2 min 5 s.
        QCOMPARE(ReportItemDelegate::text(list->index(0, 5)), QStringLiteral("001:02:05"));
        QCOMPARE(list->index(0, 4).data().toString(), QStringLiteral("Иванов П."));
        QCOMPARE(browser.report_details()->rowCount(), 1);
        QCOMPARE(browser.report_details()->index(0, 1).data().toString(), QStringLiteral("01:02:05"));
        // Whether a row is chosen at this point is left open; the button just has to agree with
        // it.
        QVERIFY(part<QToolButton>(&browser, "bShowReport")->isEnabled() == part<QTableView>(&browser, "ReportTable")->currentIndex().isValid());
    }

    void typeWithOnlyDeletedBatteries_emptiesBothLists()
    {
        store_at(QDateTime::currentDateTime(), battery);
        f->battery(QStringLiteral("12СЦС-30"), QStringLiteral("B-1"));
        // Marked by SQL after the battery was added, so its type is left with no visible number.
        f->exec(QStringLiteral("UPDATE tbattery_list SET is_del = 1 WHERE serial_number = 'B-1'"));
        ReportCommon browser;
        browser.show();
        QSqlTableModel *types = f->store->types_model();
        QTableView *types_table = part<QTableView>(&browser, "TypesTable");
        // Row of the type whose battery is deleted. With two types in the list the other one is 1
        // - lead, whatever the sort order.
        const int lead = types->index(0, 1).data().toString() == QStringLiteral("12СЦС-30") ? 0 : 1;
        // The type that has a report comes first, so that the next choice has something to clear;
        // starting from empty lists would prove nothing.
        types_table->setCurrentIndex(types->index(1 - lead, 1));
        QCOMPARE(browser.report_list()->rowCount(), 1);
        types_table->setCurrentIndex(types->index(lead, 1));
        QCOMPARE(f->store->numbers_model()->rowCount(), 0);
        // Without a number to choose, the list must be emptied too and not keep the reports of the
        // type chosen before.
        QCOMPARE(browser.report_list()->rowCount(), 0);
        QCOMPARE(browser.report_details()->rowCount(), 0);
        QVERIFY(!part<QToolButton>(&browser, "bDelReport")->isEnabled());
    }

    // Re-reading the list chooses a row (the one chosen before while it is still listed), so that the details
    // and the buttons belong to the row shown as chosen; an empty list leaves the buttons off.
    void rereadList_keepsSelection_detailsAndButtonsTogether()
    {
        const qint64 first = store_at(QDateTime(QDate(2024, 3, 1), QTime(10, 0)), battery);
        // One stage against three in the first report, so the row count of the details tells which
        // report they belong to.
        const qint64 second = store_at(QDateTime(QDate(2024, 3, 2), QTime(10, 0)),
            battery, records({ { 1, 0, 1, 1, 1, 1, 100, 0, 0, 9 } }));
        const qint64 other = f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-18"));
        ReportCommon browser;
        browser.show();
        QTableView *reports = part<QTableView>(&browser, "ReportTable");
        QTableView *numbers = part<QTableView>(&browser, "NumbersTable");
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        // The reports date from 2024, so the period is lifted to list them.
        part<QPushButton>(&browser, "bAllTimes")->click();
        // Id of the report in the current row, from column 0, or -1 when no row is current.
        // Comparing ids and not rows shows that the same report is still chosen after a re-read.
        const auto chosen_id = [&] {
            return reports->currentIndex().isValid()
                ? browser.report_list()->index(reports->currentIndex().row(), 0).data().toLongLong()
                : -1;
        };
        // Show, delete and export go on and off together, as they act on the chosen report.
        const auto buttons_on = [&] {
            return part<QToolButton>(&browser, "bShowReport")->isEnabled()
                && part<QToolButton>(&browser, "bDelReport")->isEnabled()
                && part<QToolButton>(&browser, "bExportReport")->isEnabled();
        };
        // Nothing has been clicked in the list yet: the browser has chosen the first row itself
        // and loaded its three stages.
        QCOMPARE(chosen_id(), first);
        QVERIFY(buttons_on());
        QCOMPARE(browser.report_details()->rowCount(), 3);

        reports->setCurrentIndex(browser.report_list()->index(1, 3));
        QCOMPARE(browser.report_details()->rowCount(), 1);
        // Reading again refills the model, and a refilled model loses the view's current index;
        // the browser has to find the report again by itself.
        part<QPushButton>(&browser, "bReadReports")->click();
        QCOMPARE(chosen_id(), second);
        // Current and selected are separate states in Qt views; the row must be both, or it would
        // be in use without being highlighted.
        QVERIFY(reports->selectionModel()->isRowSelected(reports->currentIndex().row(), QModelIndex()));
        QVERIFY(buttons_on());
        QCOMPARE(browser.report_details()->rowCount(), 1);

        // Another battery without reports: nothing chosen, nothing to act on.
        numbers->setCurrentIndex(f->store->numbers_model()->index(
            numbers->model()->match(numbers->model()->index(0, 0), Qt::DisplayRole, other).value(0).row(),
            f->store->serial_column()));
        // A-18 has no reports, so the details and the three buttons must let go of the previous
        // battery's report.
        QCOMPARE(browser.report_list()->rowCount(), 0);
        QCOMPARE(chosen_id(), qint64(-1));
        QVERIFY(!part<QToolButton>(&browser, "bShowReport")->isEnabled());
        QVERIFY(!part<QToolButton>(&browser, "bDelReport")->isEnabled());
        QVERIFY(!part<QToolButton>(&browser, "bExportReport")->isEnabled());
        QCOMPARE(browser.report_details()->rowCount(), 0);
    }

    // A battery or type marked deleted hides its reports until deleted entries are shown; one can be restored.
    void deletedEntries_canBeShown_andRestored()
    {
        store_at(QDateTime::currentDateTime(), battery);
        ReportCommon browser;
        browser.show();
        // Set by SQL so that battery, type and operator are hidden together, without going through
        // the delete buttons.
        f->exec(QStringLiteral("UPDATE tbattery_list SET is_del = 1"));
        f->exec(QStringLiteral("UPDATE tbattery_types SET is_del = 1"));
        f->exec(QStringLiteral("UPDATE tusers SET is_del = 1"));
        QCheckBox *show_deleted = part<QCheckBox>(&browser, "cbShowDeleted");
        QToolButton *restore_type = part<QToolButton>(&browser, "bTypesRestore");
        QToolButton *restore_number = part<QToolButton>(&browser, "bNumbersRestore");
        QTableView *types = part<QTableView>(&browser, "TypesTable");
        QSqlTableModel *types_model = f->store->types_model();
        // The model doesn't notice changes made by SQL; it has to read the table again before its
        // row count means anything.
        types_model->select();
        QCOMPARE(types_model->rowCount(), 0);
        QVERIFY(!restore_type->isVisible());

        show_deleted->click();
        QVERIFY(restore_type->isVisible());
        QCOMPARE(types_model->rowCount(), 1);
        // The types were reloaded with the deleted one, so the row is chosen again to fill the
        // numbers below it.
        types->setCurrentIndex(types_model->index(0, f->store->type_name_column()));
        QCOMPARE(f->store->numbers_model()->rowCount(), 1);
        part<QTableView>(&browser, "NumbersTable")
            ->setCurrentIndex(f->store->numbers_model()->index(0, f->store->serial_column()));
        QCOMPARE(browser.report_list()->rowCount(), 1);
        // Column 1 holds the battery id: the report is still tied to the battery that was marked
        // deleted.
        QCOMPARE(browser.report_list()->index(0, 1).data().toLongLong(), battery);
        QVERIFY(restore_type->isEnabled());
        QVERIFY(restore_number->isEnabled());

        restore_number->click();
        QCOMPARE(f->value(QStringLiteral("SELECT is_del FROM tbattery_list")).toInt(), 0);
        // The number is no longer marked deleted, so there is nothing left to restore in this row.
        QVERIFY(!restore_number->isEnabled());
        // Chosen again, so that the restore button has a definite row to act on after the previous
        // restore.
        types->setCurrentIndex(types_model->index(0, f->store->type_name_column()));
        restore_type->click();
        QCOMPARE(f->value(QStringLiteral("SELECT is_del FROM tbattery_types")).toInt(), 0);

        // The operators are on a page of their own, opened by this button.
        part<QToolButton>(&browser, "tbAnalizePage")->click();
        QTableView *users = part<QTableView>(&browser, "UsersTable");
        QCOMPARE(users->model()->rowCount(), 1);
        users->setCurrentIndex(users->model()->index(0, 1));
        part<QToolButton>(&browser, "bUserRestore")->click();
        QCOMPARE(f->value(QStringLiteral("SELECT is_del FROM tusers")).toInt(), 0);

        // Restored entries stay once deleted ones are hidden again.
        show_deleted->click();
        QVERIFY(!restore_type->isVisible());
        // The filter is active again, so the rows remain because their marks are really cleared,
        // not because deleted entries are shown.
        QCOMPARE(types_model->rowCount(), 1);
        QCOMPARE(users->model()->rowCount(), 1);
        types->setCurrentIndex(types_model->index(0, f->store->type_name_column()));
        QCOMPARE(browser.report_list()->rowCount(), 1);
    }

    void csvText_cannotRunAsAFormula_data()
    {
        // The text as typed and the text expected in the file. A leading =, +, -, @, tab or
        // carriage return gets an apostrophe in front; the same characters further in do not.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("equals") << "=1+2" << "'=1+2";
        QTest::newRow("plus") << "+7 900" << "'+7 900";
        QTest::newRow("minus") << "-17" << "'-17";
        QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("tab") << "\t=1" << "'\t=1";
        QTest::newRow("carriage return") << "\r=1" << "'\r=1";
        // The minus here isn't the first character, so the serial number is written unchanged.
        QTest::newRow("plain serial") << "A-17" << "A-17";
        QTest::newRow("inner equals") << "A=1" << "A=1";
        QTest::newRow("empty") << "" << "";
        // A blank in front is enough for the text to stay as it is.
        QTest::newRow("leading blank") << " =1" << " =1";
    }
    void csvText_cannotRunAsAFormula()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QCOMPARE(report_csv_text(typed), written);
    }

    // The exported report: typed texts kept from running as formulas, the operator, sensors from 1, and
    // temperatures to the thousandth they are stored in.
    void csvExport_writesOperatorSensorsAndSafeTexts()
    {
        // Type, number and operator each start with a different character that a spreadsheet would
        // take for the start of a formula.
        f->exec(QStringLiteral("UPDATE tbattery_types SET name = '=1+2'"));
        f->exec(QStringLiteral("UPDATE tbattery_list SET serial_number = '-17'"));
        f->exec(QStringLiteral("UPDATE tusers SET sname = '@Иванов'"));
        const qint64 id = store_at(QDateTime(QDate(2024, 3, 5), QTime(10, 0)), battery);
        QVERIFY(id > 0);
        ReportCommon browser;
        browser.show();
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        part<QPushButton>(&browser, "bAllTimes")->click();
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Exported and read back in the same dialect, so a cell's quotes are already undone when
        // it is compared.
        QVERIFY(browser.export_current(&out, runlog::csv_dialect::russian_spreadsheet));
        const QList<QStringList> rows = runlog::read_csv(out.data(), runlog::csv_dialect::russian_spreadsheet);
        // Header, three stages, 36 sensor rows and the verdict.
        QCOMPARE(rows.size(), 1 + 3 + 36 + 1);
        QCOMPARE(rows[0].mid(0, 6), QStringList({ "Отчёт", "АКБ", "Номер", "Ответственный", "Строка", "Этап" }));
        // The columns are found by title, so the test doesn't fix their position. A missing title
        // gives -1 and is caught below.
        const int sensor_column = rows[0].indexOf(QStringLiteral("Датчик"));
        const int t_column = rows[0].indexOf(QStringLiteral("Температура, °C"));
        QVERIFY(sensor_column > 0 && t_column > 0);
        // Data rows repeat the type, number and operator, sensors and verdict included, so the
        // apostrophe is checked in each of them.
        for (int r = 1; r < rows.size(); ++r)
            QCOMPARE(rows[r].mid(1, 3), QStringList({ "'=1+2", "'-17", "'@Иванов П." }));
        // Stage 1's first sensors: 25.000 - 0.011 and 25.037 - 0.011 degrees.
        QCOMPARE(rows[4][sensor_column], QStringLiteral("1"));
        // 25000 - 11 = 24989 thousandths, written with the decimal comma of this dialect.
        QCOMPARE(rows[4][t_column], QStringLiteral("24,989"));
        QCOMPARE(rows[5][sensor_column], QStringLiteral("2"));
        QCOMPARE(rows[5][t_column], QStringLiteral("25,026"));
        // The last row is the verdict, so the one before it is the 12th sensor of stage 3.
        QCOMPARE(rows[rows.size() - 2][sensor_column], QStringLiteral("12"));
        QCOMPARE(rows.last()[4], QStringLiteral("заключение"));
    }

    // The list shows the totals as the report does (whole mA·h, two decimals) and each report's verdict: the one
    // stored with it, or for a report stored before verdicts were kept, the one its stored capacity earns.
    void list_showsRoundedTotalsAndTheVerdict_data()
    {
        QTest::addColumn<QVariant>("energy");
        QTest::addColumn<QVariant>("capacity");
        QTest::addColumn<double>("nominal");
        QTest::addColumn<bool>("verdict_stored");
        QTest::addColumn<QStringList>("shown"); // Ёмкость, Ёмкость АКБ, verdict, % of nominal
        // A null of type double, bound as SQL NULL: the report has no measured capacity, so the
        // capacity and percentage are empty and the verdict is undetermined.
        const QVariant none(QVariant::Double);
        // Must read 0.00: a tiny negative number can keep its minus sign when it is formatted to
        // two decimals.
        QTest::newRow("residue of an older build") << QVariant(-2.7755575615628914e-17) << none << 40.0 << false
                                                   << QStringList { "0.00", "", "Не определена", "" };
        // -0.0004 A·h is less than half a mA·h, so it rounds to zero and loses its sign as well.
        QTest::newRow("small discharge") << QVariant(-0.0004) << none << 40.0 << false
                                         << QStringList { "0.00", "", "Не определена", "" };
        // -33.9996 rounds to -34.00. The measured 34 of 40 A·h is 85 %, above the threshold of 80.
        QTest::newRow("older report, good") << QVariant(-33.9996) << QVariant(34.0) << 40.0 << false
                                            << QStringList { "-34.00", "34.00", "Годна", "85 %" };
        // 30 of 40 A·h is 75 %, below the threshold of 80.
        QTest::newRow("older report, bad") << QVariant(1.5) << QVariant(30.0) << 40.0 << false
                                           << QStringList { "1.50", "30.00", "Не годна", "75 %" };
        // A nominal of 0 gives nothing to divide by, so the capacity is shown but there is no
        // percentage and no verdict.
        QTest::newRow("older report, type without nominal")
            << QVariant(1.5) << QVariant(30.0) << 0.0 << false << QStringList { "1.50", "30.00", "Не определена", "" };
        // Worked out again, 34 of 40 A·h would be 85 % and pass; the stored verdict of 55.5 % wins
        // and is shown as 55 %, with the fraction cut off.
        QTest::newRow("stored verdict outlives a new nominal") << QVariant(2.0) << QVariant(34.0) << 40.0 << true
                                                               << QStringList { "2.00", "34.00", "Не годна", "55 %" };
    }
    void list_showsRoundedTotalsAndTheVerdict()
    {
        QFETCH(QVariant, energy);
        QFETCH(QVariant, capacity);
        QFETCH(double, nominal);
        QFETCH(bool, verdict_stored);
        QFETCH(QStringList, shown);
        const qint64 id = store_at(QDateTime::currentDateTime(), battery);
        QVERIFY(id > 0);
        QSqlQuery q(f->store->database());
        // No WHERE is needed, as the store holds a single report.
        QVERIFY(q.prepare(QStringLiteral("UPDATE treport SET total_energy = :energy, total_capacity = :capacity")));
        q.bindValue(QStringLiteral(":energy"), energy);
        q.bindValue(QStringLiteral(":capacity"), capacity);
        QVERIFY(q.exec());
        QVERIFY(f->exec(QStringLiteral("UPDATE tbattery_types SET capacity = %1").arg(nominal)));
        // store_report() has written a verdict of its own; removing it leaves the report as one
        // stored before verdicts were kept.
        QVERIFY(f->exec(QStringLiteral("DELETE FROM treport_verdict")));
        // Code 2 is the failing verdict, as the expected text of this row shows. The nominal and
        // threshold are stored along with it, so it can be shown without the type.
        if (verdict_stored)
            QVERIFY(f->exec(QStringLiteral("INSERT INTO treport_verdict (id_report, verdict, reason, capacity, nominal, "
                                           "percent, threshold) VALUES (%1, 2, 0, 22.2, 40, 55.5, 80)")
                                .arg(id)));

        ReportCommon browser;
        browser.show();
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        QSqlQueryModel *list = browser.report_list();
        QVERIFY(list);
        QCOMPARE(list->rowCount(), 1);
        QStringList got;
        // Columns 6 to 9 are the energy, the battery capacity, the verdict and the percentage, in
        // the order of the expected texts.
        for (int c = 6; c <= 9; ++c)
            got << list->index(0, c).data().toString();
        QCOMPARE(got, shown);
        QStringList titles;
        QTableView *table = part<QTableView>(&browser, "ReportTable");
        // Hidden columns, such as the ids, are skipped, so this compares the titles a user can
        // read and their order.
        for (int c = 0; c < list->columnCount(); ++c) {
            if (!table->isColumnHidden(c))
                titles << list->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(titles,
            QStringList({ "Дата", "Пользователь", "Длительность", "Ёмкость", "Ёмкость АКБ", "Заключение",
                "% от номинала" }));
    }

    // Every listed column shows its whole title, on a narrow page too.
    void list_titlesAreNotCutOff_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow page") << 700;
        QTest::newRow("1366 screen") << 1366;
    }
    void list_titlesAreNotCutOff()
    {
        QFETCH(int, width);
        // A report is listed so that the columns are sized with real content as well as with
        // titles.
        store_at(QDateTime::currentDateTime(), battery);
        ReportCommon browser;
        browser.resize(width, 600);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        QTableView *table = part<QTableView>(&browser, "ReportTable");
        QHeaderView *header = table->horizontalHeader();
        // Lets pending resize and layout events run, so that the final column widths are measured.
        QCoreApplication::processEvents();
        QStringList cut;
        for (int c = 0; c < header->count(); ++c) {
            // The size hint is the width the header needs for its title; a smaller section would
            // cut the title off.
            if (!table->isColumnHidden(c) && header->sectionSize(c) < header->sectionSizeHint(c))
                cut << QStringLiteral("%1: %2 < %3")
                           .arg(table->model()->headerData(c, Qt::Horizontal).toString())
                           .arg(header->sectionSize(c))
                           .arg(header->sectionSizeHint(c));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // A total stored by an older build as a floating-point residue reads as the zero it is.
    void dialog_readsAResidueTotalAsZero()
    {
        const qint64 id = store_at(QDateTime::currentDateTime(), battery);
        QSqlQuery q(f->store->database());
        // Just below zero, as sums of binary fractions can leave it; shown with two decimals it
        // must have no minus sign.
        QVERIFY(q.exec(QStringLiteral("UPDATE treport SET total_energy = -2.7755575615628914e-17")));
        TavoReportViewDialog dialog;
        dialog.set_report_id(id);
        QVERIFY(dialog.document().contains(QStringLiteral("<tr><td>в АКБ передано</td> <td>0.00 А*Ч</td></tr>")));
    }

    void deleteReport_asksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps it") << false;
        QTest::newRow("yes removes it") << true;
    }
    void deleteReport_asksFirst()
    {
        QFETCH(bool, yes);
        FakeDesktop desktop;
        desktop.answer_yes = yes;
        store_at(QDateTime::currentDateTime(), battery);
        ReportCommon browser;
        browser.show();
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        QTableView *reports = part<QTableView>(&browser, "ReportTable");
        // A row has to be chosen, as the delete button acts on the current report.
        reports->setCurrentIndex(browser.report_list()->index(0, 3));
        part<QToolButton>(&browser, "bDelReport")->click();
        // Asked once, whichever answer follows.
        QCOMPARE(desktop.questions, QStringList { QStringLiteral("Удаление: Удалить выбранный отчет?") });
        QCOMPARE(browser.report_list()->rowCount(), yes ? 0 : 1);
        // The sensor readings go with the report: 3 series of 12 make 36 rows, and none may be
        // left behind after a yes.
        QCOMPARE(f->value(QStringLiteral("SELECT count(*) FROM treport_details_sensors")).toInt(), yes ? 0 : 36);
    }

    void newOperatorAndNumber_areWrittenFromTheLists()
    {
        ReportCommon browser;
        browser.show();
        part<QToolButton>(&browser, "tbAnalizePage")->click();
        QVERIFY(part<QWidget>(&browser, "users_page")->isVisible());
        QVERIFY(part<QWidget>(&browser, "fr_users_btn")->isVisible());
        part<QToolButton>(&browser, "bUserNew")->click();
        QSqlTableModel *users = f->store->users_model();
        // A new operator is appended, so it is the last row of the model.
        const int row = users->rowCount() - 1;
        QVERIFY(users->setData(users->index(row, users->fieldIndex(QStringLiteral("sname"))), QStringLiteral("Петров")));
        // Read back by SQL, which shows that the edit has reached the table without a separate
        // submit. With no first name the short form is the surname alone.
        QCOMPARE(f->column(QStringLiteral("SELECT short_fio FROM tusers ORDER BY id")),
            QStringList({ "Иванов П.", "Петров" }));

        // A new number belongs to the type chosen above it, so the type has to be current before
        // the button is pressed.
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        part<QToolButton>(&browser, "bNumbersNew")->click();
        QSqlTableModel *numbers = f->store->numbers_model();
        const int nrow = numbers->rowCount() - 1;
        numbers->setData(numbers->index(nrow, f->store->serial_column()), QStringLiteral("A-18"));
        // The number is submitted explicitly, unlike the operator above; the query that follows
        // would not find it while it is held in the model.
        QVERIFY(f->store->submit_rows(numbers));
        // Joined with the type, to prove that the new row got its id_type from the chosen type and
        // not just a serial number.
        QCOMPARE(f->column(QStringLiteral("SELECT t.name FROM tbattery_list l JOIN tbattery_types t ON t.id = l.id_type "
                                          "WHERE l.serial_number = 'A-18'")),
            QStringList { "20НКБН-40" });
    }

    // The same records and readings as a live report gives: the same document, the chart from the same points.
    void dialog_rendersTheStoredReportAsTheLiveOne()
    {
        // The first series starts at -2.511 degrees, so a negative temperature has to survive
        // storing and reading back as well.
        tavo::result_series_list_t readings { series(1, 23, -2500, 1999), series(2, 23, 4350, 1001), series(3, 23) };
        QVERIFY(f->store->store_report(user, battery, three_stages, readings));
        // The head is put together by hand from the same records, the way a report is made before
        // it is stored, and the dialog's document must match it.
        report_doc::head h;
        h.title = report_doc::title("TavoReport", QDate::currentDate());
        h.type = QStringLiteral("20НКБН-40");
        h.number = QStringLiteral("A-17");
        h.maker = QStringLiteral("Иванов П.");
        const QVector<report_doc::stage_row> stages = report_doc::stage_rows(three_stages);
        // The totals come from the stage rows, so these have to be ready first.
        report_doc::add_totals(h, stages);
        const report_verdicts::terms terms = report_verdicts::battery_terms(f->store->database(), battery);
        h.has_verdict = true;
        // Judged from the original records and readings with the battery's current terms; the
        // stored verdict has to come out the same.
        h.verdict = battery_verdict::judge(three_stages, readings, terms.nominal, terms.threshold, {});

        TavoReportViewDialog dialog;
        dialog.show();
        // The first report of a fresh store has id 1.
        dialog.set_report_id(1);
        QCOMPARE(dialog.document(), report_doc::document("TavoReport", h, true, stages, readings));
        // One point more than there are stages.
        QCOMPARE(dialog.chart().series(QStringLiteral("C"))->pointsVector().size(), 4);
        QVERIFY(part<QWidget>(&dialog, "chartView")->isVisible());

        QCheckBox *details = part<QCheckBox>(&dialog, "cb_report_details");
        // One click switches the details off: the head with its totals and verdict stays, while
        // the stages, the readings and the chart go.
        details->click();
        QCOMPARE(dialog.document(), report_doc::document("TavoReport", h, false, {}, {}));
        QVERIFY(!part<QWidget>(&dialog, "chartView")->isVisible());
    }

    void dialog_forAMissingReport_showsEmptyFields()
    {
        TavoReportViewDialog dialog;
        // The store has no reports at all, so the dialog finds no row for this id and has to fill
        // the document with defaults.
        dialog.set_report_id(42);
        const QString doc = dialog.document();
        QVERIFY(doc.contains(QStringLiteral("<title>Отчет об обслуживании АКБ от </title>")));
        QVERIFY(doc.contains(QStringLiteral("<tr><td>Тип АКБ</td> <td> № </td></tr>")));
        QVERIFY(doc.contains(QStringLiteral("<tr><td>в АКБ передано</td> <td>0.00 А*Ч</td></tr>")));
        QVERIFY(doc.contains(QStringLiteral("<td>00:00:00</td>")));
        // Zero is shown for the energy and the duration, but the battery capacity row is left out,
        // since nothing was measured.
        QVERIFY(!doc.contains(QStringLiteral("Ёмкость АКБ</td>")));
        QVERIFY(!doc.contains(QStringLiteral("<td style")));
    }
};

// The tests create widgets, so main() has to build a QApplication, which this macro does when the
// widgets module is used.
QTEST_MAIN(ReportBrowserTest)
#include "tst_reportbrowser.moc"
