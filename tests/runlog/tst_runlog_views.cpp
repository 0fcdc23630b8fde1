// The chart's whole-run view on a prepared run log: the full curve decimated to the plot's width with its
// extremes, zoom, pan and the full view again, the readout, pause; the runs dialog and its CSV export.
#include "csvwriter.h"
#include "runlogfile.h"
#include "runviewrange.h"
#include "tavoconnectivity.h"
#include "tavologerchartui.h"
#include "tavorunsdialog.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <cmath>
#include <memory>

// Lets the Qt Charts classes be named below without their namespace.
QT_CHARTS_USE_NAMESPACE
using namespace runlog;

namespace {

// The stored runs, the connection given to the view and the runs dialog all use this name; they
// must agree for the runs to be found.
const QString station = QStringLiteral("Стенд");
// Local time, because the caption and readout tests expect clock times such as 09:00.
const qint64 run_start = QDateTime(QDate(2026, 5, 4), QTime(9, 0)).toMSecsSinceEpoch();
constexpr int run_seconds = 8 * 3600;
// One sample stands out, so a chart that drops extremes loses it.
constexpr int spike_at = 12345;
// Lies above the whole 24 to 28 V ramp, so no other sample can be taken for it.
constexpr double spike_voltage = 31.5;

// A straight ramp from 24.0 at second 0 through 26.0 at 14400 to 28.0 at 28800, broken only by the
// spike.
double voltage_at(int i)
{
    return i == spike_at ? spike_voltage : 24.0 + 4.0 * i / run_seconds;
}

// Run 1: eight hours at one sample a second, ended; run 2: a short one, still open.
void prepare_log(const QString &path)
{
    // A check that fails in this helper returns from it and marks initTestCase as failed, so Qt
    // Test does not go on to the tests with a half-filled log.
    QString error;
    QSqlDatabase db = open_log(path, QStringLiteral("prepare"), &error);
    QVERIFY2(db.isOpen(), qPrintable(error));
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO runs (id, connection, channel, method_name, method_id, started, ended, "
                                  "end_mode, error, state) VALUES (1, '%1', 1, 'Заряд', 7, %2, %3, 1, 0, 1)")
                       .arg(station)
                       .arg(run_start)
                       .arg(run_start + run_seconds * 1000LL)));
    // Starts a day after run 1, which makes it the channel's newest run. No end time is given and
    // the state is 0, which the dialog shows as still running.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO runs (id, connection, channel, method_name, started, state) "
                                  "VALUES (2, '%1', 1, 'Разряд', %2, 0)")
                       .arg(station)
                       .arg(run_start + 24 * 3600 * 1000LL)));
    // One transaction covers all 28811 inserts; otherwise each would be committed on its own.
    db.transaction();
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO samples (run, t, voltage, current, capacity, stage, cycle, mode) "
                               "VALUES (?, ?, ?, ?, ?, 1, 1, 3)"));
    // The bound is inclusive: 28801 samples, the last exactly at the run's end time. Sample times
    // are stored as milliseconds from the run's start, not as clock time.
    for (int i = 0; i <= run_seconds; ++i) {
        // Values bind by position, so these calls must keep the order of the column list. After
        // exec the next round starts again at the first placeholder.
        ins.addBindValue(1);
        ins.addBindValue(i * 1000LL);
        ins.addBindValue(to_milli(voltage_at(i)));
        ins.addBindValue(10000);
        // A constant 10 A gives i / 360 ampere-hours after i seconds, 80 at the end, which is the
        // 80.000 the runs dialog test expects.
        ins.addBindValue(to_milli(i / 360.0));
        QVERIFY(ins.exec());
    }
    for (int i = 0; i < 10; ++i) {
        ins.addBindValue(2);
        ins.addBindValue(i * 1000LL);
        ins.addBindValue(25000);
        ins.addBindValue(-5000);
        ins.addBindValue(0);
        QVERIFY(ins.exec());
    }
    QVERIFY(db.commit());
    // The handle is dropped before the connection is closed by name, since Qt wants no live copy
    // of a connection when it is removed.
    db = QSqlDatabase();
    close_log(QStringLiteral("prepare"));
}

} // namespace

