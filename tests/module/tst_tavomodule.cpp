/*
 * Exercises the module as a holder of device state: replies and reports go in as frames, and the
 * tests read back values, change marks, cells, results, series and methods. Reports count only
 * after a session reply has opened a session, so tests that feed reports begin with one, while
 * set_value and set_method work without it. Change marks pile up until clear_changed, which is why
 * many tests clear them just before the step they examine. Small helpers build the wire bytes of
 * the records.
 */
#include "method_wire.h"
#include "module_frames.h"
#include "module_tests.h"
#include "param_code.h"
#include "tavomodule.h"

#include <QtTest>

#include <cstring>

using namespace tavo;
using namespace module_testing;

namespace {

QByteArray method_bytes(const method_full_t &m)
{
    return to_bytes(method_to_wire(m));
}

// Builds a 26-byte record whose first byte is the key. The fill in the other bytes tells two
// records with the same key apart.
QByteArray result_record(quint8 key, quint8 fill)
{
    QByteArray bytes(26, char(fill));
    bytes[0] = char(key);
    return bytes;
}

// Lays out index, count and then the values of four bytes each; two values make 1 + 1 + 8 = 10
// bytes. The count is a single byte, so a series passed here must stay within 255 values.
QByteArray series_record(quint8 index, const QVector<quint32> &values)
{
    QByteArray bytes;
    bytes.append(char(index));
    bytes.append(char(values.size()));
    for (quint32 v : values)
        bytes += u32_bytes(v);
    return bytes;
}

// The cast to quint32 keeps the two's complement bits, so a negative temperature survives the
// trip: -500 goes out as 0xFFFFFE0C.
QByteArray cell_bytes(quint32 millivolts, qint32 thousandths)
{
    return u32_bytes(millivolts) + u32_bytes(quint32(thousandths));
}

} // namespace

// Qt Test calls the private slots as tests and runs a slot once per row of the matching _data
// slot. Each test builds its own module, so their order does not matter.
class TestTavoModule : public QObject
{
    Q_OBJECT

private slots:
    void construct_defaults();

    void setValue_changeRule_data();
    void setValue_changeRule();
    void report_sameValueTwice_changedOnce();

    void session_replyOpensAndForgetsEarlierValues_data();
    void session_replyOpensAndForgetsEarlierValues();
    void session_reportsNeedTheSessionByte_data();
    void session_reportsNeedTheSessionByte();
    void session_shortReplyIsIgnored();
    void resetSession_forgetsSessionOnly();

    void prevState_followsStateChanges();
    void pollDue_countsDownAndReloads();

    void pollSet_keepsOrderWithoutDuplicates();
    void pollSet_removalForgetsValues();

    void cells_countSizesListAndRecordsFillIt();
    void results_insertedByKeyWithoutReplacing();
    void resultSeries_indexRule();

    void methodReport_decodesIntoTheRightMethod_data();
    void methodReport_decodesIntoTheRightMethod();
    void methodReport_headerOnlyLeavesFreshMethod();
    void clearResults_emptiesRecordsAndValues();
    void clearMethod_leavesFreshMethod();
    void setMethod_installsLocally_data();
    void setMethod_installsLocally();
};

void TestTavoModule::construct_defaults()
{
    const TavoModule m(3, 1);
    QCOMPARE(m.channel(), quint16(3));
    QCOMPARE(m.mode(), 1);
    QCOMPARE(m.poll_period(), 1000);
    // A countdown of 0 makes the very first poll due at once.
    QCOMPARE(m.poll_countdown(), 0);
    QCOMPARE(m.session_arg(), 1);
    QCOMPARE(m.prev_state(), quint16(0));
    // The value that stands for "no session": the upper half, where the session number sits, is
    // 0xFFFF.
    QCOMPARE(m.session_value(), 0xFFFF0000u);
    QCOMPARE(m.color(), QStringLiteral("#4682b4"));
    QCOMPARE(m.box_number(), 0);
    QCOMPARE(m.device_number(), 0);
    QCOMPARE(m.cell_dU(), 0.0);
    QCOMPARE(m.cell_dT(), 0.0);
    QVERIFY(m.values().isEmpty());
    QVERIFY(m.changed().isEmpty());
    QVERIFY(m.poll_codes().empty());
    QVERIFY(m.cells().empty());
    // Both methods start out the same, with marker 0xAA, one cycle, id 0xFFFF and no stages. The
    // tests below call a method fresh when it is back in this state.
    for (const method_full_t &method : { m.method(), m.eprom_method() }) {
        QCOMPARE(method.method.marker, quint8(0xAA));
        QCOMPARE(method.method.cycles, quint8(1));
        QCOMPARE(quint16(method.method.id), quint16(0xFFFF));
        QVERIFY(method.stages.empty());
    }
}

