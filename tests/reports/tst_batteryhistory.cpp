// The battery history dialog: a battery found by its scanned serial number, its services in time order, the
// chart of the share of nominal with the threshold line, CSV export; and the browser button that opens it.
#include "batteryhistorydialog.h"
#include "fakedesktop.h"
#include "reportcommon.h"
#include "reportrecords.h"
#include "viewparts.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QSqlTableModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>

using namespace report_testing;

// Makes the dialect storable in a QVariant, which QTest::addColumn and QFETCH need to pass it from
// the data rows to the CSV test. The macro has to stand at global scope, ahead of the first use of
// the type.
Q_DECLARE_METATYPE(runlog::csv_dialect)

namespace {
// Two stages as a channel would report them: a fixed charge of 40000 mA·h and a discharge whose
// capacity is the argument. The discharge is passed negative, matching its -4000 mA current, so
// -36800 stands for 36.8 A·h taken out.
tavo::result_records_t measured(int milliamp_hours)
{
    return records({ { 1, 0, 4000, 400, 24000, 28000, 40000, 10, 0, 0 },
        { 2, 1, -4000, -4000, 26000, 20000, milliamp_hours, 9, 0, 0 } });
}
} // namespace

// Runs the history dialog against a store rebuilt for each test, holding one battery with two
// services and one with none. The dialogs are given no store pointer, so the fixture has to exist
// before they are built. Some tests drive the widgets as a user would, others call show_battery()
// and read the series, the entries or the CSV. Where a dialog runs modally, a timer set beforehand
// inspects and closes it from inside its event loop.
class BatteryHistoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFolder> f;
    // Id of A-17, the battery with both services; A-18 has no reports and serves as the empty
    // case.
    qint64 battery = 0;

