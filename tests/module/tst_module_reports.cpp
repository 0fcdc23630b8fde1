/*
 * Feeds a module with an open session one malformed report per data row and compares what it then
 * holds: plain values, cell voltages, series count and method stage count. Many rows put a
 * well-formed entry beside the damaged part, so an entry that is lost, or read from the wrong
 * offset, shows up as a difference in the value map. The data function builds the bytes and the
 * expectations, and the test body uses a new module for each row, so nothing carries over.
 */
#include "method_wire.h"
#include "module_frames.h"
#include "module_tests.h"
#include "param_code.h"
#include "tavomodule.h"

#include <QtTest>

using namespace tavo;
using namespace module_testing;

// Malformed reports: what each one leaves behind, never touching memory outside the frame or the records.
class TestModuleReports : public QObject
{
    Q_OBJECT

private slots:
    void malformedReport_keepsWhatCanBeFound_data();
    void malformedReport_keepsWhatCanBeFound();
};

void TestModuleReports::malformedReport_keepsWhatCanBeFound_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<value_map>("values");
    QTest::addColumn<QVector<quint32>>("cellVoltages");
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<int>("methodStages");

    const QByteArray current = entry(param_current, u32_bytes(1500));
    const QByteArray voltage = entry(param_voltage, u32_bytes(28000));
    // A complete six-byte entry: code, length 4, four value bytes. It is buried in cut values and
    // slack, so a walk that resumed there would bring param_error into the held values.
    const QByteArray hidden = entry(param_error, u32_bytes(9));
    QByteArray four_cells;
    // Records are eight bytes, voltage then temperature. The voltages 2000 to 2003 tell which
    // records were taken.
    for (quint32 i = 0; i < 4; ++i)
        four_cells += u32_bytes(2000 + i) + u32_bytes(0);
    const QByteArray one_stage = to_bytes(method_to_wire(sample_method(1)));
    QByteArray record(26, '\x01');

    const value_map current_only { { param_current, u32_bytes(1500) } };
    const value_map voltage_only { { param_voltage, u32_bytes(28000) } };

    QTest::newRow("entry past the end ends the walk")
        << current + raw_entry(param_voltage, 10, u32_bytes(1)) << current_only << QVector<quint32> {} << 0 << 0;
    QTest::newRow("entries inside a cut entry are not read")
        << raw_entry(param_voltage, 12, hidden) << value_map {} << QVector<quint32> {} << 0 << 0;
    QTest::newRow("lone byte at the end")
        << current + QByteArray(1, char(param_voltage)) << current_only << QVector<quint32> {} << 0 << 0;
    // 200 bytes exceed the 128 a value can hold, but the length still leads to the voltage entry
    // behind it.
    QTest::newRow("value over 128 bytes skipped by its length")
        << raw_entry(param_values9, 200, QByteArray(200, '\x05')) + voltage << voltage_only << QVector<quint32> {} << 0
        << 0;
    // For this code 0xFF is a plain length of 255. Taken as "to the end of the data" it would
    // swallow the voltage entry.
    QTest::newRow("value of 255 bytes skipped") << raw_entry(param_values9, 0xFF, QByteArray(255, '\x05')) + voltage
                                                << voltage_only << QVector<quint32> {} << 0 << 0;
    QTest::newRow("value of exactly 128 bytes taken")
        << entry(param_values9, QByteArray(128, '\x05')) + voltage
        << value_map { { param_values9, QByteArray(128, '\x05') }, { param_voltage, u32_bytes(28000) } }
        << QVector<quint32> {} << 0 << 0;
    // The count of 2 sizes the list before the records arrive, so the third and fourth records
    // have no place to go.
    QTest::newRow("cell records beyond the list ignored")
        << entry(param_cell_count, u16_bytes(2)) + entry(param_cells, four_cells) + voltage
        << value_map { { param_cell_count, u16_bytes(2) }, { param_voltage, u32_bytes(28000) } }
        << QVector<quint32> { 2000, 2001 } << 0 << 0;
    QTest::newRow("cell records without a list ignored")
        << entry(param_cells, four_cells) + voltage << voltage_only << QVector<quint32> {} << 0 << 0;
    // Index 1 announces 5 values, which need 20 bytes, but only 4 follow, so no part of the series
    // is kept.
    QTest::newRow("series count past its length skipped")
        << entry(param_result_series, QByteArray::fromHex("0105") + u32_bytes(7)) + voltage << voltage_only
        << QVector<quint32> {} << 0 << 0;
    QTest::newRow("series shorter than its header skipped")
        << entry(param_result_series, QByteArray::fromHex("01")) + voltage << voltage_only << QVector<quint32> {} << 0
        << 0;
    QTest::newRow("series slack skipped with the entry")
        << entry(param_result_series, QByteArray::fromHex("0101") + u32_bytes(7) + hidden.left(2)) + voltage
        << value_map { { param_result_series, u32_bytes(1) }, { param_voltage, u32_bytes(28000) } }
        << QVector<quint32> {} << 1 << 0;
    QTest::newRow("method slack is not read as entries")
        << raw_entry(param_method, std::uint8_t(one_stage.size() + hidden.size()), one_stage + hidden) + voltage
        << value_map { { param_method, u32_bytes(1) }, { param_voltage, u32_bytes(28000) } } << QVector<quint32> {} << 0
        << 1;
    // With 0xFF the method runs to the end of the data, so the voltage entry has to stand before
    // it.
    QTest::newRow("0xFF method tail is not read as entries")
        << voltage + raw_entry(param_method, 0xFF, one_stage + hidden)
        << value_map { { param_method, u32_bytes(1) }, { param_voltage, u32_bytes(28000) } } << QVector<quint32> {} << 0
        << 1;
    // 20 bytes do not fill the 48-byte header. The method gets no stages, yet a stage count of 0
    // is recorded.
    QTest::newRow("0xFF method shorter than its header")
        << voltage + raw_entry(param_method, 0xFF, one_stage.left(20))
        << value_map { { param_method, u32_bytes(0) }, { param_voltage, u32_bytes(28000) } } << QVector<quint32> {} << 0
        << 0;
    QTest::newRow("result slack is not read as entries")
        << raw_entry(param_results, std::uint8_t(record.size() + hidden.size()), record + hidden) + voltage
        << value_map { { param_results, u32_bytes(1) }, { param_voltage, u32_bytes(28000) } } << QVector<quint32> {}
        << 0 << 0;
    // A method entry of length zero does not even record a count, unlike the short method above.
    QTest::newRow("entries without value skipped")
        << raw_entry(param_voltage, 0, {}) + raw_entry(param_method, 0, {}) + current << current_only
        << QVector<quint32> {} << 0 << 0;
    QTest::newRow("session code in a report changes nothing")
        << entry(param_session, u32_bytes(0)) + current << current_only << QVector<quint32> {} << 0 << 0;
}

void TestModuleReports::malformedReport_keepsWhatCanBeFound()
{
    QFETCH(QByteArray, data);
    QFETCH(value_map, values);
    QFETCH(QVector<quint32>, cellVoltages);
    QFETCH(int, seriesCount);
    QFETCH(int, methodStages);

    TavoModule m(1, 1);
    open_session(m);
    feed(m, report_frame(data));

    // The expected maps carry no session code although opening the session stores one; the session
    // value is compared separately.
    QCOMPARE(held_values(m), values);
    QCOMPARE(m.session_value(), 0x002B0001u);
    QVector<quint32> voltages;
    for (const cell_record_t &cell : m.cells())
        voltages.append(cell.voltage);
    QCOMPARE(voltages, cellVoltages);
    QCOMPARE(int(m.result_series().size()), seriesCount);
    QCOMPARE(int(m.method().stages.size()), methodStages);
}

int run_module_report_tests(int argc, char **argv)
{
    TestModuleReports t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_module_reports.moc"