// A value counts as changed when its size or one of its first eight bytes differs. Differences
// further back are not noticed, and the rows for byte 8 and byte 9 pin that border.
void TestTavoModule::setValue_changeRule_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<bool>("taken");

    const QByteArray ten = QByteArray::fromHex("01020304050607080910");
    QByteArray ninth_differs = ten;
    ninth_differs[8] = '\x7F';
    QByteArray eighth_differs = ten;
    eighth_differs[7] = '\x7F';

    QTest::newRow("new code") << QByteArray() << u16_bytes(5) << true;
    QTest::newRow("same value") << u16_bytes(5) << u16_bytes(5) << false;
    QTest::newRow("other value") << u16_bytes(5) << u16_bytes(6) << true;
    // The leading bytes are equal here because unused bytes are zero, so only the size tells the
    // two values apart.
    QTest::newRow("same bytes, other size") << QByteArray::fromHex("0500") << QByteArray::fromHex("05") << true;
    QTest::newRow("differs in byte 8") << ten << eighth_differs << true;
    // Index 8 is the ninth byte, just outside the compared part, so the old value stays and no
    // change is marked.
    QTest::newRow("differs only after byte 8") << ten << ninth_differs << false;
}

void TestTavoModule::setValue_changeRule()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, incoming);
    QFETCH(bool, taken);

    TavoModule m(1, 1);
    // An empty held value means the code is not set beforehand, which makes the incoming value the
    // first one.
    if (!held.isEmpty())
        m.set_value(param_voltage, param_variant::from_bytes(held));
    // Drops the mark left by the first set_value; otherwise the code would look changed even when
    // the second value is refused.
    m.clear_changed();
    m.set_value(param_voltage, param_variant::from_bytes(incoming));

    QCOMPARE(m.changed().contains(param_voltage), taken);
    // A value that is not taken must leave the held one whole, including the bytes after the
    // eighth.
    QCOMPARE(m.values().value(param_voltage).bytes(), taken ? incoming : held);
    if (taken)
        QCOMPARE(m.changed().value(param_voltage).bytes(), incoming);
}

void TestTavoModule::report_sameValueTwice_changedOnce()
{
    TavoModule m(1, 1);
    open_session(m);
    const frame_bytes report = report_frame(entry(param_voltage, u32_bytes(28800)));
    QCOMPARE(feed(m, report), 1);
    m.clear_changed();
    // The identical frame brings no change: feed gives the number of codes marked as changed, and
    // the marks were cleared just before.
    QCOMPARE(feed(m, report), 0);
    QVERIFY(m.changed().isEmpty());
}

void TestTavoModule::session_replyOpensAndForgetsEarlierValues_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("type 16") << 16;
    QTest::newRow("type 17") << 17;
}

void TestTavoModule::session_replyOpensAndForgetsEarlierValues()
{
    QFETCH(int, type);
    TavoModule m(1, 1);
    // These values are set without a session, so the reply has something to forget.
    m.set_value(param_voltage, param_variant::from_u32(12000));
    m.set_value(param_current, param_variant::from_u32(500));
    m.set_poll_countdown(700);

    // Bytes after the first four are not part of the session value.
    const int changed = feed(m, session_reply_frame(QByteArray::fromHex("01002b00ee"), std::uint8_t(type)));
    QCOMPARE(changed, 1);
    // The bytes 01 00 2B 00 read little-endian give 0x002B0001; the upper half, 0x002B, is the
    // session number that reports must carry.
    QCOMPARE(m.session_value(), 0x002B0001u);
    QCOMPARE(m.values().keys(), QList<int> { param_session });
    QCOMPARE(m.changed().keys(), QList<int> { param_session });
    // The countdown drops from 700 to 0, so the new session is polled without waiting out the old
    // period.
    QCOMPARE(m.poll_countdown(), 0);

    // The result is 2 because the session code is still marked from the reply and the voltage is
    // added to it.
    QCOMPARE(feed(m, report_frame(entry(param_voltage, u32_bytes(13000)), 0x2B)), 2);
    QCOMPARE(m.values().value(param_voltage).to_u32(), 13000u);
}

