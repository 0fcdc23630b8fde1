/*
 * Checks the conversion between method_full_t and its wire form, a 48-byte header followed by 32
 * bytes per stage, in both directions. Encoding is checked by reading fixed offsets, decoding both
 * on the encoder's output and on bytes set by hand. Byte 43 of the header holds k, the number of
 * decimals kept in the current and voltage words, and most of the scaling rows are about how it is
 * chosen. Functions ending in _data supply the rows for the test of the same name.
 */
#include "method_wire.h"
#include "module_frames.h"
#include "module_tests.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

using namespace tavo;
using namespace module_testing;

namespace {

// Does no bounds check: two bytes must exist from offset on. The bytes need not be aligned.
quint16 u16_at(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    return qFromLittleEndian<quint16>(bytes.data() + offset);
}

method_full_t with_values(double current, double voltage, double capacity)
{
    method_full_t m;
    m.method.current = current;
    m.method.voltage = voltage;
    m.method.capacity = capacity;
    return m;
}

} // namespace

class TestMethodWire : public QObject
{
    Q_OBJECT

private slots:
    void encode_headerAndStages();
    void decode_givesBackTheExample();

    void encode_scaledValues_data();
    void encode_scaledValues();
    void decode_scaledValues_data();
    void decode_scaledValues();

    void decode_sortsStagesByPos();
    void decode_shortValueLeavesFreshMethod_data();
    void decode_shortValueLeavesFreshMethod();
    void decode_takesOnlyWholeStages();
};

void TestMethodWire::encode_headerAndStages()
{
    const method_full_t m = sample_method(2);
    const std::vector<std::uint8_t> wire = method_to_wire(m);

    QCOMPARE(wire.size(), std::size_t(48 + 2 * 32));
    QCOMPARE(wire[0], std::uint8_t(0xAA));
    // The name fills bytes 1 to 33, directly before the current word at 34.
    QVERIFY(std::memcmp(wire.data() + 1, m.method.name, 33) == 0);
    QCOMPARE(u16_at(wire, 34), quint16(1250));
    QCOMPARE(u16_at(wire, 36), quint16(2880));
    QCOMPARE(wire[38], std::uint8_t(1));
    QCOMPARE(wire[39], std::uint8_t(2));
    QCOMPARE(wire[40], std::uint8_t(3));
    QCOMPARE(wire[41], std::uint8_t(4));
    QCOMPARE(wire[42], std::uint8_t(2));
    // This 2 is k, not the stage count in the byte before: 12.5 and 28.8 are stored times 100, as
    // 1250 and 2880.
    QCOMPARE(wire[43], std::uint8_t(2));
    QCOMPARE(u16_at(wire, 44), quint16(42));
    // The rate word is current / capacity * 10000, here 12.5 / 100 * 10000 = 1250. It equals the
    // current word only because the capacity is 100.
    QCOMPARE(u16_at(wire, 46), quint16(1250));
    for (std::size_t i = 0; i < m.stages.size(); ++i) {
        stage_t expected = m.stages[i];
        // The encoder writes the method's id into each stage, so the sample's 701 and 702 both
        // become 42.
        expected.id = 42;
        QVERIFY2(std::memcmp(wire.data() + 48 + 32 * i, &expected, 32) == 0, "stage bytes, id replaced");
    }
}

void TestMethodWire::decode_givesBackTheExample()
{
    const method_full_t m = sample_method(3);
    const std::vector<std::uint8_t> wire = method_to_wire(m);
    method_full_t back;
    QCOMPARE(method_from_wire(wire.data(), wire.size(), back), std::size_t(3));

    QCOMPARE(back.method.marker, quint8(0xAA));
    QVERIFY(std::memcmp(back.method.name, m.method.name, 33) == 0);
    // QCOMPARE compares doubles with a small tolerance, so 28.8 need not come back bit for bit.
    QCOMPARE(double(back.method.current), 12.5);
    QCOMPARE(double(back.method.voltage), 28.8);
    QCOMPARE(double(back.method.capacity), 100.0);
    QCOMPARE(back.method.hours, quint8(1));
    QCOMPARE(back.method.minutes, quint8(2));
    QCOMPARE(back.method.seconds, quint8(3));
    QCOMPARE(back.method.cycles, quint8(4));
    QCOMPARE(back.method.stages_count, quint8(3));
    QCOMPARE(quint16(back.method.id), quint16(42));
    QCOMPARE(back.stages.size(), std::size_t(3));
    for (std::size_t i = 0; i < back.stages.size(); ++i) {
        stage_t expected = m.stages[i];
        expected.id = 42;
        QVERIFY(same_stage(back.stages[i], expected));
    }
}

