// Measures the load of a full station: simulated modules of charging channels on loopback (by default four links
// of sixteen), one engine each polling every channel once a second, the run recorder writing every link, the
// overview board with its indicator and the control panel of one channel (with --show both each in a window of
// its own; otherwise pages of one window, as in the main window, the other page hidden). After a warm-up (every
// session open, every channel running) it reports, for each measuring window: the CPU share of the station (the
// whole process less the simulators' threads), of the GUI thread, of the link threads together and of the run
// recorder; the channel notifications the GUI thread received, the paint events it handled (one per widget
// painted), and the longest and 99th-percentile gap between ticks of a 10 ms timer on the GUI thread.
// Run: build/bench/bench_gui_load [--links 4] [--channels 16] [--seconds 20] [--rounds 3] [--send-interval 20]
// [--show both] (offscreen unless QT_QPA_PLATFORM says otherwise), preferably from a Release build on a quiet
// machine. The figures of a full station: --links 15 --channels 17.
#include "eventloop.h"
#include "runlog.h"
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
#include <QMutex>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavo;
using namespace sim_testing;

namespace {


double cpu_seconds(clockid_t clock)
{
    timespec t {};
    if (clock_gettime(clock, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The kernel's CPU clock of one thread of this process, named by its thread id (what pthread_getcpuclockid
// gives for a thread one holds a handle of).
clockid_t thread_clock(long tid)
{
    return clockid_t((~static_cast<unsigned long>(tid) << 3) | 6);
}

// Every thread of the process: its name and the CPU seconds it has used so far.
struct thread_time
{
    std::string name;
    double seconds = 0;
};

std::map<long, thread_time> thread_times()
{
    std::map<long, thread_time> out;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent *entry = readdir(dir)) {
        const long tid = std::atol(entry->d_name);
        if (tid <= 0)
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        out[tid] = { comm.readAll().trimmed().toStdString(), cpu_seconds(thread_clock(tid)) };
    }
    closedir(dir);
    return out;
}

// CPU seconds each kind of thread used between two readings; threads born in between count from zero.
struct thread_split
{
    double gui = 0;
    double links = 0;
    double recorder = 0;
    double simulators = 0;
    double other = 0;
};

thread_split split_between(const std::map<long, thread_time> &before, const std::map<long, thread_time> &after)
{
    thread_split s;
    const long gui_tid = long(getpid());
    for (const auto &[tid, t] : after) {
        const auto old = before.find(tid);
        const double used = t.seconds - (old != before.end() ? old->second.seconds : 0.0);
        if (tid == gui_tid)
            s.gui += used;
        else if (t.name == "link")
            s.links += used;
        else if (t.name == "runlog")
            s.recorder += used;
        else if (t.name == "tavo-sim")
            s.simulators += used;
        else
            s.other += used;
    }
    return s;
}

long resident_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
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
    QMutex count_mutex;
    // Per link, per channel byte: what each link thread heard, counted without a lock shared by the links (the
    // probe's own cost is counted as theirs).
    std::vector<std::unique_ptr<std::atomic<long>[]>> heard;
    long paints = 0;
    std::vector<qint64> gaps_ns;

    explicit Probe(const QList<TavoConnectivity *> &connections)
    {
        // Counted on the link threads: a queued call per change would add to the very load measured.
        for (TavoConnectivity *c : connections) {
            heard.emplace_back(new std::atomic<long>[256]);
            std::atomic<long> *counts = heard.back().get();
            for (int ch = 0; ch < 256; ++ch)
                counts[ch].store(0);
            connect(
                c, &TavoConnectivity::sig_channel_change, this,
                [counts](uint channel, const params_list_t &) {
                    counts[channel & 0xFF].fetch_add(1, std::memory_order_relaxed);
                },
                Qt::DirectConnection);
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
        QMutexLocker locker(&count_mutex);
        for (const auto &counts : heard) {
            for (int ch = 0; ch < 256; ++ch)
                counts[ch].store(0, std::memory_order_relaxed);
        }
        paints = 0;
        gaps_ns.clear();
        since_tick.start();
        if (tick_ms > 0)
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

public:
    // The responsiveness probe's period; 0 leaves it off, since its own wake-ups load the thread it watches.
    int tick_ms = 10;

private:
    QTimer ticker;
    QElapsedTimer since_tick;
};

struct window_figures
{
    double seconds = 0;
    // % of one core
    double station_share = 0; // the process less the simulators
    double gui_share = 0;
    double links_share = 0;
    double recorder_share = 0;
    double simulators_share = 0;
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
    const std::map<long, thread_time> threads_before = thread_times();
    const double process_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    run_for(seconds * 1000);
    const double process = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_before;
    const thread_split used = split_between(threads_before, thread_times());
    const double elapsed = wall.nsecsElapsed() / 1e9;
    probe.pause();
    QMutexLocker counts(&probe.count_mutex);

    window_figures f;
    f.seconds = elapsed;
    f.station_share = 100 * (process - used.simulators) / elapsed;
    f.gui_share = 100 * used.gui / elapsed;
    f.links_share = 100 * used.links / elapsed;
    f.recorder_share = 100 * used.recorder / elapsed;
    f.simulators_share = 100 * used.simulators / elapsed;
    long notifications = 0;
    f.fewest_reports = -1;
    for (const auto &counts : probe.heard) {
        for (int ch = 0; ch < 256; ++ch) {
            const long n = counts[ch].load(std::memory_order_relaxed);
            if (n == 0)
                continue;
            notifications += n;
            ++f.channels_heard;
            f.fewest_reports = f.fewest_reports < 0 ? n : std::min(f.fewest_reports, n);
        }
    }
    f.fewest_reports = std::max(f.fewest_reports, 0L);
    f.notifications_per_s = notifications / elapsed;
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
    std::printf("  %-32s min %7.2f   median %7.2f   max %7.2f\n", name, *std::min_element(values.begin(), values.end()),
        median_of(values), *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the station's entry does: threads other than the GUI thread run Qt's own event loop.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false\ndefault.debug=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Station load with many channels reporting once a second"));
    parser.addHelpOption();
    const QCommandLineOption links_option(
        QStringLiteral("links"), QStringLiteral("Simulated modules, one link each."), QStringLiteral("n"), "4");
    const QCommandLineOption channels_option(
        QStringLiteral("channels"), QStringLiteral("Channels per link."), QStringLiteral("n"), "16");
    const QCommandLineOption tick_option(QStringLiteral("tick"),
        QStringLiteral("Period of the GUI thread's responsiveness probe; 0: none."), QStringLiteral("ms"), "10");
    const QCommandLineOption runlog_option(
        QStringLiteral("no-runlog"), QStringLiteral("Without the run recorder."));
    const QCommandLineOption seconds_option(
        QStringLiteral("seconds"), QStringLiteral("Length of one measuring window."), QStringLiteral("s"), "20");
    const QCommandLineOption rounds_option(
        QStringLiteral("rounds"), QStringLiteral("Measuring windows, one after another."), QStringLiteral("n"), "3");
    // The standard pace (100 ms) lets only ten frames a second out of a link: too few for sixteen channels.
    const QCommandLineOption interval_option(QStringLiteral("send-interval"),
        QStringLiteral("Pace of each engine's send queue."), QStringLiteral("ms"), "20");
    // To tell the two windows' shares apart: a hidden window still hears every change but paints nothing.
    const QCommandLineOption show_option(QStringLiteral("show"),
        QStringLiteral("Windows shown: overview, panel, both or none."), QStringLiteral("which"), "both");
    parser.addOptions(
        { links_option, channels_option, seconds_option, rounds_option, interval_option, show_option, runlog_option, tick_option });
    parser.process(app);
    const int module_count = std::clamp(parser.value(links_option).toInt(), 1, 64);
    const int channels_per_module = std::clamp(parser.value(channels_option).toInt(), 1, 255);
    const int channel_total = module_count * channels_per_module;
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

    // Chargers on every link, the simulator's four standard batteries in turn.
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

    // Made first, so that it goes last: with one page shown it holds both pages.
    QWidget station_window;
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

    // One page shown: both pages sit in one window, as in the main window, so the other page is hidden there
    // (and its views know they are out of sight). Both: each in a window of its own.
    if (shown != QLatin1String("both")) {
        auto *station_box = new QVBoxLayout(&station_window);
        auto *pages = new QStackedWidget(&station_window);
        station_box->addWidget(pages);
        pages->addWidget(&overview_window);
        pages->addWidget(&panel_window);
        pages->setCurrentWidget(shown == QLatin1String("panel") ? &panel_window : &overview_window);
        station_window.resize(1920, 1080);
        if (shown != QLatin1String("none"))
            station_window.show();
    } else {
        for (QWidget *w : { &overview_window, &panel_window }) {
            w->resize(1920, 1080);
            w->show();
        }
    }

    QList<TavoConnectivity *> all;
    for (const auto &c : connections)
        all.append(c.get());
    Probe probe(all);
    probe.tick_ms = std::max(0, parser.value(tick_option).toInt());

    // The recorder writes where the station would, in a folder of its own that goes at the end.
    QTemporaryDir runlog_dir;
    runlog::RunLog recorder;
    if (!parser.isSet(runlog_option)) {
        recorder.start(runlog_dir.filePath(QStringLiteral("runs.db3")));
        recorder.watch(all);
    }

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
    std::printf("%d links of %d channels (%d); warm-up: %.1f s until every channel ran, then 5 s more; send interval "
                "%d ms, poll period %d ms; shown: %s; run recorder %s\n",
        module_count, channels_per_module, channel_total, warm_up.elapsed() / 1000.0 - 5, send_interval,
        bound->poll_period(), qPrintable(shown), recorder.is_started() ? "on" : "off");
    std::printf("indicator: %s, %d running, %d in error\n", qPrintable(indicator->property("error-state").toString()),
        board->accum()->running_count(), board->accum()->error_count());

    std::printf("\n(%% of one core) station: the process less its simulator threads\n");
    std::printf("round   wall s   station   GUI   links   recorder   sims   notif/s   channels   fewest/ch   paints/s   "
                "max gap ms   p99 gap ms\n");
    std::vector<window_figures> rounds;
    for (int r = 1; r <= round_count; ++r) {
        const window_figures f = measure(probe, seconds);
        rounds.push_back(f);
        std::printf("%5d   %6.1f   %7.2f %5.2f   %5.2f   %8.2f   %4.1f   %7.1f   %8d   %9ld   %8.1f   %10.1f   "
                    "%10.1f\n",
            r, f.seconds, f.station_share, f.gui_share, f.links_share, f.recorder_share, f.simulators_share,
            f.notifications_per_s, f.channels_heard, f.fewest_reports, f.paints_per_s, f.max_gap_ms, f.p99_gap_ms);
        std::fflush(stdout);
    }
    std::printf("\nover %d rounds of %d s:\n", round_count, seconds);
    print_summary("station, % of one core", rounds, &window_figures::station_share);
    print_summary("GUI thread, % of one core", rounds, &window_figures::gui_share);
    print_summary("link threads, % of one core", rounds, &window_figures::links_share);
    print_summary("run recorder, % of one core", rounds, &window_figures::recorder_share);
    std::vector<window_figures> per_channel = rounds;
    for (window_figures &f : per_channel)
        f.station_share /= channel_total;
    print_summary("station per channel, % of core", per_channel, &window_figures::station_share);
    print_summary("notifications per second", rounds, &window_figures::notifications_per_s);
    print_summary("max tick gap, ms", rounds, &window_figures::max_gap_ms);
    print_summary("p99 tick gap, ms", rounds, &window_figures::p99_gap_ms);
    std::printf("  resident memory, MB (simulators included): %.1f\n", resident_kb() / 1024.0);

    for (TavoBaseWidget *part : panel_parts)
        part->bind(nullptr, 0);
    recorder.stop();
    TavoConnectivity::stop_all();
    return 0;
}
