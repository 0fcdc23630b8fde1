#pragma once
// Simulated chargers on loopback (one unless asked for more) and a started engine polling their state, as the
// device pages need.
#include "simfixture.h"

#include <memory>

struct OneChannelSim
{
    std::unique_ptr<sim_testing::SimFixture> sim;
    std::unique_ptr<tavo::TavoConnectivity> conn;

    // False when the simulator could not start.
    bool start(int channels = 1)
    {
        sim = std::make_unique<sim_testing::SimFixture>(sim_testing::sim_setup(sim_testing::chargers(channels)));
        if (!sim->start())
            return false;
        conn = sim_testing::make_engine(*sim);
        std::vector<quint8> codes;
        for (quint8 code = 1; code <= 21; ++code)
            codes.push_back(code);
        for (int channel = 1; channel <= channels; ++channel)
            conn->add_poll_codes(quint16(channel), codes);
        conn->start();
        return true;
    }
    bool session_open() const { return conn && sim_testing::sessions_open(*conn, sim->channels()); }
    void stop()
    {
        conn.reset();
        sim.reset();
    }
};