void TestMethodWire::encode_scaledValues_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("capacity");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("currentWord");
    QTest::addColumn<int>("voltageWord");
    QTest::addColumn<int>("rateWord");

    QTest::newRow("example") << 12.5 << 28.8 << 100.0 << 2 << 1250 << 2880 << 1250;
    // 655.35 * 100 = 65535 just fits 16 bits. Current equals capacity, so the rate is 10000.
    QTest::newRow("largest for k = 2") << 655.35 << 655.35 << 655.35 << 2 << 65535 << 65535 << 10000;
    // 1000 * 100 would exceed 65535, so k drops to 1 and both words are stored times 10. The
    // voltage follows although it would have fitted.
    QTest::newRow("1000 A uses k = 1") << 1000.0 << 28.8 << 500.0 << 1 << 10000 << 288 << 20000;
    QTest::newRow("voltage alone decides k = 1") << 10.0 << 700.0 << 100.0 << 1 << 100 << 7000 << 1000;
    // 12.9 becomes 12 and 199.9 becomes 199. The rate comes from the unrounded current, giving
    // 1290 where 0.12 would give 1200.
    QTest::newRow("truncated toward zero") << 0.129 << 1.999 << 1.0 << 2 << 12 << 199 << 1290;
    // In binary, 0.29 * 100 comes out just below 29, and plain truncation would store 28.
    QTest::newRow("binary representation does not lose a unit") << 0.29 << 2.01 << 1.0 << 2 << 29 << 201 << 2900;
    QTest::newRow("largest for k = 1") << 6553.5 << 1.0 << 6553.5 << 1 << 65535 << 10 << 10000;
    QTest::newRow("too large for k = 1 falls to k = 0") << 7000.0 << 1.0 << 7000.0 << 0 << 7000 << 1 << 10000;
    // With k already 0 there is no smaller scale left, so 200000 wraps to 3392. The rate still
    // uses the full current: 200000 / 1000000 * 10000 = 2000.
    QTest::newRow("k = 0 past 16 bits keeps the low 16 bits") << 200000.0 << 48.0 << 1.0e6 << 0 << 200000 % 65536 << 48 << 2000;
    // A capacity of 0 must not be divided by; it is stored as rate 0, which decodes back to
    // capacity 0.
    QTest::newRow("no capacity gives rate 0") << 12.5 << 28.8 << 0.0 << 2 << 1250 << 2880 << 0;
    QTest::newRow("rate keeps the low 16 bits") << 100.0 << 12.0 << 1.0 << 2 << 10000 << 1200 << 1000000 % 65536;
    QTest::newRow("rate truncated") << 12.5 << 12.0 << 3.0 << 2 << 1250 << 1200 << 41666;
}

void TestMethodWire::encode_scaledValues()
{
    QFETCH(double, current);
    QFETCH(double, voltage);
    QFETCH(double, capacity);
    QFETCH(int, k);
    QFETCH(int, currentWord);
    QFETCH(int, voltageWord);
    QFETCH(int, rateWord);

    const std::vector<std::uint8_t> wire = method_to_wire(with_values(current, voltage, capacity));
    QCOMPARE(int(wire[43]), k);
    QCOMPARE(int(u16_at(wire, 34)), currentWord);
    QCOMPARE(int(u16_at(wire, 36)), voltageWord);
    QCOMPARE(int(u16_at(wire, 46)), rateWord);
}

