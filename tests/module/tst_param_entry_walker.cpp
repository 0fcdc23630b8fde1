/*
 * Runs the entry walker over hand-built byte strings and checks which entries it hands out and
 * whether it reports the data as cut short. An entry is a code byte, a length byte and the value,
 * and the rows concentrate on the length 0xFF, which means "to the end" for some codes and 255
 * bytes for others. The body collects entries until next() fails, and only then reads the
 * cut-short flag.
 */
#include "module_frames.h"
#include "module_tests.h"
#include "param_entry_walker.h"

#include <QtTest>

using namespace tavo;
using namespace module_testing;

namespace {

// An entry as the walker gave it: code, declared length, offset of the value in the data, value size.
struct walked
{
    int code;
    int declared;
    int offset;
    int size;

    // QCOMPARE on the two vectors compares their elements with this operator.
    friend bool operator==(const walked &a, const walked &b)
    {
        return a.code == b.code && a.declared == b.declared && a.offset == b.offset && a.size == b.size;
    }
};

using walk = QVector<walked>;

} // namespace

// Lets a walk travel through QVariant in the test table. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(walk)

class TestParamEntryWalker : public QObject
{
    Q_OBJECT

private slots:
    void walk_entries_data();
    void walk_entries();
};

void TestParamEntryWalker::walk_entries_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<walk>("expected");
    QTest::addColumn<bool>("cutShort");

    const QByteArray long_value(300, '\x11');

    QTest::newRow("empty data") << QByteArray() << walk {} << false;
    // The first entry takes bytes 0 to 3, so the second has its code at 4, its length at 5 and its
    // value at 6.
    QTest::newRow("entries back to back")
        << entry(4, u16_bytes(1000)) + entry(6, u32_bytes(12000)) << walk { { 4, 2, 2, 2 }, { 6, 4, 6, 4 } } << false;
    QTest::newRow("entry without value is given too")
        << raw_entry(12, 0, {}) + entry(1, u16_bytes(0x20)) << walk { { 12, 0, 2, 0 }, { 1, 2, 4, 2 } } << false;
    QTest::newRow("method with 0xFF runs to the end") << entry(1, u16_bytes(0x20)) + raw_entry(88, 0xFF, long_value)
                                                      << walk { { 1, 2, 2, 2 }, { 88, 0xFF, 6, 300 } } << false;
    QTest::newRow("memory method with 0xFF runs to the end")
        << raw_entry(87, 0xFF, QByteArray(10, '\0')) << walk { { 87, 0xFF, 2, 10 } } << false;
    QTest::newRow("results with 0xFF run to the end")
        << raw_entry(101, 0xFF, QByteArray(52, '\0')) << walk { { 101, 0xFF, 2, 52 } } << false;
    // The first value ends at 2 + 255 = 257, which puts the next value at 259.
    QTest::newRow("0xFF elsewhere is 255 bytes") << raw_entry(9, 0xFF, long_value.left(255)) + entry(4, u16_bytes(1))
                                                 << walk { { 9, 0xFF, 2, 255 }, { 4, 2, 259, 2 } } << false;
    QTest::newRow("0xFF elsewhere past the end ends the walk")
        << entry(4, u16_bytes(1)) + raw_entry(9, 0xFF, long_value.left(100)) << walk { { 4, 2, 2, 2 } } << true;
    // Running to the end depends on the length 0xFF, not on the code alone: 100 declared with 60
    // present is a cut entry.
    QTest::newRow("method with a length past the end") << raw_entry(88, 100, QByteArray(60, '\0')) << walk {} << true;
    QTest::newRow("value one byte short")
        << entry(4, u16_bytes(7)) + raw_entry(6, 4, QByteArray(3, '\0')) << walk { { 4, 2, 2, 2 } } << true;
    QTest::newRow("lone code byte at the end")
        << entry(4, u16_bytes(7)) + QByteArray(1, '\x06') << walk { { 4, 2, 2, 2 } } << true;
    QTest::newRow("value exactly to the end")
        << raw_entry(6, 3, QByteArray(3, '\x01')) << walk { { 6, 3, 2, 3 } } << false;
}

void TestParamEntryWalker::walk_entries()
{
    QFETCH(QByteArray, data);
    QFETCH(walk, expected);
    QFETCH(bool, cutShort);

    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
    param_entry_walker walker(bytes, std::size_t(data.size()));
    walk got;
    param_entry e;
    // Values point into data, so subtracting its start gives an offset that can be compared with
    // the table.
    while (walker.next(e))
        got.append({ e.code, e.declared_length, int(e.value - bytes), int(e.size) });
    QCOMPARE(got, expected);
    QCOMPARE(walker.cut_short(), cutShort);
    // Once ended, the walk stays ended.
    QVERIFY(!walker.next(e));
}

int run_param_entry_walker_tests(int argc, char **argv)
{
    TestParamEntryWalker t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_param_entry_walker.moc"
