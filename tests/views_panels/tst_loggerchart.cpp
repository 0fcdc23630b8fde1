// The live chart: the samples of the minute kept while bound, the lines holding only the visible minute, the time axis
// following the clock and the value axes scaled by the module's limits.
#include "panelfixture.h"
#include "param_code.h"
#include "tavoconnectivity.h"
#include "tavologerchartui.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <memory>

QT_CHARTS_USE_NAMESPACE
using namespace tavo;
using namespace panels_testing;

using value_report = QMap<quint8, QByteArray>;
using report_list = QList<value_report>;

namespace {

// A chart whose clock the test moves.
class ClockedChart : public TavoLogerChartUI
{
public:
    qint64 clock = 1700000000000;

protected:
    qint64 now_ms() const override { return clock; }
};

} // namespace

class TestLoggerChart : public QObject
{
    Q_OBJECT

    std::unique_ptr<TavoConnectivity> conn;
    std::unique_ptr<ClockedChart> view;

    QChart *chart() const { return view->findChild<QChartView *>(QStringLiteral("chart_view"))->chart(); }
    QLineSeries *series(int i) const { return qobject_cast<QLineSeries *>(chart()->series().at(i)); }
    QValueAxis *value_axis(int i) const
    {
        return qobject_cast<QValueAxis *>(chart()->axes(Qt::Vertical, series(i)).value(0));
    }
    QDateTimeAxis *time_axis() const
    {
        return qobject_cast<QDateTimeAxis *>(chart()->axes(Qt::Horizontal, series(0)).value(0));
    }
    QTimer *sampling_timer() const { return view->findChild<QTimer *>(); }

    // The station's own font, large and bold.
    void use_station_font()
    {
        QFont font = view->font();
        font.setPixelSize(24);
        font.setBold(true);
        view->setFont(font);
    }

    // The texts the chart shows on screen: axis labels and titles, the legend's names.
    QStringList shown_texts() const
    {
        QStringList texts;
        const QList<QGraphicsItem *> items = chart()->scene()->items();
        for (QGraphicsItem *item : items) {
            auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (text && text->isVisible() && !text->toPlainText().isEmpty())
                texts.append(text->toPlainText());
        }
        return texts;
    }

    void bind_channel(const value_report &values = {})
    {
        conn = std::make_unique<TavoConnectivity>();
        conn->add_channel(1, 1);
        conn->add_channel(2, 1);
        conn->handle_received(session_reply_frame(1));
        if (!values.isEmpty())
            conn->handle_received(report_frame(1, values));
        view = std::make_unique<ClockedChart>();
        view->bind(conn.get(), 1);
    }

    // Ticks of the sampling clock, each 100 ms after the last; the real timer stays out of the way.
    void tick(int count)
    {
        sampling_timer()->stop();
        for (int i = 0; i < count; ++i) {
            view->clock += TavoLogerChartUI::sample_interval_ms;
            QMetaObject::invokeMethod(view.get(), "updateChart");
        }
    }

private slots:
    void cleanup()
    {
        view.reset();
        conn.reset();
    }

    void form_namesSeriesAndAxes()
    {
        view = std::make_unique<ClockedChart>();
        QCOMPARE(view->objectName(), QStringLiteral("TavoLogerChartUI"));
        QCOMPARE(chart()->series().size(), 2);
        QCOMPARE(series(0)->name(), QStringLiteral("Напряжение"));
        QCOMPARE(series(0)->pen().color(), QColor(Qt::green));
        QCOMPARE(series(1)->name(), QStringLiteral("Ток"));
        QCOMPARE(series(1)->pen().color(), QColor(Qt::red));
        QCOMPARE(time_axis()->format(), QStringLiteral("hh:mm:ss"));
        QCOMPARE(time_axis()->tickCount(), 10);
        QCOMPARE(value_axis(0)->titleText(), QStringLiteral("U"));
        QCOMPARE(value_axis(1)->titleText(), QStringLiteral("I"));
        QCOMPARE(time_axis()->titleText(), QStringLiteral("Time"));
        QCOMPARE(value_axis(1)->labelFormat(), QStringLiteral("%.1f"));
        QVERIFY(value_axis(0) != value_axis(1));
    }

