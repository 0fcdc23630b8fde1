#pragma once
// Everything a simulator run is set up with: links, channels and their batteries, time, faults.
#include "tavosimchannel.h"
#include "tavosimmodule.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tavo {

// Faults on the frames of every link, for reliability tests: each frame in a faulty direction meets them on its own.
struct sim_link_faults
{
    double drop = 0; // probability that a frame is lost
    // Probability that a frame arrives with a data or checksum byte changed; a module drops such a request.
    double corrupt = 0;
    double delay = 0; // probability that a frame (and what follows it) is held back
    int delay_ms = 500;
    bool on_requests = true; // the station's frames to the module meet the faults
    bool on_replies = true; // the module's frames to the station meet them
    double silent_after = -1; // s of wall time after start from which nothing is answered; negative: never
    double silent_for = -1; // s; negative: for good
    double close_after = -1; // s after a TCP connection was accepted until the module closes it; negative: never
};

struct sim_config
{
    static constexpr quint16 default_port = 5000;

    QString listen = QStringLiteral("127.0.0.1");
    int tcp_port = default_port; // 0: any free port; negative: no TCP
    int udp_port = -1; // 0: any free port; negative: no UDP
    QString pty_link; // path of the symlink to the serial pseudo-terminal; empty: none
    std::vector<sim_channel_config> channels;
    double ambient = 25.0; // °C
    double speed = 1.0; // simulated seconds per second
    std::uint32_t seed = 1;
    int tick_ms = 100;
    bool verbose = false; // diagnostics of the simulator on stderr
    sim_link_faults link_faults;
    std::vector<sim_channel_fault> channel_faults;

    // Channels 1-4, chargers, each with its own battery.
    static std::vector<sim_channel_config> default_channels();
};

// Only the loopback interface may be bound: "127.0.0.1", "::1" or "localhost".
bool is_loopback_name(const QString &address);

} // namespace tavo
