// How much of a simulator process one channel takes: a poll answered in-process, a clock tick of a running
// channel, and bursts of polls over loopback TCP to a simulator on its own thread. Together they give the number of
// channels one process serves at one poll per channel per second.
#include "frame_assembler.h"
#include "method_wire.h"
#include "param_code.h"
#include "send_queue.h"
#include "simfixture.h"
#include "tavosimmodule.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

using namespace tavo;
using namespace sim_testing;

namespace {

// What the station's views keep polled on a channel.
const std::vector<std::uint8_t> poll_codes { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 47, 96,
    100 };

std::vector<std::uint8_t> frames(
    const std::vector<std::pair<int, std::pair<packet_type, std::vector<std::uint8_t>>>> &list)
{
    send_queue q;
    for (const auto &f : list)
        q.enqueue(quint8(f.first), 0x2B, f.second.first, f.second.second.data(), f.second.second.size());
    std::vector<std::uint8_t> out;
    while (!q.empty()) {
        const frame_view v = q.front();
        out.insert(out.end(), v.bytes(), v.bytes() + v.frame_size());
        q.pop_front();
    }
    return out;
}

std::vector<std::uint8_t> poll_frame(int channel)
{
    std::vector<std::uint8_t> data { 0 };
    data.insert(data.end(), poll_codes.begin(), poll_codes.end());
    return frames({ { channel, { packet_type::read_params, data } } });
}

// Session, a long charge method and the start, for each channel.
std::vector<std::uint8_t> start_frames(int count)
{
    const method_full_t m = long_charge(10 * 3600, 5, 1.2);
    std::vector<std::uint8_t> method_entry;
    const std::vector<std::uint8_t> wire = method_to_wire(m);
    append_param_entry(method_entry, param_method, wire.data(), wire.size());
    const std::vector<std::uint8_t> start_entry { param_state, 2, 0x20, 0 };
    std::vector<std::pair<int, std::pair<packet_type, std::vector<std::uint8_t>>>> list;
    for (int ch = 1; ch <= count; ++ch) {
        list.push_back({ ch, { packet_type::session, { 1 } } });
        list.push_back({ ch, { packet_type::write_param, method_entry } });
        list.push_back({ ch, { packet_type::write_param, start_entry } });
    }
    return frames(list);
}

void feed(TavoSimModule &module, const std::vector<std::uint8_t> &bytes, std::vector<std::uint8_t> &out)
{
    frame_assembler a(start_to_module);
    a.feed(bytes.data(), bytes.size(), [&](const frame_view &f) { module.handle_frame(f, out); });
}

void BM_sim_poll_in_process(benchmark::State &state)
{
    TavoSimModule module(chargers(1), 25, 1);
    std::vector<std::uint8_t> out;
    feed(module, start_frames(1), out);
    module.advance(60);
    const std::vector<std::uint8_t> poll = poll_frame(1);
    frame_assembler a(start_to_module);
    for (auto _ : state) {
        out.clear();
        a.feed(poll.data(), poll.size(), [&](const frame_view &f) { module.handle_frame(f, out); });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sim_poll_in_process);

// One 100 ms tick of every channel, all running; time per channel is the figure.
void BM_sim_tick(benchmark::State &state)
{
    const int count = int(state.range(0));
    TavoSimModule module(chargers(count), 25, 1);
    std::vector<std::uint8_t> out;
    feed(module, start_frames(count), out);
    for (auto _ : state)
        module.advance(0.1);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_sim_tick)->Arg(1)->Arg(255);

// A burst of one poll per channel over loopback TCP, waited for until every reply is in.
void BM_sim_tcp_poll_burst(benchmark::State &state)
{
    const int count = int(state.range(0));
    SimFixture sim(sim_setup(chargers(count)));
    if (!sim.start()) {
        state.SkipWithError(qPrintable(sim.error_string()));
        return;
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.tcp_port());
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    frame_assembler host(start_from_module);
    const auto await = [&](std::size_t frames_wanted) {
        std::size_t got = 0;
        while (got < frames_wanted && socket.waitForReadyRead(5000)) {
            const QByteArray bytes = socket.readAll();
            got += host.feed(bytes, [](const frame_view &) {});
        }
        return got >= frames_wanted;
    };
    const std::vector<std::uint8_t> setup = start_frames(count);
    socket.write(reinterpret_cast<const char *>(setup.data()), qint64(setup.size()));
    if (!await(std::size_t(count) * 2)) {
        state.SkipWithError("sessions did not open");
        return;
    }
    std::vector<std::uint8_t> burst;
    for (int ch = 1; ch <= count; ++ch) {
        const std::vector<std::uint8_t> f = poll_frame(ch);
        burst.insert(burst.end(), f.begin(), f.end());
    }
    for (auto _ : state) {
        socket.write(reinterpret_cast<const char *>(burst.data()), qint64(burst.size()));
        if (!await(std::size_t(count))) {
            state.SkipWithError("replies missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_sim_tcp_poll_burst)->Arg(4)->Arg(64)->Arg(255)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