    void longRun_keepsOnlyTheMinute_linesHoldTheVisibleMinute()
    {
        bind_channel({ { param_voltage, i32_le(12500) }, { param_current, i32_le(-3000) } });
        const qint64 start = view->clock;
        tick(400);
        conn->handle_received(report_frame(1, { { param_voltage, i32_le(13000) } }));
        tick(300);
        const qint64 now = view->clock;
        QCOMPARE(now - start, qint64(70000));

        // The run log keeps the whole run; the buffer only the minute and the sample before it.
        const TavoChartHistory &history = view->history();
        QCOMPARE(history.size(), std::size_t(602));
        QCOMPARE(history.at(0).t, now - TavoLogerChartUI::window_ms - 100);
        QCOMPARE(history.at(0).voltage, 12.5);
        QCOMPARE(history.at(0).current, -3.0);
        QCOMPARE(history.at(301).voltage, 12.5);
        QCOMPARE(history.at(302).voltage, 13.0);

        // The visible minute (601 samples) and the one before it, so the line reaches the left edge.
        for (int i = 0; i < 2; ++i) {
            const QVector<QPointF> points = series(i)->pointsVector();
            QCOMPARE(points.size(), 602);
            QVERIFY(points.at(0).x() < now - TavoLogerChartUI::window_ms);
            QCOMPARE(qint64(points.at(1).x()), now - TavoLogerChartUI::window_ms);
            QCOMPARE(qint64(points.last().x()), now);
        }
        QCOMPARE(series(0)->pointsVector().last().y(), 13.0);
        QCOMPARE(series(1)->pointsVector().last().y(), -3.0);
        QCOMPARE(time_axis()->min().toMSecsSinceEpoch(), now - TavoLogerChartUI::window_ms);
        QCOMPARE(time_axis()->max().toMSecsSinceEpoch(), now);
    }

    void shortRun_linesHoldEverySample()
    {
        bind_channel({ { param_voltage, i32_le(12500) } });
        tick(5);
        QCOMPARE(view->history().size(), std::size_t(5));
        QCOMPARE(series(0)->count(), 5);
        // A value the engine never received is no point at all, not a line from 0.
        QCOMPARE(series(1)->count(), 0);
        QVERIFY(std::isnan(view->history().at(4).current));

        conn->handle_received(report_frame(1, { { param_current, i32_le(-3000) } }));
        tick(2);
        QCOMPARE(series(0)->count(), 7);
        const QVector<QPointF> current = series(1)->pointsVector();
        QCOMPARE(current.size(), 2);
        QCOMPARE(current.first().y(), -3.0);
        QCOMPARE(qint64(current.first().x()), view->history().at(5).t);
    }

    // The chart draws its texts in fonts of its own; they follow the font the view is given later, as the
    // style page gives one to every widget.
    void fontChange_reachesTheChartTexts()
    {
        view = std::make_unique<ClockedChart>();
        QFont changed = view->font();
        changed.setPixelSize(31);
        changed.setItalic(true);
        view->setFont(changed);
        QCOMPARE(chart()->legend()->font(), changed);
        QCOMPARE(chart()->titleFont(), changed);
        for (QAbstractAxis *axis : chart()->axes()) {
            QCOMPARE(axis->labelsFont(), changed);
            QCOMPARE(axis->titleFont(), changed);
        }
    }

