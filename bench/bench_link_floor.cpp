// What the link threads' figure of bench_gui_load cannot go below on this machine: the same number of threads,
// each waking once per frame at the send pace, reading the answer that waits in its loopback TCP socket and
// writing the next frame (15 bytes out, 150 back), one burst per link and second as the station's polls go, and
// nothing else: no protocol, no event loop, no signals, no GUI. The answering threads are not counted, as the
// simulators are not there. The station's link threads cost what this costs plus their own work; on a virtual
// machine the wake-ups alone can be most of it, and they vary with what the host runs.
// Run: build/bench/bench_link_floor [--links 15] [--channels 17] [--send-interval 20] [--seconds 15] [--rounds 3],
// right after bench_gui_load with the same figures, on the same quiet machine.
#include <QCoreApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int request_size = 15;
constexpr int answer_size = 150;

double now_seconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A connected loopback TCP pair, both ends without Nagle's delay as the station's and the simulator's sockets are.
bool loopback_pair(int &near_end, int &far_end)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return false;
    }
    near_end = socket(AF_INET, SOCK_STREAM, 0);
    const bool ok = near_end >= 0 && connect(near_end, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    far_end = ok ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    if (far_end < 0)
        return false;
    const int one = 1;
    setsockopt(near_end, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(far_end, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// The module's side: one answer per request, as soon as it comes.
void answer_requests(int fd)
{
    char request[256];
    const char answer[answer_size] = {};
    for (;;) {
        const ssize_t got = read(fd, request, sizeof request);
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; i += request_size) {
            if (write(fd, answer, sizeof answer) != ssize_t(sizeof answer))
                return;
        }
    }
}

struct link_floor
{
    int fd = -1;
    int peer = -1;
    // Never signalled: the sleep watches a descriptor as the event loop's does.
    int wake_fd = -1;
    std::thread thread;
    std::thread answering;
    std::atomic<long> wakes { 0 };
};

// Sleeps until the monotonic time `due` (seconds) with a relative timeout, as an event loop does for its timers.
void sleep_until(double due, int wake_fd)
{
    for (;;) {
        const double left = due - now_seconds(CLOCK_MONOTONIC);
        if (left <= 0)
            return;
        timespec timeout { time_t(left), long((left - double(time_t(left))) * 1e9) };
        pollfd watched { wake_fd, POLLIN, 0 };
        ppoll(&watched, 1, &timeout, nullptr);
    }
}

// One burst a second, frames a pace apart; each wake-up reads the answer to the frame before and writes the next.
// The last answer of a burst is read at the next burst's first wake-up: no wake-up of its own.
void run_link(link_floor &link, int channels, double pace, const std::atomic<bool> &stop)
{
    const char frame[request_size] = { char(0xA5) };
    char answer[4096];
    // Every link's burst at the same moment, as the poll timers of links started together keep theirs.
    double burst = std::ceil(now_seconds(CLOCK_MONOTONIC));
    while (!stop.load(std::memory_order_relaxed)) {
        for (int k = 0; k < channels && !stop.load(std::memory_order_relaxed); ++k) {
            sleep_until(burst + k * pace, link.wake_fd);
            link.wakes.fetch_add(1, std::memory_order_relaxed);
            while (recv(link.fd, answer, sizeof answer, MSG_DONTWAIT) == ssize_t(sizeof answer)) { }
            if (send(link.fd, frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL) != ssize_t(sizeof frame))
                return;
        }
        burst += 1.0;
    }
}

double link_cpu_seconds(std::vector<link_floor> &links)
{
    double total = 0;
    for (link_floor &link : links) {
        clockid_t clock;
        if (pthread_getcpuclockid(link.thread.native_handle(), &clock) == 0)
            total += now_seconds(clock);
    }
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The bare cost of the link threads' wake-ups and socket calls"));
    parser.addHelpOption();
    const QCommandLineOption links_option(QStringLiteral("links"), QStringLiteral("Links, one thread each."),
        QStringLiteral("n"), QStringLiteral("15"));
    const QCommandLineOption channels_option(QStringLiteral("channels"),
        QStringLiteral("Frames per link and second (channels polled once a second)."), QStringLiteral("n"),
        QStringLiteral("17"));
    const QCommandLineOption pace_option(QStringLiteral("send-interval"), QStringLiteral("Pace between frames."),
        QStringLiteral("ms"), QStringLiteral("20"));
    const QCommandLineOption seconds_option(QStringLiteral("seconds"), QStringLiteral("Length of one measuring window."),
        QStringLiteral("s"), QStringLiteral("15"));
    const QCommandLineOption rounds_option(QStringLiteral("rounds"), QStringLiteral("Measuring windows."),
        QStringLiteral("n"), QStringLiteral("3"));
    parser.addOptions({ links_option, channels_option, pace_option, seconds_option, rounds_option });
    parser.process(app);
    const int link_count = std::max(1, parser.value(links_option).toInt());
    const int channels = std::max(1, parser.value(channels_option).toInt());
    const double pace = std::max(1, parser.value(pace_option).toInt()) / 1000.0;
    const int seconds = std::max(1, parser.value(seconds_option).toInt());
    const int rounds = std::max(1, parser.value(rounds_option).toInt());
    if (channels * pace >= 1.0) {
        std::fprintf(stderr, "%d frames a pace of %.0f ms apart do not fit in a second\n", channels, pace * 1000);
        return 2;
    }

    std::vector<link_floor> links(static_cast<std::size_t>(link_count));
    std::atomic<bool> stop { false };
    for (link_floor &link : links) {
        link.wake_fd = eventfd(0, EFD_CLOEXEC);
        if (link.wake_fd < 0 || !loopback_pair(link.fd, link.peer)) {
            std::fprintf(stderr, "no loopback connection: %s\n", std::strerror(errno));
            return 1;
        }
        link.answering = std::thread(answer_requests, link.peer);
        link.thread = std::thread(run_link, std::ref(link), channels, pace, std::cref(stop));
    }
    std::printf("%d links, %d frames a second each, pace %.0f ms, %d x %d s\n", link_count, channels, pace * 1000,
        rounds, seconds);
    // The first burst starts on the next whole second; one more settles.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    std::vector<double> shares;
    std::vector<double> wakes_per_frame;
    for (int round = 0; round < rounds; ++round) {
        long wakes_before = 0;
        for (const link_floor &link : links)
            wakes_before += link.wakes.load();
        const double cpu_before = link_cpu_seconds(links);
        const double wall_before = now_seconds(CLOCK_MONOTONIC);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = now_seconds(CLOCK_MONOTONIC) - wall_before;
        const double cpu = link_cpu_seconds(links) - cpu_before;
        long wakes = -wakes_before;
        for (const link_floor &link : links)
            wakes += link.wakes.load();
        shares.push_back(100.0 * cpu / wall);
        wakes_per_frame.push_back(double(wakes) / (wall * link_count * channels));
        std::printf("  round %d: link threads %.2f %% of one core, %.1f us per frame\n", round + 1, shares.back(),
            1e6 * cpu / double(std::max(1L, wakes)));
    }
    stop = true;
    for (link_floor &link : links) {
        shutdown(link.fd, SHUT_RDWR);
        link.thread.join();
        close(link.fd);
        link.answering.join();
        close(link.peer);
        close(link.wake_fd);
    }
    std::vector<double> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    std::printf("  link threads, %% of one core      min %7.2f   median %7.2f   max %7.2f\n", sorted.front(),
        sorted[sorted.size() / 2], sorted.back());
    std::printf("  wake-ups per frame               %7.2f\n", wakes_per_frame.back());
    return 0;
}
