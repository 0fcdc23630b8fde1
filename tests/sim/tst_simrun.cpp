// Method execution: regulation, every finish condition, cycles, time limit, impulses and the stage records.
#include "duration.h"
#include "rates.h"
#include "sim_tests.h"
#include "stagekinds.h"
#include "tavosimrun.h"

#include <QtTest>

#include <functional>

using namespace tavo;

namespace {

// A 24 V, 40 A·h nickel-cadmium battery of 20 cells and a method for it with 10 A as its current.
struct bench
{
    // The fixed seed gives the battery the same sequence of random numbers in every run, which
    // keeps the narrow tolerances below repeatable.
    std::mt19937 random { 21 };
    sim_battery_config config;
    std::unique_ptr<TavoSimBattery> battery;
    method_full_t method;

    // The method's 24 V, 10 A and 40 A·h are the bases to which the stage rates refer, so a
    // current rate of 0.5 means 5 A and a capacity rate of 0.25 means 10 A·h. charge() and
    // discharge() divide by the same numbers and must change together with these.
    explicit bench(double charge = 0.3, sim_chemistry chemistry = sim_chemistry::nickel_cadmium)
    {
        config.chemistry = chemistry;
        config.nominal_voltage = 24;
        config.capacity = 40;
        // No cell count is given here. Twenty cells fit 24 V at the 1.2 V nominal voltage of a
        // nickel-cadmium cell, and the series checks below expect that number.
        config.cells = 0;
        config.initial_charge = charge;
        battery = std::make_unique<TavoSimBattery>(config, 25.0, random);
        method.method.voltage = 24;
        method.method.current = 10;
        method.method.capacity = 40;
        method.method.cycles = 1;
    }
    // Appends a stage numbered from 1 and returns a reference into the vector. The next call may
    // move the stages in memory, so a caller must finish setting up one stage before it adds
    // another.
    stage_t &add(stage_type type)
    {
        stage_t s;
        s.type = type;
        s.pos = quint8(method.stages.size() + 1);
        method.stages.push_back(s);
        return method.stages.back();
    }
};

// Turns volts and amps into rates of the method's values: 28.8 V becomes 1.2 and 10 A becomes 1.0.
// It sets no finish condition, so a test that wants the stage to end must add one.
stage_t &charge(bench &b, double volts, double amps)
{
    stage_t &s = b.add(stage_charge);
    s.ch_volt_rate = rate_to_record(volts / 24.0);
    s.ch_cur_rate = rate_to_record(amps / 10.0);
    return s;
}

// Takes the current as a positive number; the run reports it as negative because it leaves the
// battery.
stage_t &discharge(bench &b, double volts, double amps)
{
    stage_t &s = b.add(stage_discharge);
    s.dis_volt_rate = rate_to_record(volts / 24.0);
    s.dis_cur_rate = rate_to_record(amps / 10.0);
    return s;
}

// Advances in steps of 10 s and collects the results after each step, since take_results() hands
// over a finished stage once. The limit of 48 simulated hours ends the loop for a method that
// would not end by itself.
std::vector<sim_stage_result> run_until_end(TavoSimRun &run, double limit = 48 * 3600)
{
    std::vector<sim_stage_result> out;
    for (double t = 0; t < limit && run.ended() == TavoSimRun::end_reason::none; t += 10) {
        run.advance(10);
        for (auto &r : run.take_results())
            out.push_back(r);
    }
    return out;
}

double volts(qint32 millivolts)
{
    return millivolts / 1000.0;
}

} // namespace

using stage_setup = std::function<void(bench &)>;
using stage_check = std::function<bool(const sim_stage_result &, const TavoSimBattery &)>;
// QTest data columns and QFETCH carry values as meta-types, so both function types must be
// declared as such, at global scope, before the tests use them.
Q_DECLARE_METATYPE(stage_setup)
Q_DECLARE_METATYPE(stage_check)

class TestSimRun : public QObject
{
    Q_OBJECT
private slots:
    void charge_holdsCurrentThenVoltageAndTapers()
    {
        bench b(0.5, sim_chemistry::lead_acid);
        charge(b, 28.8, 10);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        run.advance(1);
        QCOMPARE(run.current(), 10.0);
        // Compares the whole set of bits, so a voltage regulation bit set too early would fail
        // here.
        QCOMPARE(run.regulation_bits(), quint16(sim_relay_on | sim_current_out | sim_current_regulation));
        double last = run.current();
        bool regulated = false;
        // Allows up to eight simulated hours in steps of 10 s for the battery to reach the voltage
        // limit; the check after the loop fails if it does not.
        for (int i = 0; i < 8 * 360 && !regulated; ++i) {
            run.advance(10);
            regulated = run.regulation_bits() & sim_voltage_regulation;
        }
        QVERIFY(regulated);
        QVERIFY(qAbs(run.voltage() - 28.8) < 0.01);
        for (int i = 0; i < 60; ++i) {
            run.advance(60);
            // The small margin absorbs rounding in the floating-point current. A constant current
            // would pass this check as well, so the one after the loop demands a value below 10 A.
            QVERIFY(run.current() <= last + 1e-9);
            last = run.current();
        }
        QVERIFY(last < 10.0);
    }

