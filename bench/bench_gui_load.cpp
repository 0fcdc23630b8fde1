// Measures the GUI thread's load with a full station: four simulated modules of sixteen charging channels on
// loopback, one engine each polling every channel once a second, the overview board with its indicator and the
// control panel of one channel, all shown. After a warm-up (every session open, every channel running) it
// reports, for each measuring window: the GUI thread's CPU share, the whole process's CPU share (simulators and
// engine workers included), the channel notifications the GUI thread received, the paint events it handled (one
// per widget painted), and the longest and 99th-percentile gap between ticks of a 10 ms timer on the GUI thread.
// Run: build/bench/bench_gui_load [--seconds 20] [--rounds 3] [--send-interval 50] [--show both] (offscreen
// unless QT_QPA_PLATFORM says otherwise), preferably from a Release build on a quiet machine.
#include "eventloop.h"
#include "simfixture.h"
#include "tavocellview.h"
#include "tavoconnectivity.h"
#include "tavologerchartui.h"
#include "tavomaindisplay.h"
#include "tavomethodbase.h"
#include "tavomodule.h"
#include "tavoreadyaccum.h"
#include "tavoreadyslavewidget.h"
#include "tavoreadywidget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace tavo;
using namespace sim_testing;

namespace {

constexpr int module_count = 4;
constexpr int channels_per_module = 16;
constexpr int tick_ms = 10;

double cpu_seconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts what the GUI thread hears and paints, and how regularly its event loop turns.
class Probe : public QObject
{
public:
    std::map<std::pair<const TavoConnectivity *, uint>, long> reports;
    long notifications = 0;
    long paints = 0;
    std::vector<qint64> gaps_ns;

    explicit Probe(const QList<TavoConnectivity *> &connections)
    {
        for (TavoConnectivity *c : connections) {
            connect(c, &TavoConnectivity::sig_channel_change, this, [this, c](uint channel, const params_list_t &) {
                ++notifications;
                ++reports[{ c, channel }];
            });
        }
        qApp->installEventFilter(this);
        ticker.setTimerType(Qt::PreciseTimer);
        connect(&ticker, &QTimer::timeout, this, [this] {
            gaps_ns.push_back(since_tick.nsecsElapsed());
            since_tick.start();
        });
    }

    void restart()
    {
        reports.clear();
        notifications = 0;
        paints = 0;
        gaps_ns.clear();
        since_tick.start();
        ticker.start(tick_ms);
    }

