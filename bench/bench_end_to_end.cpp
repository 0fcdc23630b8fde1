// Latency seen by the operator: from a start command given in the GUI thread to the running state arriving back in
// the GUI thread, through the engine's worker, loopback TCP and a simulator on its own thread.
#include "duration.h"
#include "param_code.h"
#include "rates.h"
#include "stagekinds.h"
#include "tavoconnectivity.h"
#include "tavosimthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace tavo;

namespace {

method_full_t long_charge()
{
    method_full_t m;
    m.method.voltage = 24;
    m.method.current = 5;
    m.method.capacity = 40;
    stage_t s;
    s.type = stage_charge;
    s.pos = 1;
    s.ch_volt_rate = rate_to_record(1.2);
    s.ch_cur_rate = rate_to_record(1.0);
    s.finish_flags = finish_by_time;
    set_stage_finish_duration(s, 10 * 3600);
    m.stages = { s };
    m.method.stages_count = 1;
    return m;
}

// Spins the GUI thread's event loop until the condition holds; false after the timeout.
template<typename Condition> bool run_until(Condition &&done, int timeout_ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void BM_start_to_running_in_gui_thread(benchmark::State &state)
{
    sim_config config;
    config.tcp_port = 0;
    config.channels = sim_config::default_channels();
    config.channels.resize(1);
    TavoSimThread sim(config);
    if (!sim.start()) {
        state.SkipWithError(qPrintable(sim.error_string()));
        return;
    }
    TavoConnectivity conn;
    conn.set_session_id(TavoConnectivity::default_session_id);
    conn.add_channel(1, 1);
    conn.add_poll_codes(1, { param_state, param_voltage, param_current });
    conn.set_connection_string(QStringLiteral("tcp=127.0.0.1:%1").arg(sim.tcp_port()));
    bool running = false;
    QObject::connect(
        &conn, &TavoConnectivity::sig_channel_change, &conn, [&](uint channel, const params_list_t &params) {
            if (channel == 1 && params.contains(param_state))
                running = params.value(param_state).to_u16() & state_running;
        });
    conn.start();
    // The engine asks for the module's method when the session opens; a method installed before that answer would
    // be replaced by it. The first poll comes after that answer.
    if (!run_until([&] { return (conn.session_value(1) & 0xFF) == 1 && conn.param_value(1, param_state).isValid(); })) {
        state.SkipWithError("no session");
        return;
    }
    conn.set_channel_method(1, long_charge());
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
