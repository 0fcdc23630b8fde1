// Latency seen by the operator: from a start command given in the GUI thread to the running state arriving back in
// the GUI thread, through the engine's worker, loopback TCP and a simulator on its own thread.
#include "eventloop.h"
#include "param_code.h"
#include "simfixture.h"
#include "tavoconnectivity.h"
#include "tavomodule.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace tavo;
using namespace sim_testing;

namespace {

void BM_start_to_running_in_gui_thread(benchmark::State &state)
{
    SimFixture sim(sim_setup(chargers(1)));
    if (!sim.start()) {
        state.SkipWithError(qPrintable(sim.error_string()));
        return;
    }
    const std::unique_ptr<TavoConnectivity> engine = make_engine(sim, TavoModule::default_poll_period);
    TavoConnectivity &conn = *engine;
    conn.add_poll_codes(1, { param_state, param_voltage, param_current });
    bool running = false;
    QObject::connect(
        &conn, &TavoConnectivity::sig_channel_change, &conn, [&](uint channel, const params_list_t &params) {
            if (channel == 1 && params.contains(param_state))
                running = params.value(param_state).to_u16() & state_running;
        });
    conn.start();
    // The engine asks for the module's method when the session opens; a method installed before that answer would
    // be replaced by it. The first poll comes after that answer.
    if (!run_until([&] { return sessions_open(conn, sim.channels()); })) {
        state.SkipWithError("no session");
        return;
    }
    conn.set_channel_method(1, long_charge(10 * 3600, 5, 1.2));
    for (auto _ : state) {
        conn.stop_channel(1);
        // Measured from a quiet link: the stop's own traffic (results request, poll) has left.
        if (!run_until([&] { return conn.is_stopped(1) && !running && conn.queued_frames().isEmpty(); })) {
            state.SkipWithError("did not stop");
            break;
        }
        const auto begin = std::chrono::steady_clock::now();
        conn.start_channel(1);
        if (!run_until([&] { return running; })) {
            state.SkipWithError("did not start");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    conn.stop();
}
BENCHMARK(BM_start_to_running_in_gui_thread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false"));
    register_param_types();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