void TestMethodWire::decode_scaledValues_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("currentWord");
    QTest::addColumn<int>("voltageWord");
    QTest::addColumn<int>("rateWord");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("capacity");

    // Capacity is not on the wire and is worked out as current * 10000 / rate: 12.5 * 10000 / 1250
    // = 100.
    QTest::newRow("k = 2") << 2 << 1250 << 2880 << 1250 << 12.5 << 28.8 << 100.0;
    QTest::newRow("k = 1") << 1 << 10000 << 288 << 20000 << 1000.0 << 28.8 << 500.0;
    QTest::newRow("k = 0") << 0 << 3000 << 48 << 5000 << 3000.0 << 48.0 << 6000.0;
    QTest::newRow("rate 0 means no capacity") << 2 << 1250 << 2880 << 0 << 12.5 << 28.8 << 0.0;
}

void TestMethodWire::decode_scaledValues()
{
    QFETCH(int, k);
    QFETCH(int, currentWord);
    QFETCH(int, voltageWord);
    QFETCH(int, rateWord);
    QFETCH(double, current);
    QFETCH(double, voltage);
    QFETCH(double, capacity);

    // One empty stage follows the header because a value of 48 bytes or less decodes to a fresh
    // method. The marker and stage count stay 0, so the scaled values have to decode without them.
    std::vector<std::uint8_t> wire(48 + 32, 0);
    qToLittleEndian(quint16(currentWord), wire.data() + 34);
    qToLittleEndian(quint16(voltageWord), wire.data() + 36);
    wire[43] = std::uint8_t(k);
    qToLittleEndian(quint16(rateWord), wire.data() + 46);

    method_full_t m;
    method_from_wire(wire.data(), wire.size(), m);
    QCOMPARE(double(m.method.current), current);
    QCOMPARE(double(m.method.voltage), voltage);
    QCOMPARE(double(m.method.capacity), capacity);
}

void TestMethodWire::decode_sortsStagesByPos()
{
    method_full_t m = sample_method(4);
    // The two swaps put the stages on the wire in the order 4, 3, 2, 1.
    std::swap(m.stages[0], m.stages[3]);
    std::swap(m.stages[1], m.stages[2]);
    const std::vector<std::uint8_t> wire = method_to_wire(m);

    method_full_t back;
    method_from_wire(wire.data(), wire.size(), back);
    QCOMPARE(back.stages.size(), std::size_t(4));
    for (std::size_t i = 0; i < back.stages.size(); ++i) {
        QCOMPARE(int(back.stages[i].pos), int(i) + 1);
        // The whole stage travels with its pos, not just the number.
        QCOMPARE(quint16(back.stages[i].ch_cur_rate), quint16(1000 * (i + 1)));
    }
}

void TestMethodWire::decode_shortValueLeavesFreshMethod_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    // A complete header without a single stage still counts as too short.
    QTest::newRow("header only") << 48;
}

void TestMethodWire::decode_shortValueLeavesFreshMethod()
{
    QFETCH(int, length);
    const std::vector<std::uint8_t> wire = method_to_wire(sample_method(2));
    // Starts from a filled method, so the checks below show that a failed decode clears old
    // contents instead of leaving them.
    method_full_t m = sample_method(2);
    QCOMPARE(method_from_wire(wire.data(), std::size_t(length), m), std::size_t(0));

    const method_full_t fresh = fresh_method();
    QVERIFY(std::memcmp(&m.method, &fresh.method, sizeof(method_t)) == 0);
    QCOMPARE(quint16(m.method.id), quint16(0xFFFF));
    QCOMPARE(m.method.cycles, quint8(1));
    QVERIFY(m.stages.empty());
}

void TestMethodWire::decode_takesOnlyWholeStages()
{
    std::vector<std::uint8_t> wire = method_to_wire(sample_method(2));
    // Leaves 111 bytes: the header, one whole stage and 31 bytes of the second. The header still
    // announces two stages, but the count returned follows the bytes present.
    wire.resize(wire.size() - 1);
    method_full_t m;
    QCOMPARE(method_from_wire(wire.data(), wire.size(), m), std::size_t(1));
    QCOMPARE(m.stages.size(), std::size_t(1));
    QCOMPARE(double(m.method.current), 12.5);
}

int run_method_wire_tests(int argc, char **argv)
{
    TestMethodWire t;
    // qExec returns the number of failed tests, or a nonzero value on other errors, which main
    // adds to its total.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_method_wire.moc"
