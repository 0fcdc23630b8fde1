// Soak of one link with 16 channels against the simulator while replies are lost: 0, 1, 5 and 30 % of them.
// The engine runs with the station's defaults (100 ms send pace, 1 s poll period, 500 ms reply timeout). Prints,
// per loss rate: how often the link was closed and reopened, the longest time a channel went without a report,
// and the share of read requests answered within the reply timeout.
// Usage: build/bench/bench_link_soak [seconds per loss rate, default 120]. Talks only to 127.0.0.1.
#include "eventloop.h"
#include "linkwatch.h"
#include "param_code.h"
#include "simfixture.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

using namespace tavo;
using namespace sim_testing;

namespace {

constexpr int channels = 16;
const std::vector<quint8> poll_set { param_state, param_work_time, param_current, param_voltage, param_capacity,
    param_stage_number, param_cycle_number, param_error, param_temperature, param_mode };

struct soak_result
{
    int reconnects = 0;
    qint64 longest_gap = 0;
    double answered = 0;
    int reads = 0;
    bool opened = false;
};

soak_result soak(double loss, int seconds)
{
    sim_config config = sim_setup(chargers(channels));
    config.link_faults.drop = loss;
    config.link_faults.on_requests = false;
    config.seed = 7;
    SimFixture sim(config);
    soak_result r;
    if (!sim.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error_string()));
        return r;
    }
    auto conn = make_engine(sim, TavoModule::default_poll_period);
    for (const quint16 ch : sim.channels())
        conn->add_poll_codes(ch, poll_set);
    LinkWatch watch(*conn);
    conn->start();
    r.opened = run_until([&] { return sessions_open(*conn, sim.channels()); }, 120000);
    if (!r.opened)
        return r;
    const qint64 from = watch.now();
    const link_counters before = conn->counters();
    const int downs_before = watch.link_downs().size();
    run_until([] { return false; }, seconds * 1000);
    const qint64 to = watch.now();
    const link_counters after = conn->counters();
    // Counted as the link going down, and again as it comes up, whichever the window saw.
    r.reconnects = std::max(watch.link_downs().size() - downs_before, int(after.reconnects - before.reconnects));
    r.longest_gap = watch.longest_gap(sim.channels(), from, to);
    r.reads = watch.reads_since(from);
    const quint64 timed_out = after.replies_timed_out - before.replies_timed_out;
    r.answered = r.reads > 0 ? 1.0 - double(timed_out) / r.reads : 0;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.debug=false"));
    const int seconds = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 120;
    std::printf("%d channels on one link, %d s per loss rate, replies lost at random\n", channels, seconds);
    std::printf("%-8s %-11s %-22s %-16s %s\n", "loss", "reconnects", "longest gap (ms)", "polls answered", "reads");
    for (const double loss : { 0.0, 0.01, 0.05, 0.30 }) {
        const soak_result r = soak(loss, seconds);
        if (!r.opened) {
            std::printf("%-8.0f sessions did not open\n", loss * 100);
            continue;
        }
        std::printf("%5.0f %%  %-11d %-22lld %12.1f %%   %d\n", loss * 100, r.reconnects,
            static_cast<long long>(r.longest_gap), r.answered * 100, r.reads);
        std::fflush(stdout);
    }
    return 0;
}
