// The run log: the recorder's cost with 254 channels reporting once a second, the database's growth per
// channel-hour, and the chart's whole-run view on an eight-hour run (opening it, a live redraw, a zoom step),
// against a one-minute run for comparison. QT_QPA_PLATFORM=offscreen.
#include "moduleframes.h"
#include "param_code.h"
#include "runchartview.h"
#include "runlog.h"
#include "runlogfile.h"
#include "runrecorder.h"
#include "tavoconnectivity.h"
#include "tavologerchartui.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtCharts/QChartView>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>

using namespace engine_testing;

namespace {

QByteArray le(qint64 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

// A running channel's report as the engine polls it: state, work time, voltage, current, capacity, stage, cycle,
// mode.
QByteArray running_report(quint8 channel, int second)
{
    return report_frame(channel,
        { { tavo::param_state, le(tavo::state_running, 2) }, { tavo::param_work_time, le(second, 4) },
            { tavo::param_voltage, le(24000 + (second * 7 + channel) % 4000, 4) },
            { tavo::param_current, le(10000 + channel, 4) }, { tavo::param_capacity, le(second * 3, 4) },
            { tavo::param_stage_number, le(1 + second / 3600, 1) }, { tavo::param_cycle_number, le(1, 1) },
            { tavo::param_mode, le(3, 1) } });
}

double thread_cpu_seconds()
{
    rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double recorder_cpu(runlog::RunLog &log)
{
    double cpu = 0;
    runlog::RunRecorder *r = log.recorder_object();
    QMetaObject::invokeMethod(r, [&cpu] { cpu = thread_cpu_seconds(); }, Qt::BlockingQueuedConnection);
    return cpu;
}

// 254 channels, each reporting once per simulated second; one commit per second, as the recorder's timer does.
// The recorder thread's CPU time per simulated second is the share of a core it needs.
void BM_Recorder254ChannelsPerSecond(benchmark::State &state)
{
    tavo::register_param_types();
    QTemporaryDir dir;
    tavo::TavoConnectivity conn;
    conn.set_name(QStringLiteral("bench"));
    for (int ch = 1; ch <= 254; ++ch) {
        conn.add_channel(quint16(ch), 1);
        conn.handle_received(session_reply_frame(quint8(ch)));
    }
    runlog::RunLog log;
    // The timer stays out of the way: each simulated second ends with one flush.
    log.start(dir.filePath(QStringLiteral("runlog.db3")), 0, 3600 * 1000);
    log.watch({ &conn });
    log.flush();
    int second = 0;
    qint64 commits = 0;
    const double before = recorder_cpu(log);
    for (auto _ : state) {
        for (int ch = 1; ch <= 254; ++ch)
            conn.handle_received(running_report(quint8(ch), second));
        // The flush comes after the second's reports in the recorder's queue, so it waits for all of them.
        log.flush();
        ++second;
        ++commits;
    }
    const double cpu = recorder_cpu(log) - before;
    state.counters["recorder_cpu_percent_of_core"] = benchmark::Counter(100.0 * cpu / second);
    state.counters["commits_per_second"] = benchmark::Counter(double(commits) / second);
    log.stop();
}
BENCHMARK(BM_Recorder254ChannelsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(120)->UseRealTime();

// Samples are written as the recorder writes them; bytes of file per channel-hour after a checkpoint.
void BM_BytesPerChannelHour(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("runlog.db3"));
        QString error;
        {
            QSqlDatabase db = runlog::open_log(path, QStringLiteral("size"), &error);
            QSqlQuery q(db);
            const int channels = 10;
            db.transaction();
            for (int ch = 0; ch < channels; ++ch)
                q.exec(QStringLiteral("INSERT INTO runs (connection, channel, started) VALUES ('Соединение - 1', %1, "
                                      "1700000000000)")
                           .arg(ch + 1));
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO samples (run, t, voltage, current, capacity, temperature, stage, "
                                       "cycle, mode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (int s = 0; s < 3600; ++s) {
                for (int ch = 1; ch <= channels; ++ch) {
                    ins.addBindValue(ch);
                    ins.addBindValue(qint64(s) * 1000 + (s * 37 + ch) % 40);
                    ins.addBindValue(24000 + (s * 7 + ch) % 4000);
                    ins.addBindValue(10000 + ch);
                    ins.addBindValue(s * 3);
                    ins.addBindValue(250 + s % 30);
                    ins.addBindValue(1);
                    ins.addBindValue(1);
                    ins.addBindValue(3);
                    ins.exec();
                }
            }
            db.commit();
            q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db = QSqlDatabase();
            runlog::close_log(QStringLiteral("size"));
            state.counters["bytes_per_channel_hour"] = benchmark::Counter(double(QFileInfo(path).size()) / channels);
        }
    }
}
BENCHMARK(BM_BytesPerChannelHour)->Unit(benchmark::kMillisecond)->Iterations(1);

// A log with one run of `seconds` at one sample a second.
struct RunFile
{
    QTemporaryDir dir;
    QString path;
    qint64 start = 1700000000000;

    explicit RunFile(int seconds)
    {
        path = dir.filePath(QStringLiteral("runlog.db3"));
        QString error;
        QSqlDatabase db = runlog::open_log(path, QStringLiteral("prepare"), &error);
        QSqlQuery q(db);
        q.exec(QStringLiteral("INSERT INTO runs (id, connection, channel, method_name, started, ended, state) VALUES "
                              "(1, 'bench', 1, 'Заряд', %1, %2, 1)")
                   .arg(start)
                   .arg(start + seconds * 1000LL));
        db.transaction();
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO samples (run, t, voltage, current, capacity) VALUES (1, ?, ?, ?, ?)"));
        for (int s = 0; s <= seconds; ++s) {
            ins.addBindValue(qint64(s) * 1000);
            ins.addBindValue(qint64(24000 + 4000.0 * std::sin(s / 900.0)));
            ins.addBindValue(10000 - s % 7);
            ins.addBindValue(s * 3);
            ins.exec();
        }
        db.commit();
        db = QSqlDatabase();
        runlog::close_log(QStringLiteral("prepare"));
    }
};

struct ChartOnRun
{
    RunFile file;
    tavo::TavoConnectivity conn;
    TavoLogerChartUI view;

    explicit ChartOnRun(int seconds)
        : file(seconds)
    {
        conn.set_name(QStringLiteral("bench"));
        conn.add_channel(1, 1);
        view.set_run_log_path(file.path);
        view.resize(1000, 600);
        view.show();
        QCoreApplication::processEvents();
        view.bind(&conn, 1);
    }
};

// From the chosen run to its curve on the plot: reading it whole, decimating, handing the lines their points.
void BM_OpenRunInChart(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    ChartOnRun c(seconds);
    for (auto _ : state) {
        c.view.show_run(1);
        c.view.repaint();
        state.PauseTiming();
        c.view.show_whole_run(false);
        state.ResumeTiming();
    }
    state.counters["samples"] = benchmark::Counter(seconds + 1);
}
BENCHMARK(BM_OpenRunInChart)->Arg(60)->Arg(3600)->Arg(8 * 3600)->Unit(benchmark::kMillisecond);

// The whole-run view's once-a-second step while a run goes on: read what is new, decimate, redraw.
void BM_LiveRedraw(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    ChartOnRun c(seconds);
    c.view.show_run(1);
    for (auto _ : state) {
        c.view.refresh_run();
        c.view.repaint();
    }
    state.counters["samples"] = benchmark::Counter(seconds + 1);
}
BENCHMARK(BM_LiveRedraw)->Arg(60)->Arg(600)->Arg(3600)->Arg(8 * 3600)->Unit(benchmark::kMillisecond);

// One wheel step in or out on the eight-hour run, redrawn.
void BM_ZoomStep(benchmark::State &state)
{
    ChartOnRun c(8 * 3600);
    c.view.show_run(1);
    auto *cv = c.view.findChild<RunChartView *>(QStringLiteral("chart_view"));
    const qreal at = qreal(c.file.start + 4 * 3600 * 1000LL);
    int step = 0;
    for (auto _ : state) {
        emit cv->zoom_requested(step++ % 8 < 4 ? 0.8 : 1.25, at);
        c.view.repaint();
    }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);

// One drag step of a pan on the zoomed eight-hour run, redrawn.
void BM_PanStep(benchmark::State &state)
{
    ChartOnRun c(8 * 3600);
    c.view.show_run(1);
    auto *cv = c.view.findChild<RunChartView *>(QStringLiteral("chart_view"));
    emit cv->zoom_requested(0.25, qreal(c.file.start + 4 * 3600 * 1000LL));
    int step = 0;
    for (auto _ : state) {
        emit cv->pan_requested(step++ % 20 < 10 ? 60000.0 : -60000.0);
        c.view.repaint();
    }
}
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