private slots:
    // QTest calls this before each test function and again for each data row, so a test may alter
    // the tables freely.
    void init()
    {
        f = std::make_unique<StoreFolder>();
        battery = f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-17"));
        f->battery(QStringLiteral("20НКБН-40"), QStringLiteral("A-18"));
        // Nominal 40 A·h and threshold 80 % put the two services on opposite sides: 36.8 / 40 is
        // 92 % and passes, 30 / 40 is 75 % and fails.
        QVERIFY(f->exec(QStringLiteral("UPDATE tbattery_types SET capacity = 40, threshold = 80")));
        const qint64 user = f->user(QStringLiteral("Иванов"), QStringLiteral("Пётр"));
        // Stored newest first; dated so the history must sort them.
        const struct
        {
            // In mA·h, negative because it is discharged.
            int capacity;
            const char *dtm;
        } services[] = { { -30000, "2026-06-01T10:00:00.000" }, { -36800, "2025-06-01T10:00:00.000" } };
        for (const auto &s : services) {
            // The empty braces mean no sensor readings; the last argument carries the method name
            // that the history and the CSV show.
            QVERIFY(f->store->store_report(user, battery, measured(s.capacity), {}, { QStringLiteral("Разряд"), false }));
            // The date is rewritten after storing. max(id) picks the report just inserted, so each
            // pass dates its own one.
            QVERIFY(f->exec(QStringLiteral("UPDATE treport SET dtm = '%1' WHERE id = (SELECT max(id) FROM treport)")
                                .arg(QLatin1String(s.dtm))));
        }
    }
    // Runs after the test function has returned, when its local dialogs are already gone, so the
    // store is closed after its users.
    void cleanup() { f.reset(); }

    // A scanner types the number quickly and ends with Enter: the battery is chosen and the dialog stays open.
    void scannedNumber_showsTheBatteryHistory()
    {
        BatteryHistoryDialog dialog;
        dialog.show();
        // Keyboard focus is settled only once the window is on screen; checking it earlier could
        // fail without reason.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit *serial = part<QLineEdit>(&dialog, "edSerial");
        // The field has focus from the start, so a scan works without a click first.
        QVERIFY(serial->hasFocus());
        QTest::keyClicks(serial, QStringLiteral("A-17"), Qt::NoModifier, 1);
        QTest::keyClick(serial, Qt::Key_Return);
        // Enter in a QDialog can press a default button and close it; here it must only start the
        // search.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.battery_id(), battery);
        QCOMPARE(part<QComboBox>(&dialog, "cbBattery")->currentData().toLongLong(), battery);

        QTableWidget *table = part<QTableWidget>(&dialog, "historyTable");
        QCOMPARE(table->rowCount(), 2);
        const QStringList first { table->item(0, 0)->text(), table->item(0, 1)->text(), table->item(0, 2)->text(),
            table->item(0, 3)->text(), table->item(0, 4)->text(), table->item(0, 5)->text() };
        // The 2025 service was stored second, so finding it in row 0 proves the sort by date. Its
        // -36800 mA·h appears as a positive 36.8 A·h.
        QCOMPARE(first, QStringList({ "01.06.2025 10:00", "Разряд", "36.8", "92", "Годна", "Иванов П." }));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("75"));
        QCOMPARE(table->item(1, 4)->text(), QStringLiteral("Не годна"));

        // The chart: one point per service in time order, and the threshold across it.
        const QVector<QPointF> points = dialog.percent_series()->pointsVector();
        QCOMPARE(points.size(), 2);
        // The x values are times in milliseconds, so a growing x means time order.
        QVERIFY(points[0].x() < points[1].x());
        QCOMPARE(points[0].y(), 92.0);
        QCOMPARE(points[1].y(), 75.0);
        const QVector<QPointF> line = dialog.threshold_series()->pointsVector();
        QCOMPARE(line.size(), 2);
        QCOMPARE(line[0].y(), 80.0);
        QCOMPARE(line[1].y(), 80.0);
        // The threshold line must reach at least from the first service to the last, or a point
        // would have nothing to be compared with.
        QVERIFY(line[0].x() <= points[0].x() && line[1].x() >= points[1].x());

        // Another number scanned over the first replaces the history; an unknown one says so.
        serial->selectAll();
        // The old number is selected first so that typing replaces it; otherwise the field would
        // hold both numbers joined. This scan ends with the keypad Enter, a different key code
        // from Return.
        QTest::keyClicks(serial, QStringLiteral("A-18"), Qt::NoModifier, 1);
        QTest::keyClick(serial, Qt::Key_Enter);
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(dialog.percent_series()->pointsVector().isEmpty());
        serial->selectAll();
        QTest::keyClicks(serial, QStringLiteral("Z-1"), Qt::NoModifier, 1);
        QTest::keyClick(serial, Qt::Key_Return);
        // An unknown number must drop the battery shown before, not keep it: the id becomes -1,
        // the status names the number and the export goes off.
        QCOMPARE(dialog.battery_id(), qint64(-1));
        QVERIFY(part<QLabel>(&dialog, "lbStatus")->text().contains(QStringLiteral("Z-1")));
        QVERIFY(!part<QPushButton>(&dialog, "bHistoryCsv")->isEnabled());
    }

    void chosenBattery_showsItsHistory()
    {
        BatteryHistoryDialog dialog;
        QComboBox *box = part<QComboBox>(&dialog, "cbBattery");
        QCOMPARE(box->count(), 2);
        // Looked up by the id kept as item data, so the test doesn't depend on the order of the
        // list.
        const int row = box->findData(battery);
        QVERIFY(row >= 0);
        QVERIFY(box->itemText(row).startsWith(QStringLiteral("A-17")));
        // Emits the signal a user's choice would give; setCurrentIndex() alone doesn't emit
        // activated().
        box->activated(row);
        QCOMPARE(dialog.entries().size(), 2);
        QCOMPARE(part<QLineEdit>(&dialog, "edSerial")->text(), QStringLiteral("A-17"));
    }

    void csv_holdsEveryServiceInTimeOrder_data()
    {
        QTest::addColumn<runlog::csv_dialect>("dialect");
        QTest::newRow("spreadsheet") << runlog::csv_dialect::russian_spreadsheet;
        QTest::newRow("plain") << runlog::csv_dialect::plain;
    }
    // Writes the history in one dialect and reads it back with the same one, so separators and
    // decimal signs are checked through their meaning rather than as raw bytes.
    void csv_holdsEveryServiceInTimeOrder()
    {
        QFETCH(runlog::csv_dialect, dialect);
        BatteryHistoryDialog dialog;
        QVERIFY(dialog.show_battery(battery));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(dialog.export_csv(&buffer, dialect));
        const QList<QStringList> rows = runlog::read_csv(buffer.data(), dialect);
        // The header and one row per service.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value(8), QStringLiteral("Заключение"));
        const auto num = [dialect](const QString &s) { return runlog::read_csv_number(s, dialect); };
        QVERIFY(rows[1][0].startsWith(QStringLiteral("2025-06-01T10:00:00")));
        QCOMPARE(rows[1][2], QStringLiteral("A-17"));
        QCOMPARE(rows[1][3], QStringLiteral("Разряд"));
        // Columns 4 to 7 hold the measured capacity, the nominal, the percentage and the
        // threshold: 36.8 of 40 is 92, against 80.
        QCOMPARE(num(rows[1][4]), 36.8);
        QCOMPARE(num(rows[1][5]), 40.0);
        QCOMPARE(num(rows[1][6]), 92.0);
        QCOMPARE(num(rows[1][7]), 80.0);
        QCOMPARE(rows[1][8], QStringLiteral("Годна"));
        QCOMPARE(rows[2][8], QStringLiteral("Не годна"));
        QCOMPARE(num(rows[2][6]), 75.0);
    }

    // Under the station's style sheet and large bold font the dialog takes the screen, the number field shows a
    // whole number and every column of the table is as wide as its text.
    void stationStyle_widgetsFitTheirText()
    {
        // A longer number and a longer method name than the fixture's, so that the field and the
        // column really have to grow.
        QVERIFY(f->exec(QStringLiteral("UPDATE tbattery_list SET serial_number = 'NK40-0001' WHERE id = %1").arg(battery)));
        QVERIFY(f->exec(QStringLiteral("UPDATE treport_verdict SET method = 'Контрольно-тренировочный цикл 4 А'")));
        QFile sheet(QStringLiteral(":/celvane.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        const QFont was = qApp->font();
        QFont station(QStringLiteral("DejaVu Sans"));
        station.setPixelSize(24);
        station.setBold(true);
        // Font and style sheet are set before the dialog is built, so sizes it works out while
        // being built or shown already use them.
        qApp->setFont(station);
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));

        BatteryHistoryDialog dialog;
        QVERIFY(dialog.show_battery(battery));
        QRect shown;
        QStringList cut;
        // exec() blocks, so the measuring is queued first and runs once its event loop turns.
        // Findings are gathered in a list, because a failing QVERIFY here would leave only the
        // lambda, skip reject() and keep exec() waiting.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.geometry();
            QLineEdit *serial = part<QLineEdit>(&dialog, "edSerial");
            // Scrolled to its end, the field still shows the number's first character.
            serial->end(false);
            // With the cursor at the end, a field that is too narrow scrolls its text left, and
            // the character at its left edge is then no longer number 0.
            if (serial->cursorPositionAt(serial->contentsRect().topLeft() + QPoint(serial->textMargins().left() + 8, 8)) > 0)
                cut << QStringLiteral("number field %1").arg(serial->width());
            QTableWidget *table = part<QTableWidget>(&dialog, "historyTable");
            for (int c = 0; c < table->columnCount(); ++c) {
                int needed = 0;
                for (int row = 0; row < table->rowCount(); ++row)
                    needed = std::max(needed, table->fontMetrics().horizontalAdvance(table->item(row, c)->text()));
                // The needed width is that of the longest text in the column, without cell
                // margins.
                if (table->columnWidth(c) < needed)
                    cut << QStringLiteral("column %1: %2 of %3").arg(c).arg(table->columnWidth(c)).arg(needed);
            }
            dialog.reject();
        });
        dialog.exec();
        // Put back before the checks: a failing QVERIFY2 returns at once, and the station's look
        // would carry over into later tests.
        qApp->setStyleSheet(QString());
        qApp->setFont(was);
        const QRect screen = dialog.screen()->availableGeometry();
        // At least nine tenths of the free screen in both directions; on a width of 1366 that is
        // 1229 pixels.
        QVERIFY2(shown.width() >= screen.width() * 9 / 10 && shown.height() >= screen.height() * 9 / 10,
            qPrintable(QStringLiteral("dialog %1x%2").arg(shown.width()).arg(shown.height())));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // Services close in time lie apart on the time axis, both inside it and off its edges.
    void timeAxis_spreadsCloseServices_data()
    {
        QTest::addColumn<qint64>("apartSeconds");
        QTest::newRow("five minutes") << qint64(5 * 60);
        QTest::newRow("two hours") << qint64(2 * 3600);
        QTest::newRow("a day and a half") << qint64(36 * 3600);
        QTest::newRow("a year") << qint64(365 * 86400);
    }
    void timeAxis_spreadsCloseServices()
    {
        QFETCH(qint64, apartSeconds);
        const QDateTime second = QDateTime(QDate(2025, 6, 1), QTime(10, 0)).addSecs(apartSeconds);
        // ISO dates compare as text in time order, so the condition matches just the 2026 service;
        // the one of 1 June 2025, 10:00 stays as the reference point.
        QVERIFY(f->exec(QStringLiteral("UPDATE treport SET dtm = '%1' WHERE dtm > '2026-01-01'")
                            .arg(second.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")))));
        BatteryHistoryDialog dialog;
        QVERIFY(dialog.show_battery(battery));
        const QVector<QPointF> points = dialog.percent_series()->pointsVector();
        QCOMPARE(points.size(), 2);
        // The order of the attached axes isn't assumed: the cast gives null for an axis of another
        // kind, and the second one is tried then.
        auto *axis = qobject_cast<QtCharts::QDateTimeAxis *>(dialog.percent_series()->attachedAxes().value(0));
        if (!axis)
            axis = qobject_cast<QtCharts::QDateTimeAxis *>(dialog.percent_series()->attachedAxes().value(1));
        QVERIFY(axis);
        const double from = axis->min().toMSecsSinceEpoch(), to = axis->max().toMSecsSinceEpoch();
        // Strictly inside, so that neither point sits on the edge of the chart.
        QVERIFY(from < points[0].x() && points[1].x() < to);
        // The two services at least half the axis apart.
        QVERIFY2((points[1].x() - points[0].x()) * 2 >= to - from,
            qPrintable(QStringLiteral("%1 ms apart on an axis of %2 ms").arg(points[1].x() - points[0].x()).arg(to - from)));
    }

    // The browser's button opens the history of the battery chosen in its list.
    void browserButton_opensTheChosenBatteryHistory()
    {
        ReportCommon browser;
        browser.show();
        part<QTableView>(&browser, "TypesTable")->setCurrentIndex(f->store->types_model()->index(0, 1));
        QTableView *numbers = part<QTableView>(&browser, "NumbersTable");
        // The list of numbers follows the chosen type, so wait until a number is current before
        // choosing one.
        QTRY_VERIFY(numbers->currentIndex().isValid());
        numbers->setCurrentIndex(f->store->numbers_model()->index(0, f->store->serial_column()));
        const QString chosen = numbers->currentIndex().data().toString();
        QString seen;
        // Stays -1 if no dialog is found, which matches neither expected count.
        int rows = -1;
        // Queued before the click, because the click doesn't return while the dialog runs modally.
        // The dialog is found as a child of the browser.
        QTimer::singleShot(0, [&] {
            auto *dialog = browser.findChild<BatteryHistoryDialog *>();
            if (dialog) {
                seen = part<QLineEdit>(dialog, "edSerial")->text();
                rows = dialog->entries().size();
                dialog->accept();
            }
        });
        part<QToolButton>(&browser, "bBatteryHistory")->click();
        QCOMPARE(seen, chosen);
        // Which battery comes first in the list isn't assumed; the expected count follows the
        // number that was read.
        QCOMPARE(rows, chosen == QLatin1String("A-17") ? 2 : 0);
    }
};

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(BatteryHistoryTest)
#include "tst_batteryhistory.moc"
