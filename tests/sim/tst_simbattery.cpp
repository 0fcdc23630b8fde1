// The battery model: voltage by charge for each chemistry, charge counting, heating and cooling, cell spread.
#include "sim_tests.h"
#include "tavosimbattery.h"

#include <QtTest>

using namespace tavo;

// The enum must be known to the meta-type system before it can serve as a test data column; the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tavo::sim_chemistry)

namespace {

// Twelve cells at the chemistry's nominal voltage, so the tests get a cell voltage by dividing by
// 12. The capacity of 50 A·h makes 10 A·h exactly a fifth of the charge.
sim_battery_config battery_of(sim_chemistry chemistry, double charge)
{
    sim_battery_config c;
    c.chemistry = chemistry;
    c.nominal_voltage = 12 * cell_nominal_voltage(chemistry);
    c.capacity = 50;
    c.cells = 12;
    c.initial_charge = charge;
    return c;
}

void add_chemistries()
{
    QTest::addColumn<sim_chemistry>("chemistry");
    QTest::addColumn<double>("empty_cell"); // highest plausible open voltage of an empty cell
    QTest::addColumn<double>("full_cell"); // lowest plausible open voltage of a full cell
    QTest::newRow("lead-acid") << sim_chemistry::lead_acid << 1.97 << 2.15;
    QTest::newRow("nickel-cadmium") << sim_chemistry::nickel_cadmium << 1.20 << 1.40;
    QTest::newRow("lithium-ion") << sim_chemistry::lithium_ion << 3.50 << 4.10;
}

} // namespace

class TestSimBattery : public QObject
{
    Q_OBJECT
private slots:
    void openVoltage_risesWithChargeIntoTheChemistrysRange_data() { add_chemistries(); }
    void openVoltage_risesWithChargeIntoTheChemistrysRange()
    {
        QFETCH(sim_chemistry, chemistry);
        QFETCH(double, empty_cell);
        QFETCH(double, full_cell);
        std::mt19937 random(7);
        double previous = 0;
        // Each step must give a strictly higher voltage than the one before, so a flat stretch
        // between two of these charges fails as well.
        for (double charge : { 0.05, 0.3, 0.6, 0.9, 1.0 }) {
            TavoSimBattery b(battery_of(chemistry, charge), 25.0, random);
            const double v = b.open_circuit_voltage();
            QVERIFY2(v > previous, qPrintable(QStringLiteral("not rising at %1").arg(charge)));
            previous = v;
        }
        TavoSimBattery empty(battery_of(chemistry, 0.05), 25.0, random);
        TavoSimBattery full(battery_of(chemistry, 1.0), 25.0, random);
        // The pack voltage is divided by the 12 cells before the comparison. For lead-acid that
        // means a pack below 23.64 V when nearly empty and above 25.8 V when full.
        QVERIFY(empty.open_circuit_voltage() / 12 < empty_cell);
        QVERIFY(full.open_circuit_voltage() / 12 > full_cell);
    }

    void charge_countsAmpereHoursBelowFull_data() { add_chemistries(); }
    void charge_countsAmpereHoursBelowFull()
    {
        QFETCH(sim_chemistry, chemistry);
        std::mt19937 random(3);
        TavoSimBattery b(battery_of(chemistry, 0.2), 25.0, random);
        // The change is measured from the charge the model reports at the start, not from the
        // configured 0.2.
        const double before = b.state_of_charge();
        for (int i = 0; i < 3600; ++i)
            b.step(10.0, 1.0); // 10 A for an hour into 50 A·h
        // 10 A for 3600 steps of one second is 10 A·h, which is 0.2 of the capacity; the charge
        // goes from about 0.2 to 0.4 and stays clear of full, where counting would stop.
        QVERIFY(qAbs(b.state_of_charge() - before - 0.2) < 0.01);
        // Negative current discharges. Taking out the same 10 A·h must lead back to the start,
        // within one percent of the capacity.
        for (int i = 0; i < 3600; ++i)
            b.step(-10.0, 1.0);
        QVERIFY(qAbs(b.state_of_charge() - before) < 0.01);
    }

    void voltageUnderLoad_differsFromOpenVoltageByTheResistance()
    {
        std::mt19937 random(3);
        TavoSimBattery b(battery_of(sim_chemistry::lead_acid, 0.5), 25.0, random);
        QVERIFY(b.resistance() > 0);
        // Positive current charges and lifts the voltage by current times resistance; discharging
        // pulls it below the open voltage. No step is made, so charge and temperature stay the
        // same between the two readings.
        QCOMPARE(b.voltage(20.0) - b.open_circuit_voltage(), 20.0 * b.resistance());
        QVERIFY(b.voltage(-20.0) < b.open_circuit_voltage());
    }

