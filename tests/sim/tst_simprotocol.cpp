// The module side of the protocol, frame by frame: sessions, reads, every writable code, commands, memory,
// results, faults, and input a module must drop.
#include "duration.h"
#include "method_wire.h"
#include "methodname.h"
#include "param_code.h"
#include "sim_host.h"
#include "sim_tests.h"
#include "simfixture.h"
#include "tavosimconfig.h"
#include "tavosimmodule.h"

#include <QtTest>

using namespace tavo;

namespace {

// The QByteArray constructor with a pointer and a size copies the bytes, so the result stays valid
// after the local vector is gone.
QByteArray wire(const method_full_t &m)
{
    const std::vector<std::uint8_t> w = method_to_wire(m);
    return QByteArray(reinterpret_cast<const char *>(w.data()), int(w.size()));
}

// Charge 5 A for ten minutes, then discharge 4 A for five, on channel 1's 24 V battery.
method_full_t two_stage_method(const QString &name = QStringLiteral("Test"))
{
    // The 600 and 300 are seconds. The currents are given as rates of the method's 5 A: 1.0 gives
    // 5 A and 0.8 gives 4 A. Tests below rely on these figures for capacities and stage changes,
    // so changing one here shifts their expected values.
    return sim_testing::battery_method(
        name, 7, 5, { sim_testing::timed_charge(1.25, 1.0, 600), sim_testing::timed_discharge(0.8, 0.8, 300) });
}

// Keeps just the first default channel, for tests that address channel 1. The row with channel 9
// in the malformed input test also needs it, since that channel must not exist.
std::vector<sim_channel_config> one_channel()
{
    std::vector<sim_channel_config> c = sim_config::default_channels();
    c.resize(1);
    return c;
}

// Walks a reply as a run of entries, each a code byte, a length byte and then the value. An entry
// with a two-byte value moves the index by four. The loop condition makes sure the length byte can
// be read before it is used.
bool has_code(const sim_reply &r, int code)
{
    for (int i = 0; i + 1 < r.data.size();) {
        if (quint8(r.data[i]) == code)
            return true;
        // A length byte of 0xFF does not give a size to step over, so the walk ends there. The
        // code in front of it has already been compared, so such an entry is still found when it
        // is the one asked for.
        const int length = quint8(r.data[i + 1]);
        if (length == 0xFF)
            break;
        i += 2 + length;
    }
    return false;
}

// Reads the host's image of the channel, not the module itself. The image changes when replies
// arrive, so a test must send a read, or a write that is answered, before it looks at a value that
// has moved on.
param_variant value(sim_host &host, int code, int channel = 1)
{
    return host.image(channel).values().value(code);
}

} // namespace

// Each test builds its own module and a sim_host around it, so no state passes from one test to
// the next. The host sends frames, returns the replies and keeps an image per channel built from
// them. Simulated time moves through advance(), so the tests need no real waiting. Checks go
// through the image where the protocol shows the result, and straight to the module where it
// answers nothing.
class TestSimProtocol : public QObject
{
    Q_OBJECT
private slots:
    // Follows one session from opening through keep-alive and closing to reopening. Reports must
    // carry the number handed out in the session reply, so every step compares against that
    // number.
    void session_replyCarriesTheNumberTheReportsUse()
    {
        TavoSimModule module(sim_config::default_channels(), 25, 1);
        sim_host host(module);
        const auto opened = host.open(2);
        QCOMPARE(int(opened.size()), 1);
        QCOMPARE(opened[0].type, packet_type::session_reply);
        QCOMPARE(opened[0].data.size(), 4);
        QCOMPARE(int(quint8(opened[0].data[0])), 1);
        const int number = quint8(opened[0].data[2]);
        QCOMPARE(opened[0].session, number);
        // The four reply bytes read as one little-endian value: byte 0 is the open flag and byte 2
        // the number. Session number 7 would give 0x00070001.
        QCOMPARE(host.image(2).session_value(), quint32(1 | (number << 16)));

        const auto report = host.read(2, { param_state, param_voltage });
        QCOMPARE(int(report.size()), 1);
        QCOMPARE(report[0].session, number);
        QVERIFY(host.image(2).values().contains(param_voltage));

        QCOMPARE(host.open(2)[0].data, opened[0].data); // kept alive, same number
        // A session frame with a zero byte closes the session, and the reply confirms it with a
        // zero in its first byte.
        const auto closed = host.send(sim_host::frame(2, packet_type::session, QByteArray(1, 0)));
        QCOMPARE(int(quint8(closed[0].data[0])), 0);
        // A reopened session gets a new number, so a report from the closed one can be told apart
        // from a report of the new one.
        QVERIFY(int(quint8(host.open(2)[0].data[2])) != number);
        QVERIFY(host.open(1)[0].channel == 1);
    }