// The log is written once and shared by all tests, while the connection and the view are rebuilt
// for each test and each data row. The pause test appends thirty samples to run 2, so a test
// placed after it must not count on that run having ten.
class TestRunLogViews : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<tavo::TavoConnectivity> conn;
    // Declared after conn, so that on destruction too the view goes before the connection it is
    // bound to.
    std::unique_ptr<TavoLogerChartUI> view;

    QChart *chart() const { return view->findChild<QChartView *>(QStringLiteral("chart_view"))->chart(); }
    // The tests rely on the order of the series: 0 is voltage, 1 is current.
    QLineSeries *series(int i) const { return qobject_cast<QLineSeries *>(chart()->series().at(i)); }
    QDateTimeAxis *time_axis() const
    {
        return qobject_cast<QDateTimeAxis *>(chart()->axes(Qt::Horizontal, series(0)).value(0));
    }

private slots:
    void initTestCase()
    {
        path = dir.filePath(QStringLiteral("runlog.db3"));
        prepare_log(path);
    }

    // The log path is set before the channel is bound, and the window is exposed first so the plot
    // area has a real size when the tests measure it.
    void init()
    {
        conn = std::make_unique<tavo::TavoConnectivity>();
        conn->set_name(station);
        conn->add_channel(1, 1);
        view = std::make_unique<TavoLogerChartUI>();
        view->set_run_log_path(path);
        view->resize(1000, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->bind(conn.get(), 1);
    }

    // The view was given a plain pointer to the connection, so it has to go first.
    void cleanup()
    {
        view.reset();
        conn.reset();
    }

    void wholeRun_drawsTheStoredRunAtThePlotsWidthWithItsExtremes()
    {
        view->show_run(1);
        QVERIFY(view->whole_run_shown());
        // The trace keeps every stored sample; only the drawn series is thinned out.
        QCOMPARE(view->trace().samples().size(), run_seconds + 1);
        const QVector<QPointF> v = series(0)->pointsVector();
        const int columns = int(chart()->plotArea().width());
        // Two points a column, plus one neighbour beyond each edge, with the column count taken as
        // at least 100.
        QVERIFY2(v.size() <= 2 * qMax(columns, 100) + 2, qPrintable(QString::number(v.size())));
        QVERIFY(v.size() > 100);
        bool spike = false;
        // The spike has to survive with its own time as well as its value; 31.5 is exact in
        // binary, so equality is fine.
        for (const QPointF &p : v)
            spike |= p.y() == spike_voltage && qint64(p.x()) == run_start + spike_at * 1000LL;
        QVERIFY(spike);
        QCOMPARE(v.first(), QPointF(qreal(run_start), 24.0));
        QCOMPARE(v.last().y(), 28.0);
        QCOMPARE(time_axis()->min().toMSecsSinceEpoch(), run_start);
        QCOMPARE(time_axis()->max().toMSecsSinceEpoch(), run_start + run_seconds * 1000LL);
    }

    // No run is chosen beforehand, so the button has to pick run 2 by itself. The minute button
    // then leaves the whole-run view.
    void channelsNewestRun_isShownWhenNoneIsChosen()
    {
        view->findChild<QToolButton *>(QStringLiteral("run_button"))->click();
        QVERIFY(view->whole_run_shown());
        QCOMPARE(view->trace().run().id, qint64(2));
        QCOMPARE(series(1)->pointsVector().last().y(), -5.0);
        view->findChild<QToolButton *>(QStringLiteral("minute_button"))->click();
        QVERIFY(!view->whole_run_shown());
    }

    void zoomPanAndFullView_moveOnlyTheTimeAxis()
    {
        view->show_run(1);
        const qint64 middle = run_start + run_seconds * 500LL;
        auto *cv = view->findChild<QChartView *>(QStringLiteral("chart_view"));
        // The signals are raised by name, as mouse handling would raise them, so the names and
        // argument types must match their declarations. Halving the 28800000 ms run leaves
        // 14400000 ms.
        QMetaObject::invokeMethod(cv, "zoom_requested", Q_ARG(double, 0.5), Q_ARG(qreal, qreal(middle)));
        QVERIFY(view->view_range().zoomed());
        QCOMPARE(view->view_range().to() - view->view_range().from(), run_seconds * 500LL);
        QCOMPARE(time_axis()->min().toMSecsSinceEpoch(), view->view_range().from());
        // Still at most two points a column: the zoomed part is decimated again, not cut from the full view.
        const int columns = qMax(100, int(chart()->plotArea().width()));
        QVERIFY(series(0)->count() <= 2 * columns + 2);

        QMetaObject::invokeMethod(cv, "span_requested", Q_ARG(qreal, qreal(run_start + 1000000)),
            Q_ARG(qreal, qreal(run_start + 1060000)));
        QCOMPARE(view->view_range().from(), run_start + 1000000);
        QCOMPARE(view->view_range().to(), run_start + 1060000);
        // Every sample of a minute fits: all 61 are drawn, plus one each side.
        QCOMPARE(series(0)->count(), 63);

        // The window starts 1000000 ms into the run, so moving back 2000000 would pass the start.
        // It stops there and keeps its 60000 ms width instead of shrinking.
        QMetaObject::invokeMethod(cv, "pan_requested", Q_ARG(qreal, qreal(-2000000)));
        QCOMPARE(view->view_range().from(), run_start);
        QCOMPARE(view->view_range().to(), run_start + 60000);

        QMetaObject::invokeMethod(cv, "full_view_requested");
        QVERIFY(!view->view_range().zoomed());
        QCOMPARE(time_axis()->max().toMSecsSinceEpoch(), run_start + run_seconds * 1000LL);
    }

    void readout_showsTheNearestSample()
    {
        view->show_run(1);
        // 300 ms past the spike and 700 ms before the next sample, so the spike is the nearest.
        const QString text = view->readout_at(run_start + spike_at * 1000LL + 300);
        QVERIFY2(text.contains(QStringLiteral("31.50")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("10.00")));
        // The time shown is the sample's own, 12:25:45 for second 12345, not the cursor's.
        QVERIFY(text.contains(QDateTime::fromMSecsSinceEpoch(run_start + spike_at * 1000LL).toString("hh:mm:ss")));
    }

    // The line beside the buttons in the station's font at the pane's width: what it shows fits, keeps the run's
    // start time or the values whole (never "09:…" or "3…"), and the full text is in the tooltip when cut.
    void readout_keepsItsPartsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("hover");
        QTest::newRow("caption, full HD pane") << 900 << false;
        QTest::newRow("caption, wide") << 1800 << false;
        QTest::newRow("values, full HD pane") << 900 << true;
        QTest::newRow("values, wide") << 1800 << true;
    }
    void readout_keepsItsPartsWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, hover);
        // Large bold text makes the line too long for a narrow pane, which forces the choice of
        // what to leave out.
        QFont font = view->font();
        font.setPixelSize(24);
        font.setBold(true);
        view->setFont(font);
        view->resize(width, 290);
        view->show_run(1);
        auto *cv = view->findChild<QChartView *>(QStringLiteral("chart_view"));
        const qint64 at = run_start + spike_at * 1000LL;
        if (hover)
            QMetaObject::invokeMethod(cv, "hovered", Q_ARG(qreal, qreal(at)));
        // Without hovering the label carries the run's caption; with it, the values at that time.
        const QString full = hover ? view->readout_at(at) : view->run_caption();
        const QStringList whole = hover ? QStringList { QStringLiteral("31.50 В"), QStringLiteral("10.00 А") }
                                        : QStringList { QStringLiteral("Запуск"), QStringLiteral("09:00") };
        auto *readout = view->findChild<QLabel *>(QStringLiteral("readout"));
        QVERIFY(readout);
        // The bar's layout settles on the event loop after the resize.
        QCoreApplication::processEvents();
        QTRY_VERIFY(!readout->text().isEmpty());
        const QString shown = readout->text();
        // readout_text gives the full line even when the label shows a shortened one.
        QCOMPARE(view->readout_text(), full);
        // Measured in the label's own font against its inner width, so text that would be clipped
        // on screen fails.
        QVERIFY2(QFontMetrics(readout->font()).horizontalAdvance(shown) <= readout->contentsRect().width(),
            qPrintable(shown));
        for (const QString &part : whole)
            QVERIFY2(shown.contains(part), qPrintable(shown + QStringLiteral(" / ") + full));
        // The tooltip is empty when nothing was cut, so it never just repeats the label.
        QCOMPARE(readout->toolTip(), shown == full ? QString() : full);
        if (width >= 1800)
            QCOMPARE(shown, full);
    }

    void pause_freezesTheViewWhileTheLogGrows()
    {
        view->findChild<QToolButton *>(QStringLiteral("run_button"))->click();
        view->set_paused(true);
        const int before = series(0)->count();
        {
            QString error;
            // A separately named connection plays the part of the writer: the file grows without
            // the view being told.
            QSqlDatabase db = open_log(path, QStringLiteral("grow"), &error);
            QSqlQuery q(db);
            // Continues run 2 at its eleventh second, at 26 V instead of 25 V, so the new samples
            // can be told from the old.
            for (int i = 10; i < 40; ++i)
                QVERIFY(q.exec(QStringLiteral("INSERT INTO samples (run, t, voltage, current) VALUES (2, %1, 26000, -5000)")
                                   .arg(i * 1000)));
            db = QSqlDatabase();
            close_log(QStringLiteral("grow"));
        }
        // Two refresh periods give a view that is not really paused enough time to pick up the new
        // samples and fail the next check.
        QTest::qWait(2 * TavoLogerChartUI::run_refresh_ms);
        QCOMPARE(series(0)->count(), before);
        view->set_paused(false);
        // There is no wait after resuming: the stored samples must be drawn by the time set_paused
        // returns.
        QVERIFY2(series(0)->count() > before, qPrintable(QStringLiteral("%1 -> %2, trace %3").arg(before).arg(series(0)->count()).arg(view->trace().samples().size())));
        QCOMPARE(series(0)->pointsVector().last().y(), 26.0);
    }

    void runsDialog_listsTheChannelsRuns_andExportsOne_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("russian spreadsheet") << int(csv_dialect::russian_spreadsheet);
        QTest::newRow("plain") << int(csv_dialect::plain);
    }

    void runsDialog_listsTheChannelsRuns_andExportsOne()
    {
        QFETCH(int, dialect);
        TavoRunsDialog dialog(path, station, 1);
        QCOMPARE(dialog.run_count(), 2);
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("runs_table"));
        // Newest first.
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Разряд"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("идёт"));
        // 28800 seconds from start to end, written as hours, minutes and seconds.
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("8:00:00"));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("завершён"));
        QCOMPARE(table->item(1, 4)->text(), QStringLiteral("80.000"));

        // With the newest first, row 1 is run 1, the long one with the spike.
        dialog.select_row(1);
        QCOMPARE(dialog.selected_run(), qint64(1));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(dialog.export_selected(&buffer, csv_dialect(dialect)));
        const QList<QStringList> rows = read_csv(buffer.data(), csv_dialect(dialect));
        // 28801 samples and the header row.
        QCOMPARE(rows.size(), run_seconds + 2);
        // The header shifts rows by one, so sample 12345 is in row 12346. Field 2 is the voltage,
        // and field 1 the seconds since the start.
        QCOMPARE(read_csv_number(rows[spike_at + 1][2], csv_dialect(dialect)), spike_voltage);
        QCOMPARE(read_csv_number(rows[spike_at + 1][1], csv_dialect(dialect)), double(spike_at));

        // The spy must exist before the click, or the signal would go uncounted.
        QSignalSpy opened(&dialog, &TavoRunsDialog::open_requested);
        dialog.findChild<QPushButton *>(QStringLiteral("open_button"))->click();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toLongLong(), qint64(1));
    }

    void viewRange_staysInsideTheRun_data()
    {
        // Steps are separated by spaces: z<factor>@<centre> zooms, s<from>-<to> selects a span and
        // p<offset> pans, with times in milliseconds. The dash splits a span, so its ends cannot
        // be negative.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        // Full run 0..100 s.
        QTest::newRow("zoom in at the start keeps the start") << "z0.5@0" << qint64(0) << qint64(50000);
        // The first step leaves 50000 ms; four times that is 200000, more than the run has, so the
        // range falls back to 0..100000.
        QTest::newRow("zoom out past the run is the full view") << "z0.5@0 z4@0" << qint64(0) << qint64(100000);
        // The 10000 ms width survives the clamp, hence 90000 and not a shorter range.
        QTest::newRow("pan past the end stops at the end") << "s10000-20000 p500000" << qint64(90000) << qint64(100000);
        // 100 ms is widened to 2000 around its centre: 50050 - 1000 and 50050 + 1000.
        QTest::newRow("a span too short is widened") << "s50000-50100" << qint64(49050) << qint64(51050);
        QTest::newRow("a span given backwards") << "s30000-20000" << qint64(20000) << qint64(30000);
    }

    void viewRange_staysInsideTheRun()
    {
        QFETCH(QString, steps);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        RunViewRange r;
        // The full range comes first, since the steps are limited to it.
        r.set_full(0, 100000);
        for (const QString &step : steps.split(' ')) {
            if (step.startsWith('z')) {
                const QStringList p = step.mid(1).split('@');
                r.zoom(p[0].toDouble(), p[1].toLongLong());
            } else if (step.startsWith('s')) {
                const QStringList p = step.mid(1).split('-');
                r.zoom_to(p[0].toLongLong(), p[1].toLongLong());
            } else {
                r.pan(step.mid(1).toLongLong());
            }
        }
        QCOMPARE(r.from(), from);
        QCOMPARE(r.to(), to);
    }
};

// Widgets are shown here, so the tests need a full QApplication.
QTEST_MAIN(TestRunLogViews)
#include "tst_runlog_views.moc"
