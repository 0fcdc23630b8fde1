// Measures one tick of the live chart (take a sample, show the visible minute, repaint) after one minute and
// after eight hours of samples at ten a second, and, for contrast, one append to a line that holds eight hours
// of points. Prints the median tick in each case (and the sampling slot's share) and the ratio of the two
// chart figures.
// A small measuring program with its own event loop; run build/bench/bench_chart by hand (offscreen unless
// QT_QPA_PLATFORM says otherwise), preferably from a Release build.
#include "tavoconnectivity.h"
#include "tavologerchartui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

QT_CHARTS_USE_NAMESPACE

namespace {

constexpr int samples_per_second = 1000 / TavoLogerChartUI::sample_interval_ms;
constexpr int warm_up_ticks = 30;
constexpr int measured_ticks = 300;

// The chart on a simulated clock, its history filled as if it had been bound for a while.
class SimulatedChart : public TavoLogerChartUI
{
public:
    qint64 clock = 1700000000000;

    void prefill(int count)
    {
        for (int k = 0; k < count; ++k) {
            const qint64 t = clock - qint64(count - k) * sample_interval_ms;
            samples.append(t, 26.0 + 2.0 * std::sin(k / 500.0), 10.0 * std::cos(k / 300.0));
        }
    }

protected:
    qint64 now_ms() const override { return clock; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct tick_cost
{
    double slot_ms; // the sampling slot alone
    double tick_ms; // the slot and the repaint it asks for
};

// Median costs of one tick.
tick_cost chart_tick(tavo::TavoConnectivity &conn, int history_samples)
{
    SimulatedChart chart;
    chart.resize(813, 488);
    chart.show();
    chart.bind(&conn, 1);
    chart.findChild<QTimer *>()->stop();
    chart.prefill(history_samples);
    auto *view = chart.findChild<QChartView *>();

    std::vector<double> slot_times;
    std::vector<double> tick_times;
    QElapsedTimer clock;
    for (int i = 0; i < warm_up_ticks + measured_ticks; ++i) {
        chart.clock += TavoLogerChartUI::sample_interval_ms;
        clock.start();
        QMetaObject::invokeMethod(&chart, "updateChart");
        const double slot_ms = clock.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        const double tick_ms = clock.nsecsElapsed() / 1e6;
        if (i >= warm_up_ticks) {
            slot_times.push_back(slot_ms);
            tick_times.push_back(tick_ms);
        }
    }
    return { median(slot_times), median(tick_times) };
}

// Median ms of appending one point to a line that already holds `points` points, repaint included.
double append_ms(int points, int appends)
{
    QChart *chart = new QChart;
    auto *series = new QLineSeries;
    QVector<QPointF> initial(points);
    for (int k = 0; k < points; ++k)
        initial[k] = QPointF(k, std::sin(k / 500.0));
    series->replace(initial);
    chart->addSeries(series);
    chart->createDefaultAxes();
    QChartView view(chart);
    view.resize(813, 488);
    view.show();
    QCoreApplication::processEvents();

    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < appends; ++i) {
        clock.start();
        series->append(points + i, 0.0);
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    tavo::TavoConnectivity conn;
    conn.add_channel(1, 1);

    const int minute = 60 * samples_per_second;
    const int eight_hours = 8 * 3600 * samples_per_second;
    const tick_cost after_minute = chart_tick(conn, minute);
    const tick_cost after_hours = chart_tick(conn, eight_hours);
    std::printf("live chart, one tick (sample + visible minute + repaint), median of %d:\n", measured_ticks);
    std::printf("  after 1 minute  (%7d samples): %8.3f ms (slot alone %.3f ms)\n", minute, after_minute.tick_ms,
        after_minute.slot_ms);
    std::printf("  after 8 hours   (%7d samples): %8.3f ms (slot alone %.3f ms)\n", eight_hours, after_hours.tick_ms,
        after_hours.slot_ms);
    const double ratio = after_hours.tick_ms / after_minute.tick_ms;
    std::printf("  ratio 8 h / 1 min: %.2f (%s 2)\n", ratio, ratio <= 2.0 ? "within" : "ABOVE");

    const double naive = append_ms(eight_hours, 5);
    std::printf("for contrast, one append to a line of %d points, repaint included: %.1f ms\n", eight_hours, naive);
    return 0;
}