void TestTavoModule::session_reportsNeedTheSessionByte_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("sessionByte");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no session yet, 0x2B") << QByteArray() << 0x2B << false;
    // Without a session the upper half is 0xFFFF, and comparing only its low byte would let this
    // report through.
    QTest::newRow("no session yet, 0xFF") << QByteArray() << 0xFF << false;
    // The low half of the "no session" value is 0, and that must not match a report either.
    QTest::newRow("no session yet, 0x00") << QByteArray() << 0x00 << false;
    QTest::newRow("session 0x2B, report 0x2B") << QByteArray::fromHex("01002b00") << 0x2B << true;
    QTest::newRow("session 0x2B, report 0x2C") << QByteArray::fromHex("01002b00") << 0x2C << false;
    QTest::newRow("session 0x2B, report 0x00") << QByteArray::fromHex("01002b00") << 0x00 << false;
    // A session number past one byte matches no report.
    QTest::newRow("session 0x012B, report 0x2B") << QByteArray::fromHex("01002b01") << 0x2B << false;
}

void TestTavoModule::session_reportsNeedTheSessionByte()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, sessionByte);
    QFETCH(bool, accepted);

    TavoModule m(1, 1);
    if (!reply.isEmpty())
        feed(m, session_reply_frame(reply));
    m.clear_changed();
    feed(m, report_frame(entry(param_current, u32_bytes(1500)), std::uint8_t(sessionByte)));
    QCOMPARE(m.values().contains(param_current), accepted);
    QCOMPARE(m.changed().contains(param_current), accepted);
}

void TestTavoModule::session_shortReplyIsIgnored()
{
    TavoModule m(1, 1);
    open_session(m);
    feed(m, report_frame(entry(param_current, u32_bytes(1500))));
    // Two bytes cannot fill a four-byte session value. The 1 is the current still marked from the
    // report before; the reply adds no mark and forgets nothing.
    QCOMPARE(feed(m, session_reply_frame(QByteArray::fromHex("0000"))), 1);
    QCOMPARE(m.session_value(), 0x002B0001u);
    QCOMPARE(m.values().value(param_current).to_u32(), 1500u);
}

void TestTavoModule::resetSession_forgetsSessionOnly()
{
    TavoModule m(1, 1);
    open_session(m);
    feed(m, report_frame(entry(param_state, u16_bytes(0x20)) + entry(param_current, u32_bytes(1500))));
    feed(m, report_frame(entry(param_state, u16_bytes(0x40))));
    // Reloads the countdown to the full period, so that the 0 checked after the reset is the work
    // of reset_session.
    m.poll_due(0);
    QVERIFY(m.prev_state() != 0);

    m.reset_session();
    QCOMPARE(m.session_value(), 0xFFFF0000u);
    QVERIFY(!m.values().contains(param_session));
    // Measured values outlive the reset, in contrast to a new session reply, which drops them.
    QCOMPARE(m.values().value(param_current).to_u32(), 1500u);
    QCOMPARE(m.prev_state(), quint16(0));
    QVERIFY(m.changed().isEmpty());
    QCOMPARE(m.poll_countdown(), 0);
    // With the session gone the report is refused, although its session byte was accepted a moment
    // ago.
    QCOMPARE(feed(m, report_frame(entry(param_current, u32_bytes(1600)))), 0);
}

// The previous state moves only when the state really changes. The sequence 0x20, 0x40, 0x40, 0
// gives 0, 0x20, 0x20, 0x40.
void TestTavoModule::prevState_followsStateChanges()
{
    TavoModule m(1, 1);
    open_session(m);
    feed(m, report_frame(entry(param_state, u16_bytes(0x20))));
    // The first state has no predecessor, so the previous state stays 0.
    QCOMPARE(m.prev_state(), quint16(0));
    feed(m, report_frame(entry(param_state, u16_bytes(0x40))));
    QCOMPARE(m.prev_state(), quint16(0x20));
    // An unchanged state keeps the state it came from.
    feed(m, report_frame(entry(param_state, u16_bytes(0x40))));
    QCOMPARE(m.prev_state(), quint16(0x20));
    feed(m, report_frame(entry(param_state, u16_bytes(0))));
    QCOMPARE(m.prev_state(), quint16(0x40));
}

