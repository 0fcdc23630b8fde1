// Measures the connectivity engine under a full link: 254 channels, each reporting ten changing values once a
// second. Prints two figures:
//   1. CPU time the process spends per second of such link traffic (receive path, module updates, change
//      notifications delivered through queued connections), with the engine driven from this thread;
//   2. the delay from a received chunk entering the engine in its worker thread to sig_channel_change running
//      in the GUI thread, with the engine's thread and link running (median, 99th percentile, worst).
// A small measuring program rather than a benchmark library case: figure 2 needs a running event loop.
// Run build/bench/bench_engine by hand, preferably from a Release build; it talks only to 127.0.0.1.
#include "frame.h"
#include "moduleframes.h"
#include "modulepeer.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tavo;
using namespace engine_testing;

namespace {

constexpr int channel_count = 254;
// The report a running channel sends in second `second`: ten values, most of them changed since the last one.
QByteArray report(std::uint8_t channel, int second)
{
    std::vector<std::uint8_t> data;
    const auto add = [&](std::uint8_t code, const QByteArray &value) {
        append_param_entry(data, code, value.constData(), std::size_t(value.size()));
    };
    add(param_state, QByteArray("\x20\x00", 2));
    add(param_work_time, QByteArray(3, char(second & 0x3F)));
    add(param_current, u32_bytes(quint32(10000 + second % 50)));
    add(param_voltage, u32_bytes(quint32(12000 + second % 300)));
    add(param_capacity, u32_bytes(quint32(second * 3)));
    add(param_stage_number, QByteArray(1, '\x02'));
    add(param_cycle_number, QByteArray(1, '\x01'));
    add(param_error, u32_bytes(0));
    add(param_temperature, u32_bytes(quint32(25000 + second % 7)));
    add(param_mode, QByteArray(1, '\x01'));
    return module_frame(channel, packet_type::params_report, session_byte,
        QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())));
}

double process_cpu_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void configure(TavoConnectivity &engine)
{
    for (int ch = 1; ch <= channel_count; ++ch) {
        engine.add_channel(quint16(ch), 1);
        engine.add_poll_codes(quint16(ch), { param_state, param_current, param_voltage, param_capacity });
    }
}

void measure_cpu()
{
    TavoConnectivity engine;
    configure(engine);
    QObject gui;
    long delivered = 0;
    QObject::connect(
        &engine, &TavoConnectivity::sig_channel_change, &gui, [&] { ++delivered; }, Qt::QueuedConnection);
    for (int ch = 1; ch <= channel_count; ++ch)
        engine.handle_received(session_reply_frame(std::uint8_t(ch)));
    // The session replies left requests for a link that is not there; drop them before measuring.
    QCoreApplication::removePostedEvents(&engine);
    QCoreApplication::processEvents();
    delivered = 0;

    constexpr int seconds = 300;
    std::vector<QByteArray> traffic;
    for (int s = 0; s < seconds; ++s)
        for (int ch = 1; ch <= channel_count; ++ch)
            traffic.push_back(report(std::uint8_t(ch), s));
    const double start = process_cpu_seconds();
    std::size_t next = 0;
    for (int s = 0; s < seconds; ++s) {
        for (int ch = 1; ch <= channel_count; ++ch)
            engine.handle_received(traffic[next++]);
        QCoreApplication::processEvents();
    }
    const double spent = process_cpu_seconds() - start;
    std::printf("CPU per second of link traffic (254 channels, one 10-value report each): %.3f ms (%.3f %% of one "
                "core); %ld changes delivered over %d s of traffic\n",
        spent * 1000.0 / seconds, spent * 100.0 / seconds, delivered, seconds);
}

void measure_latency()
{
    QTcpServer module;
    module.listen(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&module, &QTcpServer::newConnection, &module, [&] {
        QTcpSocket *s = module.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
    });
    TavoConnectivity engine;
    configure(engine);
    engine.set_connection_string(QStringLiteral("tcp=127.0.0.1:%1").arg(module.serverPort()));

    using clock = std::chrono::steady_clock;
    clock::time_point fed;
    std::vector<double> delays;
    QObject gui;
    QObject::connect(&engine, &TavoConnectivity::sig_channel_change, &gui,
        [&] { delays.push_back(std::chrono::duration<double, std::micro>(clock::now() - fed).count()); });
    engine.start();
    QElapsedTimer wait;
    wait.start();
    while (!engine.is_connected() && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QMetaObject::invokeMethod(
        &engine,
        [&] {
            for (int ch = 1; ch <= channel_count; ++ch)
                engine.handle_received(session_reply_frame(std::uint8_t(ch)));
        },
        Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();

    constexpr int samples = 2000;
    delays.clear();
    for (int i = 0; i < samples; ++i) {
        const QByteArray chunk = report(std::uint8_t(1 + i % channel_count), 1000 + i);
        const std::size_t before = delays.size();
        QMetaObject::invokeMethod(&engine, [&, chunk] {
            fed = clock::now();
            engine.handle_received(chunk);
        });
        while (delays.size() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    engine.stop();
    std::sort(delays.begin(), delays.end());
    std::printf("received chunk to sig_channel_change in the GUI thread (%zu samples): median %.1f us, 99th "
                "percentile %.1f us, worst %.1f us\n",
        delays.size(), delays[delays.size() / 2], delays[delays.size() * 99 / 100], delays.back());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    register_param_types();
    measure_cpu();
    measure_latency();
    return 0;
}