    // With a large font the time axis shows fewer labels rather than ten cut ones.
    void timeLabels_fitTheirWidth_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("width");
        QTest::newRow("station font, half screen") << 24 << 900;
        QTest::newRow("station font, narrow") << 24 << 600;
        QTest::newRow("small font, wide") << 10 << 1800;
    }
    void timeLabels_fitTheirWidth()
    {
        QFETCH(int, pixels);
        QFETCH(int, width);
        view = std::make_unique<ClockedChart>();
        QFont font = view->font();
        font.setPixelSize(pixels);
        font.setBold(true);
        view->setFont(font);
        view->resize(width, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QFontMetrics metrics(time_axis()->labelsFont());
        const int label = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
        QTRY_VERIFY(chart()->plotArea().width() > 0);
        const int ticks = time_axis()->tickCount();
        // Two, the ends of the minute, whatever the width.
        QVERIFY2(ticks == 2 || ticks * label <= chart()->plotArea().width(),
            qPrintable(QStringLiteral("%1 labels of %2 px in %3 px").arg(ticks).arg(label).arg(chart()->plotArea().width())));
        QVERIFY(ticks >= 2 && ticks <= 10);
        // Room for more than ten still shows ten.
        if (chart()->plotArea().width() > 12 * (label + 2 * metrics.averageCharWidth()))
            QCOMPARE(ticks, 10);
    }

    // At the sizes the chart pane gets on the channel page, with the station's font, no text of the chart is cut
    // to "..." (the chart's own sign of a text that does not fit), and the time axis shows its labels.
    void texts_showWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("time_title");
        QTest::newRow("full HD page") << QSize(900, 290) << true;
        QTest::newRow("narrow pane") << QSize(560, 290) << true;
        QTest::newRow("tall pane") << QSize(900, 600) << true;
        QTest::newRow("lowest pane") << QSize(900, 10) << false;
    }
    void texts_showWhole()
    {
        QFETCH(QSize, size);
        QFETCH(bool, time_title);
        // A module's limits as the simulator reports them.
        bind_channel({ { param_max_voltage, i32_le(40000) }, { param_max_current, i32_le(20000) },
            { param_max_discharge_current, i32_le(20000) } });
        tick(1);
        use_station_font();
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(chart()->plotArea().width() > 0);
        QCoreApplication::processEvents();

        const QStringList texts = shown_texts();
        for (const QString &text : texts)
            QVERIFY2(!text.contains(QLatin1String("...")), qPrintable(texts.join(QLatin1String(" | "))));
        const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(texts.filter(time).size() >= 2, qPrintable(texts.join(QLatin1String(" | "))));
        QVERIFY(texts.contains(QStringLiteral("Напряжение")));
        // The value axes' one-letter titles fit even the lowest pane; the time axis's title where its labels keep
        // their line.
        QVERIFY(texts.contains(QStringLiteral("U")));
        QVERIFY(texts.contains(QStringLiteral("I")));
        QCOMPARE(texts.contains(QStringLiteral("Time")), time_title);
    }

    // The line beside the buttons is cut with an ellipsis where the pane is narrow, the whole text in its tooltip.
    void readout_elidedToItsWidth()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        view = std::make_unique<ClockedChart>();
        view->set_run_log_path(dir.filePath(QStringLiteral("runs.log")));
        use_station_font();
        view->resize(700, 290);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->show_whole_run(true);
        const QString full = view->run_caption();
        QCOMPARE(view->readout_text(), full);
        auto *readout = view->findChild<QLabel *>(QStringLiteral("readout"));
        QVERIFY(readout);
        QTRY_VERIFY(readout->text().endsWith(QChar(0x2026)));
        QVERIFY(QFontMetrics(readout->font()).horizontalAdvance(readout->text()) <= readout->contentsRect().width());
        QCOMPARE(readout->toolTip(), full);

        view->resize(1800, 290);
        QTRY_COMPARE(readout->text(), full);
        QVERIFY(readout->toolTip().isEmpty());
    }

    void axes_data()
    {
        QTest::addColumn<report_list>("reports");
        QTest::addColumn<QPointF>("voltage_range");
        QTest::addColumn<QPointF>("current_range");

        const QPointF untouched(-7, -3);
        QTest::newRow("charge and discharge limits")
            << report_list { { { param_max_current, i32_le(30000) }, { param_max_discharge_current, i32_le(20000) } } }
            << untouched << QPointF(-20, 30);
        QTest::newRow("charge limit alone")
            << report_list { { { param_max_current, i32_le(30000) } } } << untouched << QPointF(0, 30);
        QTest::newRow("charge limit keeps the known discharge limit") << report_list {
            { { param_max_discharge_current, i32_le(20000) } }, { { param_max_current, i32_le(25000) } }
        } << untouched << QPointF(-20, 25);
        QTest::newRow("voltage limit") << report_list { { { param_max_voltage, i32_le(60000) } } } << QPointF(0, 60)
                                       << untouched;
    }
    void axes()
    {
        QFETCH(report_list, reports);
        QFETCH(QPointF, voltage_range);
        QFETCH(QPointF, current_range);

        bind_channel();
        // Known ranges before the reports, so an axis the reports must not touch shows it.
        value_axis(0)->setRange(-7, -3);
        value_axis(1)->setRange(-7, -3);
        for (const auto &values : reports)
            conn->handle_received(report_frame(1, values));
        QCOMPARE(QPointF(value_axis(0)->min(), value_axis(0)->max()), voltage_range);
        QCOMPARE(QPointF(value_axis(1)->min(), value_axis(1)->max()), current_range);
    }

    void binding_appliesKnownLimits()
    {
        bind_channel({ { param_max_voltage, i32_le(30000) }, { param_max_current, i32_le(10000) },
            { param_max_discharge_current, i32_le(5000) } });
        QCOMPARE(QPointF(value_axis(0)->min(), value_axis(0)->max()), QPointF(0, 30));
        QCOMPARE(QPointF(value_axis(1)->min(), value_axis(1)->max()), QPointF(-5, 10));
    }

    void otherChannelLimits_areIgnored()
    {
        bind_channel();
        value_axis(1)->setRange(-1, 1);
        conn->handle_received(session_reply_frame(2));
        conn->handle_received(report_frame(2, { { param_max_current, i32_le(30000) } }));
        QCOMPARE(QPointF(value_axis(1)->min(), value_axis(1)->max()), QPointF(-1, 1));
    }

    void rebinding_startsEmpty_unbindingStopsSampling()
    {
        bind_channel({ { param_voltage, i32_le(12500) } });
        QVERIFY(sampling_timer()->isActive());
        QCOMPARE(sampling_timer()->interval(), 100);
        tick(20);

        view->bind(conn.get(), 2);
        QVERIFY(sampling_timer()->isActive());
        QCOMPARE(view->history().size(), std::size_t(0));
        QCOMPARE(series(0)->count(), 0);
        QCOMPARE(series(1)->count(), 0);

        tick(3);
        QCOMPARE(view->history().size(), std::size_t(3));
        sampling_timer()->start();
        view->bind(nullptr, 0);
        QVERIFY(!sampling_timer()->isActive());
        QCOMPARE(series(0)->count(), 0);
    }

    void sourceDestroyed_stopsSampling()
    {
        bind_channel();
        QVERIFY(sampling_timer()->isActive());
        conn.reset();
        QVERIFY(!sampling_timer()->isActive());
        QCOMPARE(view->history().size(), std::size_t(0));
    }

    void realClock_samplesTenTimesASecond()
    {
        conn = std::make_unique<TavoConnectivity>();
        conn->add_channel(1, 1);
        auto *plain = new TavoLogerChartUI;
        std::unique_ptr<TavoLogerChartUI> owner(plain);
        plain->bind(conn.get(), 1);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QTRY_VERIFY(plain->history().size() >= 3);
        const TavoChartHistory &history = plain->history();
        QVERIFY(history.at(0).t >= before);
        QVERIFY(history.at(1).t - history.at(0).t >= 50);
    }
};

int run_logger_chart_tests(int argc, char **argv)
{
    TestLoggerChart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loggerchart.moc"