    void discharge_drawsItsCurrentOutOfTheBattery()
    {
        bench b(0.8);
        discharge(b, 18.0, 8);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        run.advance(60);
        // Current, current limit and stage capacity are all negative on discharge, while the
        // voltage limit stays positive.
        QCOMPARE(run.current(), -8.0);
        QCOMPARE(run.current_limit(), -8.0);
        QCOMPARE(run.voltage_limit(), 18.0);
        QVERIFY(run.regulation_bits() & sim_current_in);
        QVERIFY(run.stage_capacity() < 0);
    }

    // The stage asks for 100 A, ten times the method's current, and the hardware limit of 25 A
    // wins.
    void currentLimit_isCappedByTheHardware()
    {
        bench b(0.2);
        charge(b, 29.0, 100);
        sim_hw_limits limits;
        limits.max_current = 25;
        TavoSimRun run(b.method, *b.battery, limits);
        run.advance(1);
        QCOMPARE(run.current(), 25.0);
    }

    // Each finish condition ends its stage, and what it watches has reached the limit when the record is made.
    void finishCondition_endsTheStage_data()
    {
        // A row gives the finish flag, the battery's starting charge, a function that builds the
        // stage and one that judges its record. The test sets the flag itself after the setup, so
        // a row can't end by a condition other than its own.
        QTest::addColumn<int>("flag");
        QTest::addColumn<double>("charge");
        QTest::addColumn<stage_setup>("setup");
        QTest::addColumn<stage_check>("reached");

        QTest::newRow("time") << int(finish_by_time) << 0.5 << stage_setup([](bench &b) {
            // 1234 s are 20 minutes and 34 seconds, the split the check looks for.
            set_stage_finish_duration(charge(b, 29.0, 5), 1234);
        }) << stage_check([](const sim_stage_result &r, const TavoSimBattery &) {
            return r.record.hours() == 0 && r.record.minutes() == 20 && r.record.seconds() == 34;
        });
        QTest::newRow("current") << int(finish_by_current) << 0.8 << stage_setup([](bench &b) {
            // The battery starts at 80 % and the voltage limit is low, so the current has to taper
            // from 10 A to the 2 A limit.
            stage_t &s = charge(b, 28.0, 10);
            s.finish_current_rate = rate_to_record(0.2); // 2 A
        }) << stage_check([](const sim_stage_result &r, const TavoSimBattery &) {
            return r.record.current_end() <= 2000;
        });
        QTest::newRow("voltage on charge") << int(finish_by_voltage) << 0.3 << stage_setup([](bench &b) {
            // The 32 V limit lies well above the 27 V finish voltage, so the charge is not held at
            // a lower voltage before it gets there.
            stage_t &s = charge(b, 32.0, 10);
            s.finish_voltage_rate = rate_to_record(27.0 / 24.0);
        }) << stage_check([](const sim_stage_result &r, const TavoSimBattery &) {
            return qAbs(volts(r.record.voltage_end()) - 27.0) < 0.05;
        });
        QTest::newRow("voltage on discharge") << int(finish_by_voltage) << 0.6 << stage_setup([](bench &b) {
            stage_t &s = discharge(b, 15.0, 10);
            s.finish_voltage_rate = rate_to_record(22.0 / 24.0);
        }) << stage_check([](const sim_stage_result &r, const TavoSimBattery &) {
            return qAbs(volts(r.record.voltage_end()) - 22.0) < 0.1;
        });
        QTest::newRow("voltage drop after the peak") << int(
            finish_by_delta_voltage) << 0.9 << stage_setup([](bench &b) {
            // A 36 V limit leaves the voltage free to peak and fall. A lower limit could hold it
            // flat and hide the drop.
            stage_t &s = charge(b, 36.0, 10);
            s.finish_delta_volt_rate = rate_to_record(0.2 / 24.0);
        }) << stage_check([](const sim_stage_result &, const TavoSimBattery &b) {
            // Only a full cell heats up enough for its voltage to fall back.
            return b.state_of_charge() > 0.99 && b.temperature() > 26.0;
        });
        QTest::newRow("temperature") << int(finish_by_temperature) << 0.9 << stage_setup([](bench &b) {
            stage_t &s = charge(b, 36.0, 10);
            s.finish_temper = centi_to_record(35.0);
        }) << stage_check([](const sim_stage_result &, const TavoSimBattery &b) {
            return b.temperature() >= 35.0 && b.temperature() < 35.5;
        });
        QTest::newRow("capacity") << int(finish_by_capacity) << 0.9 << stage_setup([](bench &b) {
            stage_t &s = discharge(b, 10.0, 10);
            // The rate refers to the method's 40 A·h, and at 90 % charge the battery has 36 A·h to
            // give, so it does not run empty first. One second at 10 A is about 2.8 thousandths of
            // an A·h, well inside the margin of 10 in the check.
            s.finish_capacity_rate = rate_to_record(0.25); // 10 A·h
        }) << stage_check([](const sim_stage_result &r, const TavoSimBattery &) {
            return r.record.capacity() <= -10000 && r.record.capacity() > -10010;
        });
        QTest::newRow("cell voltage") << int(finish_by_cell_voltage) << 0.3 << stage_setup([](bench &b) {
            stage_t &s = charge(b, 36.0, 10);
            s.finish_cell_volt = centi_to_record(1.40);
        }) << stage_check([](const sim_stage_result &r, const TavoSimBattery &) {
            double highest = 0;
            // The upper 16 bits of a series value are the cell voltage in millivolts, signed. The
            // highest cell must have passed 1.40 V by less than 10 mV.
            for (quint32 v : r.series.values)
                highest = qMax(highest, qint16(v >> 16) / 1000.0);
            return highest >= 1.40 && highest < 1.41;
        });
    }
    void finishCondition_endsTheStage()
    {
        QFETCH(int, flag);
        QFETCH(double, charge);
        QFETCH(stage_setup, setup);
        QFETCH(stage_check, reached);
        bench b(charge);
        setup(b);
        b.method.stages[0].finish_flags = quint8(flag);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        std::vector<sim_stage_result> results;
        // Steps of one second keep the overshoot past the limit small; the 10 s steps of
        // run_until_end() would be too coarse for the margins in the rows.
        for (int i = 0; i < 48 * 3600 && results.empty(); ++i) {
            run.advance(1);
            results = run.take_results();
        }
        QCOMPARE(int(results.size()), 1);
        QVERIFY(reached(results[0], *b.battery));
        QCOMPARE(run.ended(), TavoSimRun::end_reason::completed);
        QCOMPARE(run.current(), 0.0);
    }