// Each call takes the elapsed milliseconds off the countdown. At zero or below the poll is due and
// the countdown starts again from the period: 1000 - 400 leaves 600, and a further 600 makes it
// due.
void TestTavoModule::pollDue_countsDownAndReloads()
{
    TavoModule m(1, 1);
    QVERIFY(m.poll_due(0));
    QCOMPARE(m.poll_countdown(), 1000);
    QVERIFY(!m.poll_due(400));
    QCOMPARE(m.poll_countdown(), 600);
    QVERIFY(m.poll_due(600));
    QCOMPARE(m.poll_countdown(), 1000);
    QVERIFY(m.poll_due(5000));
    m.set_poll_period(250);
    m.set_poll_countdown(0);
    // The largest int as elapsed time must still be handled: 0 - 2147483647 fits in an int, and
    // the countdown reloads to the new period of 250.
    QVERIFY(m.poll_due(2147483647));
    QCOMPARE(m.poll_countdown(), 250);
}

// The set stays sorted and free of duplicates whether codes come one at a time or as a list.
// Removing 99, which is not in it, has no effect.
void TestTavoModule::pollSet_keepsOrderWithoutDuplicates()
{
    TavoModule m(1, 1);
    m.add_poll_code(6);
    m.add_poll_code(4);
    m.add_poll_code(6);
    QCOMPARE(m.poll_codes(), (std::vector<quint8> { 4, 6 }));
    m.add_poll_codes({ 12, 1, 4, 12, 2 });
    QCOMPARE(m.poll_codes(), (std::vector<quint8> { 1, 2, 4, 6, 12 }));
    m.remove_poll_codes({ 2, 12, 99 });
    QCOMPARE(m.poll_codes(), (std::vector<quint8> { 1, 4, 6 }));
}

void TestTavoModule::pollSet_removalForgetsValues()
{
    TavoModule m(1, 1);
    open_session(m);
    m.add_poll_codes({ param_current, param_voltage });
    feed(m,
        report_frame(entry(param_current, u32_bytes(1500)) + entry(param_voltage, u32_bytes(28000))
            + entry(param_error, u32_bytes(3))));

    // Taking a code out of the poll set also drops its value and its change mark, so no stale
    // reading stays behind.
    m.remove_poll_code(param_current);
    QVERIFY(!m.values().contains(param_current));
    QVERIFY(!m.changed().contains(param_current));
    QVERIFY(m.values().contains(param_voltage));

    // A code outside the poll set keeps its value.
    m.remove_poll_code(param_error);
    QCOMPARE(m.values().value(param_error).to_u32(), 3u);
    QVERIFY(m.changed().contains(param_error));
}

void TestTavoModule::cells_countSizesListAndRecordsFillIt()
{
    TavoModule m(1, 1);
    open_session(m);
    // The count entry creates the list with default records; cell records alone do not make it
    // grow.
    feed(m, report_frame(entry(param_cell_count, u16_bytes(4))));
    QCOMPARE(m.cells().size(), std::size_t(4));
    QVERIFY(m.cells()[3] == cell_record_t {});
    m.clear_changed();

    QByteArray records;
    for (int i = 0; i < 4; ++i)
        records += cell_bytes(quint32(2000 + i), -500 + i);
    // Four records arrive in one entry and leave a single change mark.
    QCOMPARE(feed(m, report_frame(entry(param_cells, records))), 1);
    const cell_records_t cells = m.cells();
    QCOMPARE(cells.size(), std::size_t(4));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(cells[std::size_t(i)].voltage, quint32(2000 + i));
        QCOMPARE(cells[std::size_t(i)].temperature, qint32(-500 + i));
    }
    // The mark for cells has size 0, yet its first four buffer bytes hold the number of cells. The
    // count is therefore read from the raw buffer, as bytes() stops at the size.
    const param_variant marked = m.changed().value(param_cells);
    QCOMPARE(marked.size, 0u);
    QCOMPARE(param_variant::from_bytes(QByteArray(reinterpret_cast<const char *>(marked.value), 4)).to_u32(), 4u);
    QVERIFY(!m.values().contains(param_cells));

    // A smaller count cuts the list from the end and keeps the records in front, so cell 1 still
    // reads 2001.
    feed(m, report_frame(entry(param_cell_count, u16_bytes(2))));
    QCOMPARE(m.cells().size(), std::size_t(2));
    QCOMPARE(m.cells()[1].voltage, 2001u);
}