    // Without a session a read is answered by a session reply whose first byte is 0, which tells
    // the host to open one. Writes get no answer at all, so the last check asks the module
    // directly whether the start command had an effect.
    void withoutSession_readsAreToldSoAndWritesIgnored()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        const auto reply = host.read(1, { param_state });
        QCOMPARE(int(reply.size()), 1);
        QCOMPARE(reply[0].type, packet_type::session_reply);
        QCOMPARE(int(quint8(reply[0].data[0])), 0);
        QVERIFY(host.write(1, param_method, wire(two_stage_method())).empty());
        QVERIFY(host.write(1, param_state, u16_value(state_running)).empty());
        QVERIFY(!module.channel(1)->running());
    }

    // Short values share one report, while the method and the results each travel in a frame of
    // their own. Codes the module does not report are left out without spoiling the rest of the
    // answer.
    void read_reportsTheRequestedCodesItKnowsAndLongValuesAlone()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        auto r = host.read(1, { param_state, param_voltage, 200, param_values9 });
        QCOMPARE(int(r.size()), 1);
        QVERIFY(has_code(r[0], param_state) && has_code(r[0], param_voltage));
        QVERIFY(!has_code(r[0], 200) && !has_code(r[0], param_values9));

        // Three codes give three frames: the two long values first, in the order requested, then
        // one report with the remaining short value.
        r = host.read(1, { param_method, param_results, param_state });
        QCOMPARE(int(r.size()), 3);
        QCOMPARE(int(quint8(r[0].data[0])), int(param_method));
        QCOMPARE(int(quint8(r[1].data[0])), int(param_results));
        QVERIFY(has_code(r[2], param_state));

        // Nothing known still gets an answer, which frees the host's held queue.
        r = host.read(1, { 199 });
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(r[0].type, packet_type::params_report);
        QVERIFY(r[0].data.isEmpty());
    }

    // Checks that a channel's values agree with each other rather than with fixed figures: maximum
    // voltage above the present voltage, cell count equal to the number of cell records, cell
    // voltages adding up to the battery voltage.
    void infoSet_andMeasurementsArePlausible()
    {
        TavoSimModule module(sim_config::default_channels(), 25, 1);
        sim_host host(module);
        host.open(3);
        host.read(3, std::vector<std::uint8_t>(info_param_codes.begin(), info_param_codes.end()));
        // Each code is checked by itself, so a failure prints the code that is absent from the
        // image.
        for (quint8 code : info_param_codes)
            QVERIFY2(host.image(3).values().contains(code), qPrintable(QString::number(code)));
        host.read(3,
            { param_voltage, param_cell_count, param_cells, param_temperature_main, param_fans, param_mains_voltage,
                param_hv_bus_voltage, param_temperature });
        const TavoModule &ch = host.image(3);
        const double voltage = ch.values().value(param_voltage).to_fixed();
        QVERIFY(voltage > 20.0 && voltage < 30.0);
        QVERIFY(ch.values().value(param_max_voltage).to_fixed() > voltage);
        QCOMPARE(int(ch.values().value(param_cell_count).to_u16()), 7);
        QCOMPARE(int(ch.cells().size()), 7);
        double sum = 0;
        for (const cell_record_t &c : ch.cells()) {
            // Cell temperatures are in thousandths of a degree, so the bounds mean 24 to 26 °C
            // around the 25 given to the module. Cell voltages are in millivolts, hence the
            // division by 1000 in the next step.
            QVERIFY(c.temperature > 24000 && c.temperature < 26000);
            sum += c.voltage / 1000.0;
        }
        // Seven cell values in whole millivolts need not add up to the battery voltage exactly, so
        // a difference below 0.05 V is accepted.
        QVERIFY(qAbs(sum - voltage) < 0.05);
        QCOMPARE(ch.values().value(param_temperature_main).to_fixed(), 25.0);
        QCOMPARE(ch.values().value(param_temperature).to_i32_list().size(), 3);
        QVERIFY(ch.values().value(param_mains_voltage).to_fixed() > 370);
        QCOMPARE(ch.values().value(param_fans).size, 3u);
    }

    // Each row holds raw bytes and the number of replies they must cause. Most rows expect none;
    // the last two show that a good frame is still found after garbage and that two frames
    // arriving together are both answered.
    void malformedInput_isDroppedAndTheModuleGoesOn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("replies");
        const QByteArray good = sim_host::read_frame(1, { param_state });
        QByteArray bad_crc = good;
        // XOR with a non-zero constant changes the last byte whatever its value is, so the frame
        // is broken for certain.
        bad_crc[bad_crc.size() - 1] = char(bad_crc[bad_crc.size() - 1] ^ 0x5A);
        QByteArray entry_past_end;
        // The entry announces 40 value bytes but carries two. The frame around it is built by the
        // normal helper, so the fault lies in the entry and not in the framing.
        entry_past_end.append(char(param_restart_count)).append(char(40)).append("\x01\x02", 2);
        QTest::newRow("bad checksum") << bad_crc << 0;
        QTest::newRow("unknown type") << sim_host::frame(1, packet_type(0x33), QByteArray("\x01\x02", 2)) << 0;
        // Two bytes short, the frame leaves the receiver waiting for its end. This is the case for
        // which the test sends filler bytes afterwards.
        QTest::newRow("truncated frame") << good.left(good.size() - 2) << 0;
        QTest::newRow("entry longer than the frame")
            << sim_host::frame(1, packet_type::write_param, entry_past_end) << 0;
        QTest::newRow("write without entry") << sim_host::frame(1, packet_type::write_param, QByteArray()) << 0;
        QTest::newRow("empty write value") << sim_host::write_frame(1, param_state, QByteArray()) << 0;
        QTest::newRow("session without data") << sim_host::frame(1, packet_type::session, QByteArray()) << 0;
        QTest::newRow("absent channel") << sim_host::read_frame(9, { param_state }) << 0;
        // replace() works in place, so it is applied to a copy and the good frame stays intact for
        // the rows that follow.
        QTest::newRow("host's start byte expected") << QByteArray(good).replace(0, 1, "\x5A") << 0;
        // The explicit length of 4 is needed because the literal starts with a zero byte and would
        // otherwise be taken as an empty string.
        QTest::newRow("garbage before a frame") << QByteArray("\x00\x13\x37\xFF", 4) + good << 1;
        QTest::newRow("two frames in one chunk") << good + good << 2;
    }
    // Sends one row's bytes over an open session and counts the replies. It then clears any
    // half-received frame and proves with a normal read that the module still answers.
    void malformedInput_isDroppedAndTheModuleGoesOn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, replies);
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        QCOMPARE(int(host.send(bytes).size()), replies);
        // Whatever a broken frame left waiting is flushed by later bytes failing their checksum; then the module
        // answers again.
        QVERIFY(host.send(QByteArray(64, char(0))).empty());
        QCOMPARE(int(host.send(sim_host::read_frame(1, { param_state })).size()), 1);
        // No row carries a valid start command, so a running channel would mean that broken input
        // had been acted on.
        QVERIFY(!module.channel(1)->running());
    }

    // Each row is a code and the raw value to write: ten bytes, a 32-bit number or a single byte.
    // A new row needs a value different from the one the module starts with, because the test
    // checks that the write changes something.
    void writableSettings_areKeptAndReported_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("written");
        // The value contains zero bytes, so its length of 10 is passed explicitly; otherwise the
        // array would end at the first zero.
        QTest::newRow("network settings")
            << int(param_net_settings) << QByteArray("\x7F\x00\x00\x01\xFF\xFF\xFF\x00\x50\x00", 10);
        QTest::newRow("restart count") << int(param_restart_count) << u32_value(5);
        QTest::newRow("restart timeout") << int(param_restart_timeout) << u32_value(600000);
        QTest::newRow("protection limit") << int(param_protection_limit) << QByteArray(1, char(200));
        QTest::newRow("load break off") << int(param_load_break_off) << QByteArray(1, char(1));
        QTest::newRow("load break timeout") << int(param_load_break_timeout) << u32_value(60000);
    }
    // Reads the old value, writes the new one and reads again. The check after the write covers
    // the echoed report, and the second read shows that the module kept the value and did not
    // merely repeat it.
    void writableSettings_areKeptAndReported()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, written);
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        host.read(1, { quint8(code) });
        // Guards the test itself: if the module already held the written value, the later
        // comparisons would pass without the write doing anything.
        QVERIFY(value(host, code).bytes() != written);
        const auto echoed = host.write(1, quint8(code), written);
        QCOMPARE(int(echoed.size()), 1);
        QCOMPARE(value(host, code).bytes(), written);
        host.read(1, { quint8(code) });
        QCOMPARE(value(host, code).bytes(), written);
    }

    // The host writes what the reading should be, and the module shifts its later readings to
    // match. The test moves the voltage up by 0.5 V and the current down by 0.25 A.
    void calibration_shiftsTheMeasuredValue()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        host.read(1, { param_voltage });
        const double measured = value(host, param_voltage).to_fixed();
        // The value goes out in thousandths, rounded to a whole number: 25.2 V measured gives 25.7
        // V and so 25700. The step through qint32 keeps the bit pattern of a negative value before
        // it is sent as unsigned.
        host.write(1, param_calib_voltage, u32_value(quint32(qint32(std::lround((measured + 0.5) * 1000)))));
        host.read(1, { param_voltage });
        // The tolerance of 0.002 leaves room for rounding to whole thousandths on both the written
        // and the reported value.
        QVERIFY(qAbs(value(host, param_voltage).to_fixed() - (measured + 0.5)) < 0.002);

        // The current calibration needs a current to measure, so a method is started and given one
        // second before the reading is taken.
        host.write(1, param_method, wire(two_stage_method()));
        host.write(1, param_state, u16_value(state_running));
        module.advance(1);
        host.read(1, { param_current });
        const double current = value(host, param_current).to_fixed();
        host.write(1, param_calib_current, u32_value(quint32(qint32(std::lround((current - 0.25) * 1000)))));
        host.read(1, { param_current });
        QVERIFY(qAbs(value(host, param_current).to_fixed() - (current - 0.25)) < 0.002);
    }

    void serviceMode_needsItsKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("on");
        QTest::newRow("0xAA") << 0xAA << true;
        QTest::newRow("other") << 0x55 << false;
    }
    // The write is unanswered with either key, so the reply tells nothing and the mode is read
    // from the module.
    void serviceMode_needsItsKey()
    {
        QFETCH(int, key);
        QFETCH(bool, on);
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        QVERIFY(host.write(1, param_service_mode, QByteArray(1, char(key))).empty());
        QCOMPARE(module.channel(1)->service_mode(), on);
    }

    // Covers a code the module does not know and one that can be read but not written. Neither
    // write may be answered or change what the host sees.
    void unknownWrite_isIgnored()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        host.read(1, { param_state, param_mode, param_error });
        // A copy and not a reference, because the image goes on changing with the next reply.
        const params_list_t before = host.image(1).values();
        QVERIFY(host.write(1, 201, u32_value(77)).empty());
        QVERIFY(host.write(1, param_voltage, u32_value(5000)).empty());
        // Code 201 is requested as well, so a stored value would show up in the image and break
        // the comparison. The channel is idle and no time is advanced, so the other codes have no
        // reason to change.
        host.read(1, { param_state, param_mode, param_error, 201 });
        QCOMPARE(host.image(1).values(), before);
    }

    // One run through start, pause, resume and stop. Each phase checks state bits, mode and work
    // time, and the next phase continues from the time already spent, so the steps can't be
    // reordered or given other durations without recalculating what follows.
    void commands_startPauseResumeStop()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        const std::vector<std::uint8_t> status { param_state, param_work_time, param_stage_number, param_mode,
            param_current, param_capacity, param_cycle_number };
        host.write(1, param_method, wire(two_stage_method()));
        const auto started = host.write(1, param_state, u16_value(state_running));
        QVERIFY(!started.empty());
        QVERIFY(value(host, param_state).to_u16() & state_running);
        QCOMPARE(value(host, param_mode).to_u32(), 6u);

        module.advance(120);
        host.read(1, status);
        const quint16 charging = value(host, param_state).to_u16();
        // The mask covers the three lowest bits, so the comparison also proves that 0x04, the bit
        // checked during the discharge below, is clear.
        QCOMPARE(charging & 0x07, 0x03); // relay closed, current into the battery
        QVERIFY(charging & (0x08 | 0x10));
        QCOMPARE(value(host, param_stage_number).to_u32(), 1u);
        QCOMPARE(value(host, param_cycle_number).to_u32(), 1u);
        QVERIFY(qAbs(value(host, param_current).to_fixed() - 5.0) < 0.02);
        // 5 A for 120 s is 5 × 120 / 3600, about 0.167 A·h.
        QVERIFY(qAbs(value(host, param_capacity).to_fixed() - 5.0 * 120 / 3600) < 0.002);
        QCOMPARE(value(host, param_work_time).to_hms(), (hms_t { 0, 2, 0 }));

        host.write(1, param_state, u16_value(state_paused));
        // The 300 s pass while paused, so they must not appear in the work time, which stays at
        // two minutes.
        module.advance(300);
        host.read(1, status);
        QCOMPARE(value(host, param_state).to_u16(), quint16(state_paused));
        QCOMPARE(value(host, param_mode).to_u32(), 4u);
        QCOMPARE(value(host, param_work_time).to_hms(), (hms_t { 0, 2, 0 }));
        QCOMPARE(value(host, param_current).to_fixed(), 0.0);

        // Resuming uses the same command as starting. The charge has 480 s left of its 600, so 600
        // s more finish it and run the discharge for 120 s. The work time is then 120 + 600 = 720
        // s, or twelve minutes.
        host.write(1, param_state, u16_value(state_running));
        module.advance(600);
        host.read(1, status);
        QCOMPARE(value(host, param_stage_number).to_u32(), 2u);
        QVERIFY(value(host, param_state).to_u16() & 0x04);
        QCOMPARE(value(host, param_work_time).to_hms(), (hms_t { 0, 12, 0 }));

        host.write(1, param_state, u16_value(0));
        host.read(1, status);
        QCOMPARE(value(host, param_state).to_u16(), quint16(0));
        QCOMPARE(value(host, param_mode).to_u32(), 5u);

        // The stop ends the discharge early; both stages are on record and their capacities add up.
        host.read(1, { param_results });
        const result_records_t results = host.image(1).results();
        QCOMPARE(int(results.size()), 2);
        // Capacities are whole thousandths of an A·h, and the integer division cuts the fraction:
        // 833 for the charge and -133 for the 120 s of discharge.
        QCOMPARE(results[0].capacity(), 5000 * 600 / 3600);
        QCOMPARE(results[1].capacity(), -4000 * 120 / 3600);
        QCOMPARE(int(results[1].minutes()), 2);
        // A result series is requested by writing its number, counted from 1. With two results on
        // record, number 3 is not answered.
        for (int index : { 1, 2 }) {
            const auto series = host.write(1, param_result_series, QByteArray(1, char(index)));
            QCOMPARE(int(series.size()), 1);
        }
        QVERIFY(host.write(1, param_result_series, QByteArray(1, char(3))).empty());
        QCOMPARE(int(host.image(1).result_series().size()), 2);
        QCOMPARE(int(host.image(1).result_series()[1].values.size()), 20);
    }

    // The stages take 600 + 300 = 900 s, so the method ends by itself inside the 1000 s advanced.
    // Results and method must still be readable afterwards.
    void method_runsToItsEndAndReportsCompletion()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        host.write(1, param_method, wire(two_stage_method()));
        host.write(1, param_state, u16_value(state_running));
        module.advance(1000);
        host.read(1, { param_state, param_mode, param_results, param_method });
        QCOMPARE(value(host, param_state).to_u16(), quint16(0));
        QCOMPARE(value(host, param_mode).to_u32(), 1u);
        QCOMPARE(int(host.image(1).results().size()), 2);
        QCOMPARE(int(host.image(1).method().stages.size()), 2);
        QCOMPARE(method_name(host.image(1).method().method), QStringLiteral("Test"));
    }

    // A channel with no method loaded answers the start with error 10 and sets just the
    // reset-error bit, so it does not run. No read is needed because the replies to the write
    // already update the image.
    void start_withoutStages_raisesAnError()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        host.write(1, param_state, u16_value(state_running));
        QCOMPARE(value(host, param_error).to_u32(), 10u);
        QCOMPARE(value(host, param_state).to_u16(), quint16(state_reset_error));
    }

    // param_14 acts as a counter of method changes during a run. Sending the identical method
    // again leaves it alone, while a method that differs just in its name raises it by one.
    void methodChangedWhileRunning_raisesCode14()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        host.write(1, param_method, wire(two_stage_method()));
        host.write(1, param_state, u16_value(state_running));
        host.read(1, { param_14 });
        // The counter is compared with its value after the start, so the test does not depend on
        // where it begins.
        const quint32 before = value(host, param_14).to_u32();
        host.write(1, param_method, wire(two_stage_method()));
        host.read(1, { param_14 });
        QCOMPARE(value(host, param_14).to_u32(), before);
        host.write(1, param_method, wire(two_stage_method(QStringLiteral("Other"))));
        host.read(1, { param_14, param_method });
        QCOMPARE(value(host, param_14).to_u32(), before + 1);
        QCOMPARE(method_name(host.image(1).method().method), QStringLiteral("Other"));
    }

    // Writing mode 7 sends the following methods to the channel's memory instead of making them
    // current. The two uploads replace the earlier contents, so the memory holds exactly two
    // methods afterwards. Reading one back by index ends the upload.
    void memory_isReplacedByUploadAndReadBackByIndex()
    {
        TavoSimModule module(one_channel(), 25, 1);
        sim_host host(module);
        host.open(1);
        QCOMPARE(int(host.write(1, param_eprom_method, QByteArray(1, 0)).size()), 1);
        // The memory is not empty before the upload, so a size of two later on shows replacement
        // and not addition.
        QVERIFY(host.image(1).eprom_method().stages.size() > 0);

        host.write(1, param_mode, QByteArray(1, 7));
        host.write(1, param_method, wire(two_stage_method(QStringLiteral("First"))));
        method_full_t second = two_stage_method(QStringLiteral("Second"));
        // The second method differs in id, name and stage count, so the stage check after the
        // readback can tell which of the two came back.
        second.method.id = 8;
        second.stages.resize(1);
        host.write(1, param_method, wire(second));
        QCOMPARE(int(module.channel(1)->memory().size()), 2);
        QCOMPARE(module.channel(1)->method().stages.size(), std::size_t(0)); // the current method is untouched

        const QStringList names { QStringLiteral("First"), QStringLiteral("Second") };
        for (int i = 0; i < 2; ++i) {
            // Memory indexes count from 0, unlike the result series numbers. Index 2 is therefore
            // already past the end and gets no reply.
            QCOMPARE(int(host.write(1, param_eprom_method, QByteArray(1, char(i))).size()), 1);
            QCOMPARE(method_name(host.image(1).eprom_method().method), names[i]);
        }
        QCOMPARE(int(host.image(1).eprom_method().stages.size()), 1);
        QVERIFY(host.write(1, param_eprom_method, QByteArray(1, 2)).empty());

        // Memory upload ended with the request: the next method is the current one again.
        host.write(1, param_method, wire(second));
        QCOMPARE(int(module.channel(1)->memory().size()), 2);
        QCOMPARE(int(module.channel(1)->method().stages.size()), 1);
    }

    void errorAtATime_pausesUntilResetAndResumed()
    {
        TavoSimModule module(one_channel(), 25, 1);
        // The fault raises error 16 on channel 1 after 100 s.
        module.schedule({ sim_channel_fault::error, 1, 16, 100 });
        sim_host host(module);
        host.open(1);
        host.write(1, param_method, wire(two_stage_method()));
        host.write(1, param_state, u16_value(state_running));
        module.advance(150);
        host.read(1, { param_state, param_error, param_mode, param_work_time });
        QCOMPARE(value(host, param_error).to_u32(), 16u);
        QCOMPARE(value(host, param_state).to_u16(), quint16(state_paused | state_reset_error));
        QCOMPARE(value(host, param_mode).to_u32(), 2u);
        // 100 s are one minute and 40 seconds, listed with the seconds first. The module was
        // advanced by 150 s, so the work time stopped when the error came.
        QCOMPARE(value(host, param_work_time).to_hms(), (hms_t { 40, 1, 0 }));

        // A start command is ignored while the error stands. The error has to be cleared first by
        // writing the state with the reset bit, and running again then takes a separate start
        // command.
        host.write(1, param_state, u16_value(state_running));
        QVERIFY(!module.channel(1)->running());
        host.write(1, param_state, u16_value(value(host, param_state).to_u16() | state_reset_error));
        QCOMPARE(value(host, param_error).to_u32(), 0u);
        host.write(1, param_state, u16_value(state_running));
        QVERIFY(module.channel(1)->running());
    }

    void overheat_stopsTheChannelWithItsError()
    {
        TavoSimModule module(one_channel(), 25, 1);
        module.schedule({ sim_channel_fault::overheat, 1, 0, 60 });
        sim_host host(module);
        host.open(1);
        method_full_t m = two_stage_method();
        // The first stage is stretched to four hours so that it can't finish before the channel
        // has grown hot enough.
        set_stage_finish_duration(m.stages[0], 4 * 3600);
        host.write(1, param_method, wire(m));
        host.write(1, param_state, u16_value(state_running));
        // Steps one second at a time and stops at the first error, so the temperature read below
        // is still that of the shutdown. The bound of 3600 steps keeps the test from hanging if
        // the error does not come.
        for (int i = 0; i < 3600 && !(value(host, param_error).to_u32()); ++i) {
            module.advance(1);
            host.read(1, { param_error });
        }
        host.read(1, { param_state, param_error, param_mode, param_temperature_main, param_results });
        QCOMPARE(value(host, param_error).to_u32(), 5u);
        QCOMPARE(value(host, param_mode).to_u32(), 8u);
        // Unlike the scheduled error above, an overheat leaves no paused bit: the method is over,
        // and the unfinished stage is put on record.
        QCOMPARE(value(host, param_state).to_u16(), quint16(state_reset_error));
        QVERIFY(value(host, param_temperature_main).to_fixed() >= TavoSimChannel::overheat_limit);
        QCOMPARE(int(host.image(1).results().size()), 1);
    }

    // The last argument of handle_frame() names the link a frame came in on. Channel 1 is opened
    // over link 1 and channel 2 over link 2, so closing link 1 must end one session and leave the
    // other.
    void linkClosed_endsTheSessionsItOpened()
    {
        TavoSimModule module(sim_config::default_channels(), 25, 1);
        std::vector<std::uint8_t> out;
        const QByteArray open = sim_host::frame(1, packet_type::session, QByteArray(1, 1));
        const QByteArray open2 = sim_host::frame(2, packet_type::session, QByteArray(1, 1));
        // The view is built on the array's own bytes, so the array is a named variable that lives
        // through the call.
        module.handle_frame(frame_view(reinterpret_cast<const std::uint8_t *>(open.constData())), out, 1);
        module.handle_frame(frame_view(reinterpret_cast<const std::uint8_t *>(open2.constData())), out, 2);
        module.link_closed(1);
        QVERIFY(!module.channel(1)->session_open());
        QVERIFY(module.channel(2)->session_open());
    }

    void sameSeed_sameRun()
    {
        // Runs the same commands on a fresh module and returns the image's values by value,
        // because the host and module are gone when the lambda returns.
        const auto run = [](std::uint32_t seed) {
            TavoSimModule module(sim_config::default_channels(), 25, seed);
            sim_host host(module);
            host.open(4);
            host.write(4, param_method, wire(two_stage_method()));
            host.write(4, param_state, u16_value(state_running));
            module.advance(450);
            host.read(4, { param_voltage, param_current, param_cells });
            return host.image(4).values();
        };
        QCOMPARE(run(9), run(9));
        // Another seed must show in the measured voltage; otherwise the comparison above would
        // also pass with a seed that is never used.
        QVERIFY(run(9).value(param_voltage) != run(10).value(param_voltage));
    }
};

// qExec() returns the number of failed tests, zero when all passed, and the caller receives it
// unchanged.
int run_sim_protocol_tests(int argc, char **argv)
{
    TestSimProtocol t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_simprotocol.moc"