    void pause() { ticker.stop(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer ticker;
    QElapsedTimer since_tick;
};

struct window_figures
{
    double seconds = 0;
    double gui_share = 0; // % of one core
    double process_share = 0; // % of one core
    double notifications_per_s = 0;
    int channels_heard = 0;
    long fewest_reports = 0;
    double paints_per_s = 0;
    double max_gap_ms = 0;
    double p99_gap_ms = 0;
};

window_figures measure(Probe &probe, int seconds)
{
    probe.restart();
    QElapsedTimer wall;
    wall.start();
    const double gui_before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const double process_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    run_for(seconds * 1000);
    const double gui = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - gui_before;
    const double process = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_before;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    probe.pause();

    window_figures f;
    f.seconds = elapsed;
    f.gui_share = 100 * gui / elapsed;
    f.process_share = 100 * process / elapsed;
    f.notifications_per_s = probe.notifications / elapsed;
    f.channels_heard = int(probe.reports.size());
    f.fewest_reports = probe.reports.empty() ? 0 : probe.reports.begin()->second;
    for (const auto &r : probe.reports)
        f.fewest_reports = std::min(f.fewest_reports, r.second);
    f.paints_per_s = probe.paints / elapsed;
    std::vector<qint64> gaps = probe.gaps_ns;
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        f.max_gap_ms = gaps.back() / 1e6;
        f.p99_gap_ms = gaps.at(gaps.size() * 99 / 100) / 1e6;
    }
    return f;
}

double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

void print_summary(const char *name, const std::vector<window_figures> &rounds, double window_figures::*field)
{
    std::vector<double> values;
    for (const window_figures &f : rounds)
        values.push_back(f.*field);
    std::printf("  %-26s min %7.2f   median %7.2f   max %7.2f\n", name, *std::min_element(values.begin(), values.end()),
        median_of(values), *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false\ndefault.debug=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("GUI thread load with 64 channels reporting once a second"));
    parser.addHelpOption();
    const QCommandLineOption seconds_option(
        QStringLiteral("seconds"), QStringLiteral("Length of one measuring window."), QStringLiteral("s"), "20");
    const QCommandLineOption rounds_option(
        QStringLiteral("rounds"), QStringLiteral("Measuring windows, one after another."), QStringLiteral("n"), "3");
    // The standard pace (100 ms) lets only ten frames a second out of a link: too few for sixteen channels.
    const QCommandLineOption interval_option(QStringLiteral("send-interval"),
        QStringLiteral("Pace of each engine's send queue."), QStringLiteral("ms"), "50");
    // To tell the two windows' shares apart: a hidden window still hears every change but paints nothing.
    const QCommandLineOption show_option(QStringLiteral("show"),
        QStringLiteral("Windows shown: overview, panel, both or none."), QStringLiteral("which"), "both");
    parser.addOptions({ seconds_option, rounds_option, interval_option, show_option });
    parser.process(app);
    const int seconds = std::max(1, parser.value(seconds_option).toInt());
    const int round_count = std::max(1, parser.value(rounds_option).toInt());
    const int send_interval = std::max(1, parser.value(interval_option).toInt());
    const QString shown = parser.value(show_option);
    if (!QStringList { "both", "overview", "panel", "none" }.contains(shown)) {
        std::fprintf(stderr, "--show takes overview, panel, both or none\n");
        return 2;
    }

    QFile sheet(QStringLiteral(":/celvane.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    else
        std::fprintf(stderr, "no program stylesheet: views painted unstyled\n");

    // Sixteen chargers each, the simulator's four standard batteries in turn.
    std::vector<std::unique_ptr<SimFixture>> modules;
    for (int k = 0; k < module_count; ++k) {
        sim_config config = sim_setup(chargers(channels_per_module));
        config.seed = std::uint32_t(k + 1);
        modules.push_back(std::make_unique<SimFixture>(config));
        if (!modules.back()->start()) {
            std::fprintf(stderr, "simulator %d: %s\n", k + 1, qPrintable(modules.back()->error_string()));
            return 1;
        }
    }
    std::vector<std::unique_ptr<TavoConnectivity>> connections;
    for (int k = 0; k < module_count; ++k) {
        auto conn = make_engine(*modules.at(std::size_t(k)), TavoModule::default_poll_period);
        conn->set_name(QStringLiteral("Симулятор %1").arg(k + 1));
        conn->set_send_interval(send_interval);
        connections.push_back(std::move(conn));
    }
    TavoConnectivity *bound = connections.front().get();
    constexpr quint16 bound_channel = 1;

    // The overview page with the indicator button the main window's tool bar carries.
    QWidget overview_window;
    auto *overview_box = new QVBoxLayout(&overview_window);
    auto *indicator = new QToolButton(&overview_window);
    indicator->setText(QStringLiteral("Готовность"));
    auto *board = new TavoReadyWidget(&overview_window);
    overview_box->addWidget(indicator);
    overview_box->addWidget(board, 1);
    board->accum()->set_indicator(indicator);
    board->update_ready();

    // The channel workspace: compact board, control panel over the chart, progress and cells in tabs.
    QWidget panel_window;
    auto *panel_box = new QHBoxLayout(&panel_window);
    auto *columns = new QSplitter(Qt::Horizontal, &panel_window);
    panel_box->addWidget(columns);
    auto *compact = new TavoReadySlaveWidget;
    auto *centre = new QSplitter(Qt::Vertical);
    auto *display = new TavoMainDisplay;
    auto *chart = new TavoLogerChartUI;
    centre->addWidget(display);
    centre->addWidget(chart);
    auto *tabs = new QTabWidget;
    auto *progress = new TavoMethodBase;
    auto *cells = new TavoCellView;
    tabs->addTab(progress, QStringLiteral("Методика"));
    tabs->addTab(cells, QStringLiteral("Элементы"));
    columns->addWidget(compact);
    columns->addWidget(centre);
    columns->addWidget(tabs);
    columns->setSizes({ 420, 900, 600 });
    compact->update_ready();
    const QList<TavoBaseWidget *> panel_parts = { compact, display, chart, progress, cells };
    for (TavoBaseWidget *part : panel_parts)
        part->bind(bound, bound_channel, true);

    for (QWidget *w : { &overview_window, &panel_window })
        w->resize(1920, 1080);
    if (shown == QLatin1String("both") || shown == QLatin1String("overview"))
        overview_window.show();
    if (shown == QLatin1String("both") || shown == QLatin1String("panel"))
        panel_window.show();

    QList<TavoConnectivity *> all;
    for (const auto &c : connections)
        all.append(c.get());
    Probe probe(all);

    QElapsedTimer warm_up;
    warm_up.start();
    TavoConnectivity::start_all();
    const QList<quint16> channels = modules.front()->channels();
    const auto every_channel = [&](const auto &holds) {
        for (TavoConnectivity *c : all) {
            for (const quint16 ch : channels) {
                if (!holds(c, ch))
                    return false;
            }
        }
        return true;
    };
    const bool sessions = run_until(
        [&] {
            return std::all_of(
                all.begin(), all.end(), [&](TavoConnectivity *c) { return sessions_open(*c, channels); });
        },
        60000);
    if (!sessions) {
        std::fprintf(stderr, "not every session opened within a minute\n");
        return 1;
    }
    for (TavoConnectivity *c : all) {
        for (const quint16 ch : channels) {
            c->set_channel_method(ch, long_charge());
            c->start_channel(ch);
        }
    }
    if (!run_until(
            [&] { return every_channel([](TavoConnectivity *c, quint16 ch) { return c->is_running(ch); }); }, 60000)) {
        std::fprintf(stderr, "not every channel started within a minute\n");
        return 1;
    }
    // The start's own traffic (method reads, first polls of the new state) settles.
    run_for(5000);
    std::printf("warm-up: %.1f s until 64 channels ran, then 5 s more; send interval %d ms, poll period %d ms; "
                "shown: %s\n",
        warm_up.elapsed() / 1000.0 - 5, send_interval, bound->poll_period(), qPrintable(shown));
    std::printf("indicator: %s, %d running, %d in error\n", qPrintable(indicator->property("error-state").toString()),
        board->accum()->running_count(), board->accum()->error_count());

    std::printf("\nround   wall s   GUI %%core   process %%core   notif/s   channels   fewest/ch   paints/s   "
                "max gap ms   p99 gap ms\n");
    std::vector<window_figures> rounds;
    for (int r = 1; r <= round_count; ++r) {
        const window_figures f = measure(probe, seconds);
        rounds.push_back(f);
        std::printf("%5d   %6.1f   %9.2f   %13.2f   %7.1f   %8d   %9ld   %8.1f   %10.1f   %10.1f\n", r, f.seconds,
            f.gui_share, f.process_share, f.notifications_per_s, f.channels_heard, f.fewest_reports, f.paints_per_s,
            f.max_gap_ms, f.p99_gap_ms);
        std::fflush(stdout);
    }
    std::printf("\nover %d rounds of %d s:\n", round_count, seconds);
    print_summary("GUI thread, % of one core", rounds, &window_figures::gui_share);
    print_summary("process, % of one core", rounds, &window_figures::process_share);
    print_summary("notifications per second", rounds, &window_figures::notifications_per_s);
    print_summary("max tick gap, ms", rounds, &window_figures::max_gap_ms);
    print_summary("p99 tick gap, ms", rounds, &window_figures::p99_gap_ms);

    for (TavoBaseWidget *part : panel_parts)
        part->bind(nullptr, 0);
    TavoConnectivity::stop_all();
    return 0;
}