// Records are put in place by key whatever order they arrive in, and a key already present keeps
// its first record. Keys 3 and 1 come first, then 2, a second 3 and 10 to 19, which makes 2 + 1 +
// 10 = 13 records.
void TestTavoModule::results_insertedByKeyWithoutReplacing()
{
    TavoModule m(1, 1);
    open_session(m);
    feed(m, report_frame(entry(param_results, result_record(3, 0xA0) + result_record(1, 0xA1))));
    // 0xFF: the records run to the end of the data, past what a length byte can say.
    QByteArray many = result_record(2, 0xB2) + result_record(3, 0xB3);
    for (quint8 key = 10; key < 20; ++key)
        many += result_record(key, key);
    feed(m, report_frame(raw_entry(param_results, 0xFF, many)));

    const result_records_t results = m.results();
    QCOMPARE(results.size(), std::size_t(13));
    // Strictly rising keys prove both the order and the absence of duplicates.
    for (std::size_t i = 1; i < results.size(); ++i)
        QVERIFY(results[i - 1].key() < results[i].key());
    QCOMPARE(results[1].key(), quint8(2));
    QCOMPARE(results[2].key(), quint8(3));
    // The last byte is still the fill of the first record with key 3, not the 0xB3 of the later
    // one.
    QCOMPARE(results[2].bytes[25], std::uint8_t(0xA0));
    QCOMPARE(m.values().value(param_results).to_u32(), 13u);
}

// A series whose index is already held is ignored, even with other values. A higher index is
// appended, and gaps are allowed: 3 follows 1 directly.
void TestTavoModule::resultSeries_indexRule()
{
    TavoModule m(1, 1);
    open_session(m);
    feed(m, report_frame(entry(param_result_series, series_record(1, { 0x0BB80FA0, 7 }))));
    feed(m, report_frame(entry(param_result_series, series_record(1, { 99 }))));
    QCOMPARE(m.result_series().size(), std::size_t(1));
    feed(m, report_frame(entry(param_result_series, series_record(3, { 5, 6 }))));

    const result_series_list_t series = m.result_series();
    QCOMPARE(series.size(), std::size_t(2));
    QCOMPARE(series[0].index, quint8(1));
    QCOMPARE(series[0].values, (std::vector<quint32> { 0x0BB80FA0, 7 }));
    QCOMPARE(series[1].index, quint8(3));
    QCOMPARE(series[1].values, (std::vector<quint32> { 5, 6 }));
    QCOMPARE(m.values().value(param_result_series).to_u32(), 2u);
}

// The stage counts lie on both sides of the point where a method no longer fits a length byte, for
// each of the two methods.
void TestTavoModule::methodReport_decodesIntoTheRightMethod_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stages");
    QTest::newRow("current method, short entry") << int(param_method) << 2;
    QTest::newRow("current method, 0xFF entry") << int(param_method) << 9;
    QTest::newRow("memory method, short entry") << int(param_eprom_method) << 1;
    QTest::newRow("memory method, 0xFF entry") << int(param_eprom_method) << 12;
}

void TestTavoModule::methodReport_decodesIntoTheRightMethod()
{
    QFETCH(int, code);
    QFETCH(int, stages);

    TavoModule m(1, 1);
    open_session(m);
    // Gives the current method five stages, so a report for the memory method that landed in the
    // wrong place would be noticed.
    m.set_method(sample_method(5));
    m.clear_changed();
    const method_full_t sent = sample_method(stages);
    const QByteArray data = entry(std::uint8_t(code), method_bytes(sent));
    // Checks the test data itself: above six stages the entry has to use the 0xFF length,
    // otherwise the rows would not cover both forms.
    QCOMPARE(data.at(1) == '\xFF', stages > 6);
    feed(m, report_frame(data));

    const method_full_t got = code == param_method ? m.method() : m.eprom_method();
    const method_full_t other = code == param_method ? m.eprom_method() : m.method();
    QCOMPARE(got.stages.size(), std::size_t(stages));
    QCOMPARE(double(got.method.current), 12.5);
    QCOMPARE(quint16(got.method.id), quint16(42));
    // Stage positions count from 1, so the last one equals the number of stages.
    QCOMPARE(got.stages.back().pos, quint8(stages));
    QCOMPARE(m.values().value(code).to_u32(), quint32(stages));
    QCOMPARE(m.changed().value(code).to_u32(), quint32(stages));
    // The other method is untouched: still empty for the memory method, still five stages for the
    // current one.
    QCOMPARE(other.stages.size(), std::size_t(code == param_method ? 0 : 5));
}