    // With two conditions set, the stage goes on while neither is met and ends as soon as one is:
    // time runs out at 7200 s, while 80 °C is far from reached.
    void unmetConditions_keepTheStageRunning()
    {
        bench b(0.5);
        stage_t &s = charge(b, 28.0, 5);
        s.finish_flags = finish_by_time | finish_by_temperature;
        set_stage_finish_duration(s, 7200);
        s.finish_temper = centi_to_record(80.0);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        run.advance(7199);
        QVERIFY(run.take_results().empty());
        QCOMPARE(run.stage_number(), 1);
        run.advance(2);
        QCOMPARE(int(run.take_results().size()), 1);
    }

    // Three stages of different kinds run to the end, and each record is checked against
    // arithmetic: 10 A for 1800 s is 5000, the pause is 0, and 5 A for 3600 s is -5000.
    void records_numberStagesAndCarryWhatTheBatteryDid()
    {
        bench b(0.5);
        stage_t &c = charge(b, 30.0, 10);
        c.finish_flags = finish_by_time;
        set_stage_finish_duration(c, 1800);
        stage_t &rest = b.add(stage_pause);
        rest.finish_flags = finish_by_time;
        set_stage_finish_duration(rest, 600);
        stage_t &d = discharge(b, 18.0, 5);
        d.finish_flags = finish_by_time;
        // The capacity measuring flag on this stage must come back as 1 in its record, and the
        // other two records must show 0.
        d.stage_flags = stage_capacity_measure;
        set_stage_finish_duration(d, 3600);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        const std::vector<sim_stage_result> r = run_until_end(run);
        QCOMPARE(int(r.size()), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(r[i].record.stage_number()), i + 1);
            QCOMPARE(int(r[i].series.index), i + 1);
            QCOMPARE(int(r[i].series.values.size()), 20);
        }
        QCOMPARE(r[0].record.capacity(), 5000); // 10 A for half an hour
        QCOMPARE(r[0].record.current_begin(), 10000);
        QCOMPARE(r[1].record.capacity(), 0);
        QCOMPARE(r[1].record.current_end(), 0);
        QCOMPARE(r[2].record.capacity(), -5000);
        QCOMPARE(int(r[0].record.flags()), 0);
        QCOMPARE(int(r[2].record.flags()), 1);
        QVERIFY(r[2].record.voltage_end() < r[2].record.voltage_begin());
        QCOMPARE(int(r[2].record.hours()), 1);
        // Cell voltages in the series add up to the battery voltage at the stage end.
        double sum = 0;
        for (quint32 v : r[2].series.values)
            sum += qint16(v >> 16) / 1000.0;
        // Each of the 20 cell values is in whole millivolts and may be off by up to one, which
        // makes 0.02 V in total.
        QVERIFY(qAbs(sum - volts(r[2].record.voltage_end())) < 0.02);
        QVERIFY(qint16(r[2].series.values[0] & 0xFFFF) > 20000);
    }

    // The test runs 1200 s with stages of 60 s, enough for 20 records. One cycle gives 2 records
    // and three give 6, after which the method ends. Zero cycles fill the whole time and do not
    // end.
    void cycles_repeatTheStagesAndZeroRunsUntilStopped_data()
    {
        QTest::addColumn<int>("cycles");
        QTest::addColumn<int>("records");
        QTest::newRow("one") << 1 << 2;
        QTest::newRow("three") << 3 << 6;
        QTest::newRow("until stopped") << 0 << 20;
    }
    void cycles_repeatTheStagesAndZeroRunsUntilStopped()
    {
        QFETCH(int, cycles);
        QFETCH(int, records);
        bench b(0.5);
        b.method.method.cycles = quint8(cycles);
        stage_t &c = charge(b, 29.0, 5);
        c.finish_flags = finish_by_time;
        set_stage_finish_duration(c, 60);
        stage_t &d = discharge(b, 20.0, 5);
        d.finish_flags = finish_by_time;
        set_stage_finish_duration(d, 60);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        run.advance(60 * 20);
        QCOMPARE(int(run.take_results().size()), records);
        QCOMPARE(run.ended() != TavoSimRun::end_reason::none, cycles != 0);
        if (cycles == 0)
            QCOMPARE(run.cycle_number(), 11);
    }

    // The stage has no finish condition, so the method's limit of 3000 s is what ends it. The work
    // time stops there although 5000 s were advanced, and the open stage is recorded with its 50
    // minutes.
    void timeLimit_endsTheMethodAndRecordsTheStageInProgress()
    {
        bench b(0.5);
        set_method_duration(b.method.method, 3000);
        charge(b, 29.0, 5);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        run.advance(5000);
        QCOMPARE(run.ended(), TavoSimRun::end_reason::time_limit);
        QCOMPARE(run.work_seconds(), 3000.0);
        const auto r = run.take_results();
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(int(r[0].record.minutes()), 50);
    }

    void impulse_alternatesChargeAndDischargeByItsDurations()
    {
        bench b(0.5);
        stage_t &s = b.add(stage_impulse);
        s.ch_volt_rate = rate_to_record(30.0 / 24.0);
        s.ch_cur_rate = rate_to_record(1.0);
        s.dis_volt_rate = rate_to_record(18.0 / 24.0);
        s.dis_cur_rate = rate_to_record(0.5);
        s.ch_duration = 3;
        s.dis_duration = 2;
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        QList<double> currents;
        for (int i = 0; i < 10; ++i) {
            // The current is sampled before each step, so the first entry shows that the charge
            // pulse applies from the moment the run is created. The pulses of 3 s and 2 s make a
            // pattern of five values, seen here twice.
            currents << run.current();
            run.advance(1);
        }
        const QList<double> expected { 10, 10, 10, -5, -5, 10, 10, 10, -5, -5 };
        QCOMPARE(currents, expected);
    }

    void replacedMethod_keepsTheStageInProgress()
    {
        bench b(0.5);
        charge(b, 29.0, 5);
        charge(b, 29.0, 5);
        b.method.stages[0].finish_flags = finish_by_time;
        set_stage_finish_duration(b.method.stages[0], 60);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        // The first stage ends after 60 s, which leaves the run 30 s into the second when the
        // method is replaced.
        run.advance(90);
        QCOMPARE(run.stage_number(), 2);
        method_full_t changed = b.method;
        // The change is made on a copy, and the run learns of it through replace_method(). The new
        // rate of 0.7 gives 7 A at the next step, and the stage number shows that the run did not
        // start over.
        changed.stages[1].ch_cur_rate = rate_to_record(0.7);
        run.replace_method(changed);
        run.advance(1);
        QCOMPARE(run.stage_number(), 2);
        QCOMPARE(run.current(), 7.0);
    }

    // The stage has no finish condition, so the record exists because end_stage_now() closes it. 6
    // A for 600 s is 1 A·h, recorded as 1000.
    void endStageNow_recordsThePartialStage()
    {
        bench b(0.5);
        charge(b, 29.0, 6);
        TavoSimRun run(b.method, *b.battery, sim_hw_limits());
        run.advance(600);
        run.end_stage_now();
        const auto r = run.take_results();
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(r[0].record.capacity(), 1000);
        QCOMPARE(int(r[0].record.minutes()), 10);
    }
};

int run_sim_run_tests(int argc, char **argv)
{
    TestSimRun t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_simrun.moc"
