/*
 * Builds the default set of four charger channels and tests, by exact text, whether an address
 * names the loopback interface.
 */
#include "tavosimconfig.h"

namespace tavo {

std::vector<sim_channel_config> sim_config::default_channels()
{
    // The voltage is for the whole battery and must agree with the cell count: 25.2 V over 7 cells
    // gives the 3.6 V that charge_voltage_rate() divides by.
    const struct
    {
        sim_chemistry chemistry;
        double voltage;
        double capacity;
        int cells;
    } batteries[] = {
        { sim_chemistry::nickel_cadmium, 24.0, 40.0, 20 },
        { sim_chemistry::lead_acid, 24.0, 55.0, 12 },
        { sim_chemistry::lithium_ion, 25.2, 30.0, 7 },
        { sim_chemistry::nickel_cadmium, 24.0, 25.0, 20 },
    };
    std::vector<sim_channel_config> out;
    int number = 1;
    for (const auto &b : batteries) {
        sim_channel_config c;
        c.number = number++;
        c.mode = 1;
        c.battery.chemistry = b.chemistry;
        c.battery.nominal_voltage = b.voltage;
        c.battery.capacity = b.capacity;
        c.battery.cells = b.cells;
        out.push_back(c);
    }
    return out;
}

bool is_loopback_name(const QString &address)
{
    // Case counts, and other 127.x.x.x addresses are refused.
    return address == QLatin1String("127.0.0.1") || address == QLatin1String("::1")
        || address == QLatin1String("localhost");
}

} // namespace tavo