// A header without stages does not install its fields. The sample carries id 42 and current 12.5,
// but the module ends up with a fresh method, records a count of 0 and goes on to the next entry.
void TestTavoModule::methodReport_headerOnlyLeavesFreshMethod()
{
    TavoModule m(1, 1);
    open_session(m);
    m.set_method(sample_method(3));
    const QByteArray header = method_bytes(sample_method(0));
    QCOMPARE(header.size(), 48);
    feed(m, report_frame(entry(param_method, header) + entry(param_current, u32_bytes(1))));

    QVERIFY(m.method().stages.empty());
    QCOMPARE(quint16(m.method().method.id), quint16(0xFFFF));
    QCOMPARE(double(m.method().method.current), 0.0);
    QCOMPARE(m.values().value(param_method).to_u32(), 0u);
    QCOMPARE(m.values().value(param_current).to_u32(), 1u);
}

void TestTavoModule::clearResults_emptiesRecordsAndValues()
{
    TavoModule m(1, 1);
    open_session(m);
    feed(m,
        report_frame(entry(param_results, result_record(1, 0)) + entry(param_result_series, series_record(1, { 1 }))));
    m.clear_changed();

    // Both codes read as empty values afterwards and are marked, so whoever follows the changes
    // learns that the lists are gone.
    m.clear_results();
    QVERIFY(m.results().empty());
    QVERIFY(m.result_series().empty());
    QCOMPARE(m.values().value(param_results).size, 0u);
    QCOMPARE(m.values().value(param_result_series).size, 0u);
    QVERIFY(m.changed().contains(param_results));
    QVERIFY(m.changed().contains(param_result_series));
    // Records arriving afterwards start from an empty list.
    feed(m, report_frame(entry(param_result_series, series_record(1, { 2 }))));
    // Index 1 is accepted again because the index rule looks at the list as it is now, and that
    // was emptied.
    QCOMPARE(m.result_series().size(), std::size_t(1));
}

void TestTavoModule::clearMethod_leavesFreshMethod()
{
    TavoModule m(1, 1);
    m.set_method(sample_method(3));
    m.clear_changed();
    m.clear_method();
    QVERIFY(m.method().stages.empty());
    QCOMPARE(quint16(m.method().method.id), quint16(0xFFFF));
    // The value here is a four-byte zero, a stage count, and not an empty value as after
    // clear_results.
    QCOMPARE(m.values().value(param_method).size, 4u);
    QCOMPARE(m.values().value(param_method).to_u32(), 0u);
    QVERIFY(m.changed().contains(param_method));
}

void TestTavoModule::setMethod_installsLocally_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("expectedId");
    QTest::newRow("no library id") << 0xFFFF << 0;
    QTest::newRow("library id kept") << 7 << 7;
}

void TestTavoModule::setMethod_installsLocally()
{
    QFETCH(int, id);
    QFETCH(int, expectedId);

    // This m is the method handed in; the module under test is called module here.
    method_full_t m = sample_method(3);
    m.method.id = quint16(id);
    // Marker and stage count are given wrong on purpose of the check below: the module must set
    // 0xAA itself and count the stages in the list, 3 instead of 9.
    m.method.marker = 0;
    m.method.stages_count = 9;
    TavoModule module(1, 1);
    module.set_method(m);

    const method_full_t held = module.method();
    // An id of 0xFFFF becomes 0 on installing, so a set method differs from a fresh one; other ids
    // such as 7 stay.
    QCOMPARE(quint16(held.method.id), quint16(expectedId));
    QCOMPARE(held.method.marker, quint8(0xAA));
    QCOMPARE(held.method.stages_count, quint8(3));
    QCOMPARE(double(held.method.current), 12.5);
    QVERIFY(std::memcmp(held.method.name, m.method.name, 33) == 0);
    QCOMPARE(held.stages.size(), std::size_t(3));
    QVERIFY(same_stage(held.stages[2], m.stages[2]));
    QCOMPARE(module.values().value(param_method).to_u32(), 3u);
    QVERIFY(module.changed().contains(param_method));
    // Installing a method touches the current one only.
    QVERIFY(module.eprom_method().stages.empty());
}

int run_tavomodule_tests(int argc, char **argv)
{
    TestTavoModule t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_tavomodule.moc"
