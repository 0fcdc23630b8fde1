#pragma once
// A module simulator on 127.0.0.1 in its own thread, an engine pointed at it, and the simple methods tests and
// benchmarks run on it.
#include "method_full_t.h"
#include "tavoconnectivity.h"
#include "tavosimconfig.h"
#include "tavosimthread.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace sim_testing {

// Engines poll five times a second, so that a run's changes show within a test's patience.
constexpr int test_poll_ms = 200;
// Simulator steps fine enough for time accelerated a thousand times.
constexpr int test_tick_ms = 20;

// The channels served on loopback TCP, any free port; the rest as the simulator starts by default.
tavo::sim_config sim_setup(std::vector<tavo::sim_channel_config> channels = tavo::sim_config::default_channels());
// sim_setup() in test_tick_ms steps, simulated time running `speed` times faster than the wall clock.
tavo::sim_config test_sim_setup(
    double speed = 1.0, std::vector<tavo::sim_channel_config> channels = tavo::sim_config::default_channels());
// Chargers 1..count, taking the simulator's standard batteries in turn.
std::vector<tavo::sim_channel_config> chargers(int count);
// A 12 V, 60 A·h lead-acid battery of six cells.
tavo::sim_channel_config lead_acid_12v(int number, int mode = 1);

// A simulator on its own thread that keeps its config, so that engines can be made for its channels.
class SimFixture : public tavo::TavoSimThread
{
public:
    explicit SimFixture(const tavo::sim_config &config);

    const tavo::sim_config &config() const { return m_setup; }
    // The channel numbers, in the order the config lists them.
    QList<quint16> channels() const;
    // Where an engine reaches the started simulator: its TCP port, or its serial pseudo-terminal without one.
    QString connection_string() const;

private:
    tavo::sim_config m_setup;
};

// An engine for every channel of the simulator, each in its own mode, polled every poll_ms; not started yet, so
// that the caller can name it and connect to it first.
std::unique_ptr<tavo::TavoConnectivity> make_engine(const SimFixture &sim, int poll_ms = test_poll_ms);

// Each channel's session is open and its first poll answered. The engine asks for the module's method when a
// session opens and that answer comes before the poll's, so a method installed from now on stays.
bool sessions_open(const tavo::TavoConnectivity &conn, const QList<quint16> &channels);

// Stages ended by time alone; rates are fractions of the method's voltage and current.
tavo::stage_t timed_charge(double volt_rate, double current_rate, int seconds);
tavo::stage_t timed_discharge(double volt_rate, double current_rate, int seconds);
// A method for a 24 V, 40 A·h battery at `current` amperes, its stages numbered in the order given.
tavo::method_full_t battery_method(const QString &name, quint16 id, double current, std::vector<tavo::stage_t> stages);
// "Заряд": one charge stage up to volt_rate × 24 V, long enough to outlast whatever watches it.
tavo::method_full_t long_charge(int seconds = 10 * 3600, double current = 10, double volt_rate = 1.3);

} // namespace sim_testing
