// Measures the packet monitor under a busy link: frames arrive from another thread at a set rate, as the
// link worker delivers them; reports the GUI thread's CPU share, repaints, lines held and resident memory.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_monitor [frames_per_second] [seconds]
#include "frame.h"
#include "param_code.h"
#include "qtextviewer.h"
#include "tavoconnectivity.h"
#include "tavomonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

// Takes the number from the VmRSS line of the Linux status file: the six characters of the label
// are cut off, the padding is trimmed, and the text up to the next space is the size in KiB.
// Returns -1 if the file can't be opened or has no such line.
long resident_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// This clock counts the calling thread alone. The timers that call it fire in the GUI thread, so
// the producer's own work stays out of the figure.
double thread_cpu_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A report of a busy channel: state, voltage, current, time and the cell temperatures, about 60 bytes.
QByteArray sample_frame(std::uint8_t sequence)
{
    // The values come to 46 bytes: 2 for the state, three times 4, and 32 for the temperatures.
    // The rest of the frame is entry and frame overhead.
    std::vector<std::uint8_t> data;
    const std::uint8_t state[2] = { 0x21, 0 };
    tavo::append_param_entry(data, tavo::param_state, state, 2);
    const std::uint8_t fixed[4] = { 0x10, 0x27, 0, 0 };
    for (const int code : { tavo::param_voltage, tavo::param_current, tavo::param_capacity })
        tavo::append_param_entry(data, std::uint8_t(code), fixed, 4);
    const std::uint8_t temps[32] = {};
    tavo::append_param_entry(data, tavo::param_temperature, temps, sizeof temps);
    tavo::frame_header header;
    header.start = tavo::start_from_module;
    header.channel = 1;
    header.session = 0x2B;
    header.sequence = sequence;
    header.type = tavo::packet_type::params_report;
    std::vector<std::uint8_t> bytes;
    tavo::append_frame(bytes, header, data.data(), data.size());
    // QByteArray copies the bytes, so the result stays valid after the local vector is gone.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()) - 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The rate must be above zero because it divides the second into send periods; atoi turns text
    // that is no number into 0.
    const int rate = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    // Declared before the monitor, so it is destroyed after it.
    tavo::TavoConnectivity conn;
    conn.set_name(QStringLiteral("bench"));
    conn.add_channel(1, 1);
    TavoMonitor monitor;
    monitor.resize(1200, 700);
    monitor.show();
    monitor.bind(&conn, 1);
    QCoreApplication::processEvents();

    // The two values shared between the threads, hence atomic: the GUI thread clears running to
    // stop the producer, and reads sent for the final report.
    std::atomic<bool> running { true };
    std::atomic<long> sent { 0 };
    std::thread producer([&] {
        using clock = std::chrono::steady_clock;
        // At 1,000 frames per second the period is 1,000,000 ns.
        const auto period = std::chrono::nanoseconds(1000000000LL / rate);
        auto next = clock::now();
        std::uint8_t sequence = 0;
        while (running.load()) {
            // Emitted in the producer's thread, so an automatic connection to an object of the GUI
            // thread queues the frame there. The sequence byte wraps from 255 to 0.
            emit conn.sig_recv_packet(sample_frame(++sequence));
            ++sent;
            // The next deadline is counted from the last one, not from the current time. After a
            // delay the sleeps return at once until the producer has caught up, so the average
            // rate holds.
            next += period;
            std::this_thread::sleep_until(next);
        }
    });

    long rss_at_warm = 0;
    double cpu_at_warm = 0;
    quint64 paints_at_warm = 0;
    QElapsedTimer wall;
    // Readings after two seconds become the baseline, which keeps start-up cost and the first
    // growth of the buffers out of the results.
    QTimer::singleShot(2000, [&] {
        rss_at_warm = resident_kib();
        cpu_at_warm = thread_cpu_seconds();
        paints_at_warm = monitor.viewer()->paint_count();
        wall.start();
    });
    QTimer::singleShot(2000 + seconds * 1000, [&] {
        const double cpu = thread_cpu_seconds() - cpu_at_warm;
        // The interval is measured, not assumed, because a busy event loop can fire either timer
        // late.
        const double elapsed = wall.elapsed() / 1000.0;
        const quint64 paints = monitor.viewer()->paint_count() - paints_at_warm;
        std::printf(
            "rate %d frames/s for %.1f s (after 2 s warm-up), %ld frames sent in all\n", rate, elapsed, sent.load());
        // The cost per frame uses the nominal rate, not the sent counter, which also holds the
        // warm-up frames. For example 0.5 s of CPU over 10 s at 1,000 frames per second is 5 % of
        // a core and 50 us per frame.
        std::printf("GUI thread CPU: %.3f s = %.1f %% of one core, %.1f us per frame\n", cpu, 100 * cpu / elapsed,
            1e6 * cpu / (rate * elapsed));
        std::printf("repaints: %llu (%.1f per second)\n", static_cast<unsigned long long>(paints), paints / elapsed);
        std::printf("lines held: %d of %u\n", monitor.viewer()->line_count(), monitor.viewer()->max_lines());
        std::printf("resident memory: %ld KiB after warm-up, %ld KiB at the end (%+ld KiB)\n", rss_at_warm,
            resident_kib(), resident_kib() - rss_at_warm);
        running = false;
        QCoreApplication::quit();
    });
    const int code = app.exec();
    // The producer emits through conn, so it must have ended before conn is destroyed. It leaves
    // its loop after at most the sleep it is in.
    producer.join();
    // Let the last queued frames go before the connection does.
    QCoreApplication::processEvents();
    monitor.bind(nullptr, 0);
    return code;
}
