/*
 * Prepares what a test on a simulated charger needs: simulator settings, a fixture that runs them,
 * an engine set up for the fixture's channels, and timed methods. The settings go to the simulator
 * thread and into the fixture's own copy, from which make_engine takes channel numbers and modes.
 * The address comes from the running simulator, so start the fixture before calling make_engine;
 * then start the engine and wait for sessions_open before installing a method.
 */
#include "simfixture.h"

#include "duration.h"
#include "methodname.h"
#include "param_code.h"
#include "rates.h"
#include "stagekinds.h"

using namespace tavo;

namespace sim_testing {

sim_config sim_setup(std::vector<sim_channel_config> channels)
{
    sim_config c;
    // The port really used is known once the simulator listens, so connection_string() asks
    // tcp_port() and not this field.
    c.tcp_port = 0;
    c.channels = std::move(channels);
    return c;
}

sim_config test_sim_setup(double speed, std::vector<sim_channel_config> channels)
{
    sim_config c = sim_setup(std::move(channels));
    c.speed = speed;
    c.tick_ms = test_tick_ms;
    return c;
}

std::vector<sim_channel_config> chargers(int count)
{
    const std::vector<sim_channel_config> batteries = sim_config::default_channels();
    std::vector<sim_channel_config> out;
    for (int n = 1; n <= count; ++n) {
        // The index wraps around the list: with two batteries, chargers 1, 2 and 3 take entries 0,
        // 1 and 0. The copy brings its own number along, hence the reassignment below.
        sim_channel_config c = batteries.at(std::size_t(n - 1) % batteries.size());
        c.number = n;
        out.push_back(c);
    }
    return out;
}

sim_channel_config lead_acid_12v(int number, int mode)
{
    sim_channel_config c;
    c.number = number;
    c.mode = mode;
    c.battery.chemistry = sim_chemistry::lead_acid;
    c.battery.nominal_voltage = 12.0;
    c.battery.capacity = 60.0;
    c.battery.cells = 6;
    return c;
}

SimFixture::SimFixture(const sim_config &config)
    : TavoSimThread(config)
    , m_setup(config)
{ }

QList<quint16> SimFixture::channels() const
{
    QList<quint16> numbers;
    for (const sim_channel_config &c : m_setup.channels)
        numbers.append(quint16(c.number));
    return numbers;
}

QString SimFixture::connection_string() const
{
    // TCP wins when there is both a port and a pseudo-terminal.
    if (tcp_port() == 0 && !pty_path().isEmpty())
        return QStringLiteral("serial=%1:115200,8,1,0,0").arg(pty_path());
    return QStringLiteral("tcp=127.0.0.1:%1").arg(tcp_port());
}

std::unique_ptr<TavoConnectivity> make_engine(const SimFixture &sim, int poll_ms)
{
    auto c = std::make_unique<TavoConnectivity>();
    c->set_session_id(TavoConnectivity::default_session_id);
    c->set_poll_period(poll_ms);
    for (const sim_channel_config &ch : sim.config().channels)
        c->add_channel(quint16(ch.number), ch.mode);
    c->set_connection_string(sim.connection_string());
    return c;
}

bool sessions_open(const TavoConnectivity &conn, const QList<quint16> &channels)
{
    for (const quint16 ch : channels) {
        // Just the low byte of the session value counts, so 0x0101 passes as 1. An empty channel
        // list passes at once.
        if ((conn.session_value(ch) & 0xFF) != 1 || !conn.param_value(ch, param_state).isValid())
            return false;
    }
    return true;
}

namespace {

stage_t timed_stage(quint8 type, int seconds)
{
    stage_t s;
    s.type = type;
    s.finish_flags = finish_by_time;
    set_stage_finish_duration(s, seconds);
    return s;
}

} // namespace

stage_t timed_charge(double volt_rate, double current_rate, int seconds)
{
    stage_t s = timed_stage(stage_charge, seconds);
    s.ch_volt_rate = rate_to_record(volt_rate);
    s.ch_cur_rate = rate_to_record(current_rate);
    return s;
}

stage_t timed_discharge(double volt_rate, double current_rate, int seconds)
{
    stage_t s = timed_stage(stage_discharge, seconds);
    s.dis_volt_rate = rate_to_record(volt_rate);
    s.dis_cur_rate = rate_to_record(current_rate);
    return s;
}

method_full_t battery_method(const QString &name, quint16 id, double current, std::vector<stage_t> stages)
{
    method_full_t m;
    set_method_name(m.method, name);
    m.method.voltage = 24;
    m.method.current = current;
    m.method.capacity = 40;
    m.method.id = id;
    // Overwrites positions the caller set, counting from 1; a quint8 holds at most 255.
    for (std::size_t i = 0; i < stages.size(); ++i)
        stages[i].pos = quint8(i + 1);
    // Taken before the move below empties the vector.
    m.method.stages_count = quint8(stages.size());
    m.stages = std::move(stages);
    return m;
}

method_full_t long_charge(int seconds, double current, double volt_rate)
{
    return battery_method(QStringLiteral("Заряд"), 30, current, { timed_charge(volt_rate, 1.0, seconds) });
}

} // namespace sim_testing
