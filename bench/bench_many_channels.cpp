// Many channels on one link against the simulator: the time until every channel shows its first values, and the
// time between two polls of a channel, for 16, 64 and 255 channels at a send pace of 100 ms and of 20 ms. Poll
// period 1 s, reply timeout 500 ms, no faults.
// Usage: build/bench/bench_many_channels [channel counts, e.g. 16,64]. Talks only to 127.0.0.1.
#include "eventloop.h"
#include "linkwatch.h"
#include "param_code.h"
#include "simfixture.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>

using namespace tavo;
using namespace sim_testing;

namespace {

const std::vector<quint8> poll_set { param_state, param_work_time, param_current, param_voltage, param_capacity,
    param_stage_number, param_cycle_number, param_error, param_temperature, param_mode };

void measure(int channels, int pace)
{
    SimFixture sim(sim_setup(chargers(channels)));
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error_string()));
        return;
    }
    auto conn = make_engine(sim, TavoModule::default_poll_period);
    conn->set_send_interval(pace);
    for (const quint16 ch : sim.channels())
        conn->add_poll_codes(ch, poll_set);
    LinkWatch watch(*conn);
    conn->start();
    QVector<qint64> first(channels + 1, -1);
    int waiting = channels;
    const bool all = run_until(
        [&] {
            for (const quint16 ch : sim.channels()) {
                if (first[ch] < 0 && conn->param_value(ch, param_voltage).isValid()) {
                    first[ch] = watch.now();
                    --waiting;
                }
            }
            return waiting == 0;
        },
        600000);
    if (!all) {
        std::printf("%4d  %4d ms  %d channels without values after 10 min\n", channels, pace, waiting);
        return;
    }
    QVector<qint64> times = first.mid(1);
    std::sort(times.begin(), times.end());
    // Long enough for every channel to be polled a few times.
    const qint64 from = watch.now();
    const qint64 window = std::max<qint64>(10000, qint64(3.5 * std::max(1000, channels * pace)));
    run_until([] { return false; }, int(window));
    const auto period = watch.poll_period(from, watch.now());
    std::printf("%4d  %4d ms  %10.1f s %10.1f s  %10.2f s %10.2f s  %8.2f s\n", channels, pace,
        double(times.at(times.size() / 2)) / 1000, double(times.last()) / 1000, period.first / 1000,
        double(period.second) / 1000, double(conn->poll_round()) / 1000);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.debug=false"));
    QList<int> counts { 16, 64, 255 };
    if (argc > 1) {
        counts.clear();
        for (const QString &n : QString::fromLocal8Bit(argv[1]).split(QLatin1Char(',')))
            counts.append(std::clamp(n.toInt(), 1, 255));
    }
    std::printf("chan  pace     first values          poll period per channel   estimated\n");
    std::printf("                 median      last        mean       longest     round\n");
    for (const int pace : { 100, 20 }) {
        for (const int n : counts)
            measure(n, pace);
    }
    return 0;
}