    void temperature_risesUnderCurrentAndCoolsToAmbient()
    {
        std::mt19937 random(5);
        TavoSimBattery b(battery_of(sim_chemistry::nickel_cadmium, 0.3), 20.0, random);
        QCOMPARE(b.temperature(), 20.0);
        // 40 A for an hour asks for 40 A·h from a battery that starts with 15 A·h, so the run goes
        // on past empty; only the heating is checked here.
        for (int i = 0; i < 3600; ++i)
            b.step(-40.0, 1.0);
        const double warm = b.temperature();
        QVERIFY(warm > 20.5);
        // A whole day without current in steps of one hour, which also shows that the cooling
        // still settles at ambient when the time step is long.
        for (int i = 0; i < 24; ++i)
            b.step(0.0, 3600.0);
        QVERIFY(b.temperature() < warm);
        QVERIFY(qAbs(b.temperature() - 20.0) < 0.1);
    }

    void overcharge_turnsIntoHeatAndStopsAddingCharge()
    {
        std::mt19937 random(5);
        TavoSimBattery b(battery_of(sim_chemistry::nickel_cadmium, 1.0), 25.0, random);
        // Two hours at 10 A push 20 A·h into a battery that is already full. None of it may raise
        // the charge above 1.0, and the temperature must climb more than 5 degrees above the
        // ambient 25.
        for (int i = 0; i < 7200; ++i)
            b.step(10.0, 1.0);
        QVERIFY(b.state_of_charge() <= 1.0);
        QVERIFY(b.temperature() > 30.0);
    }

    void cells_differSlightlyAndRepeatWithTheSeed()
    {
        // Two generators with the same seed must give identical batteries, while the third has to
        // give a different one.
        std::mt19937 first(11);
        std::mt19937 again(11);
        std::mt19937 other(12);
        const sim_battery_config config = battery_of(sim_chemistry::nickel_cadmium, 0.5);
        TavoSimBattery a(config, 25.0, first);
        TavoSimBattery b(config, 25.0, again);
        TavoSimBattery c(config, 25.0, other);
        QCOMPARE(int(a.cells().size()), 12);
        // The starting values lie outside what a nickel-cadmium cell can show, so the first cell
        // replaces both.
        double lowest = 10;
        double highest = 0;
        for (int i = 0; i < 12; ++i) {
            lowest = qMin(lowest, a.cell_voltage(i, 0));
            highest = qMax(highest, a.cell_voltage(i, 0));
            QCOMPARE(a.cell_voltage(i, 0), b.cell_voltage(i, 0));
        }
        QVERIFY(highest > lowest);
        // The spread must exist but stay under 50 mV, measured without current so that resistance
        // plays no part.
        QVERIFY(highest - lowest < 0.05);
        QVERIFY(a.open_circuit_voltage() != c.open_circuit_voltage());
    }

    void cellCount_followsVoltageWhenNotGiven_data()
    {
        QTest::addColumn<int>("chemistry");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("expected");
        // A cell count of 0 means that none was given, so it is worked out from the voltage: 24 V
        // at 1.2 V a cell makes 20.
        QTest::newRow("nicd 24 V") << int(sim_chemistry::nickel_cadmium) << 24.0 << 0 << 20;
        QTest::newRow("lead 12 V") << int(sim_chemistry::lead_acid) << 12.0 << 0 << 6;
        QTest::newRow("given count wins") << int(sim_chemistry::lead_acid) << 12.0 << 5 << 5;
        // 110 V at 2 V a cell would make 55 cells, so the limit of 20 applies; the next row checks
        // the lower limit, where the voltage is less than that of a single cell.
        QTest::newRow("capped at 20") << int(sim_chemistry::lead_acid) << 110.0 << 0 << 20;
        QTest::newRow("at least one") << int(sim_chemistry::lithium_ion) << 0.5 << 0 << 1;
    }
    void cellCount_followsVoltageWhenNotGiven()
    {
        QFETCH(int, chemistry);
        QFETCH(double, voltage);
        QFETCH(int, cells);
        QFETCH(int, expected);
        sim_battery_config c;
        c.chemistry = sim_chemistry(chemistry);
        c.nominal_voltage = voltage;
        c.cells = cells;
        QCOMPARE(c.cell_count(), expected);
    }
};

int run_sim_battery_tests(int argc, char **argv)
{
    TestSimBattery t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_simbattery.moc"
