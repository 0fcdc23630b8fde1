// Parameter values, their display form, time texts and the device text tables.
#include "devicetexts.h"
#include "hms.h"
#include "param_code.h"
#include "param_value.h"
#include "params_list.h"
#include "texttable.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTextCodec>
#include <QThread>

using namespace tavo;

// Needed for the hms_t columns of the time tests, since table data is stored in QVariant.
Q_DECLARE_METATYPE(tavo::hms_t)

namespace {

// Builds a value from literal bytes. Taking ints lets callers write 0xFF or 0x80 without a cast,
// and the list must not exceed the 128 bytes a value can hold.
param_variant bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    bool ok = false;
    const param_variant p = param_variant::from_bytes(b, &ok);
    Q_ASSERT(ok);
    return p;
}

// v little-endian in width bytes, sign-extended past 8 bytes.
param_variant le(qint64 v, int width)
{
    QByteArray b;
    // Bytes past the eighth come from the sign and not from a shift, because shifting a 64-bit
    // number by 64 or more is undefined. As examples, -5 in one byte is FB and -200 in two bytes
    // is 38 FF.
    for (int i = 0; i < width; ++i)
        b.append(i < 8 ? char((quint64(v) >> (8 * i)) & 0xFF) : char(v < 0 ? 0xFF : 0));
    return param_variant::from_bytes(b);
}

} // namespace

// Emits a change list from its own thread, as the engine does.
class change_source : public QObject
{
    Q_OBJECT
public:
    // The signal is emitted in whichever thread calls this, so the test invokes it through the
    // event loop of the worker.
    void emit_change(uint channel, const tavo::params_list_t &list) { emit sig_channel_change(channel, list); }
signals:
    // The argument type is written with its namespace because string-based signal lookup compares
    // type names as text.
    void sig_channel_change(uint channel, tavo::params_list_t params_list);
};

// Keeps the last list received and the thread the slot ran in, so the test can tell a queued
// delivery from a direct call.
class change_sink : public QObject
{
    Q_OBJECT
public:
    tavo::params_list_t received;
    // Stays null until the slot has run.
    QThread *thread = nullptr;
public slots:
    void on_change(uint, tavo::params_list_t list)
    {
        received = list;
        thread = QThread::currentThread();
    }
};

// The data-driven slots pair with the _data slot of the same name, which Qt Test runs first.
class tst_params : public QObject
{
    Q_OBJECT

private slots:
    void freshVariant_isEmpty();
    void assign_refusesOverlongValues();
    void numbers_areLittleEndianAndZeroExtended();
    void fixed_data();
    void fixed();

    void paramValue_data();
    void paramValue();
    void paramValue_invalidForEmptyOrOversized();

    void hmsToText_data();
    void hmsToText();
    void textToHms_data();
    void textToHms();

    void changeList_crossesThreadsInQueuedSignal();

    void readTextTable_data();
    void readTextTable();
    void modeText_data();
    void modeText();
    void errorText_data();
    void errorText();
    void textResources_areUtf8WithCrLf_data();
    void textResources_areUtf8WithCrLf();
};

void tst_params::freshVariant_isEmpty()
{
    const param_variant v;
    QCOMPARE(v.size, quint32(0));
    QVERIFY(!v.is_valid());
    QCOMPARE(v.bytes(), QByteArray());
    // The whole buffer is zero and not just the part within the size, because values are also
    // compared by their leading bytes.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.value), int(param_variant::capacity)),
        QByteArray(int(param_variant::capacity), '\0'));
    // Eight-byte alignment allows the leading bytes to be read as one 64-bit number.
    QCOMPARE(reinterpret_cast<quintptr>(v.value) % 8, quintptr(0));
}

void tst_params::assign_refusesOverlongValues()
{
    bool ok = false;
    // 128 bytes is the largest value that still fits; 129 is refused below.
    const param_variant full = param_variant::from_bytes(QByteArray(128, '\x7F'), &ok);
    QVERIFY(ok);
    QCOMPARE(full.bytes(), QByteArray(128, '\x7F'));

    param_variant kept = bytes({ 1, 2, 3 });
    QVERIFY(!kept.assign(QByteArray(129, 'x').constData(), 129));
    QVERIFY(!kept.assign("ab", -1));
    // A refused assign leaves the old value as it was, in size and in bytes.
    QCOMPARE(kept, bytes({ 1, 2, 3 }));
    param_variant::from_bytes(QByteArray(129, 'x'), &ok);
    QVERIFY(!ok);

    // A shorter value leaves no bytes of the longer one behind: code that
    // compares whole leading bytes of two values must see no stale data.
    QVERIFY(kept.assign("\x09", 1));
    QCOMPARE(kept.to_u32(), quint32(9));
    // The length 8 is given explicitly because the literal contains zero bytes, where a plain C
    // string would end.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(kept.value), 8), QByteArray("\x09\0\0\0\0\0\0\0", 8));
    // A null pointer is fine with length 0 and empties the value.
    QVERIFY(kept.assign(nullptr, 0));
    QVERIFY(!kept.is_valid());
}

void tst_params::numbers_areLittleEndianAndZeroExtended()
{
    // The fifth byte lies past the widest of these numbers and must not affect them.
    const param_variant v = bytes({ 0x78, 0x56, 0x34, 0x12, 0xFF });
    QCOMPARE(v.to_u8(), quint8(0x78));
    QCOMPARE(v.to_u16(), quint16(0x5678));
    QCOMPARE(v.to_u32(), quint32(0x12345678));

    // Missing high bytes count as zero even when the top bit is set, so CD AB gives 0xABCD and not
    // a negative number.
    const param_variant shortv = bytes({ 0xCD, 0xAB });
    QCOMPARE(shortv.to_u32(), quint32(0xABCD));
    QCOMPARE(bytes({ 0xCD }).to_u16(), quint16(0xCD));

    QCOMPARE(param_variant::from_u16(0xBEEF).bytes(), QByteArray("\xEF\xBE", 2));
    QCOMPARE(param_variant::from_u32(0x01020304).bytes(), QByteArray("\x04\x03\x02\x01", 4));
    QCOMPARE(param_variant::from_i32(-2).bytes(), QByteArray("\xFE\xFF\xFF\xFF", 4));
    QCOMPARE(param_variant::from_u8(7).bytes(), QByteArray("\x07", 1));

    // A size field damaged past the buffer must not be read through.
    param_variant broken = bytes({ 1, 2, 3, 4 });
    // A size beyond the capacity makes the value read as empty or zero. It is not cut back to 128
    // bytes.
    broken.size = 1000;
    QCOMPARE(broken.to_u32(), quint32(0));
    QVERIFY(broken.to_i32_list().isEmpty());
    QCOMPARE(broken.bytes(), QByteArray());
}

// Fixed values are signed thousandths in 1, 2, 4 or 8 bytes. Other sizes give 0.0 and not an
// error.
void tst_params::fixed_data()
{
    QTest::addColumn<param_variant>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("1 byte") << le(-5, 1) << -0.005;
    QTest::newRow("2 bytes -200") << le(-200, 2) << -0.2;
    QTest::newRow("4 bytes") << le(12500, 4) << 12.5;
    // Written as a subtraction because 2147483648 does not fit an int, so its negative cannot be
    // written directly.
    QTest::newRow("4 bytes negative") << le(-2147483647 - 1, 4) << -2147483.648;
    // Too large for 32 bits, so this row fails if the value is narrowed on the way.
    QTest::newRow("8 bytes past 32 bits") << le(5000000000123LL, 8) << 5000000000.123;
    QTest::newRow("3 bytes") << le(1000, 3) << 0.0;
    QTest::newRow("16 bytes") << le(1000, 16) << 0.0;
}

void tst_params::fixed()
{
    QFETCH(param_variant, value);
    QFETCH(double, expected);
    QCOMPARE(value.to_fixed(), expected);
}

// The code decides how the bytes are shown: state word, time, fixed number, list, unsigned number
// or signed bytes. The expected QVariant fixes the type as well as the value.
void tst_params::paramValue_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<param_variant>("value");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("state word") << int(param_state) << le(0x8020, 2) << QVariant(0x8020);
    QTest::newRow("state from 1 byte") << int(param_state) << le(0x40, 1) << QVariant(0x40);
    // Only the low 16 bits make up the state, so 0x12345 is shown as 0x2345.
    QTest::newRow("state keeps 16 bits") << int(param_state) << le(0x12345, 4) << QVariant(0x2345);
    // The bytes are seconds, minutes, hours, so 5, 4, 3 reads 03:04:05. Hours take two digits here
    // and grow to three when needed, while hms_to_text pads them to three.
    QTest::newRow("work time") << int(param_work_time) << bytes({ 5, 4, 3 }) << QVariant(QStringLiteral("03:04:05"));
    QTest::newRow("time limit 3 digit hours")
        << int(param_time_limit) << bytes({ 0, 0, 200 }) << QVariant(QStringLiteral("200:00:00"));
    // A time that is not exactly three bytes gives an empty string, which is still a valid
    // QVariant.
    QTest::newRow("time of wrong size") << int(param_work_time) << bytes({ 5, 4 }) << QVariant(QString());
    QTest::newRow("time of 4 bytes") << int(param_time_limit) << bytes({ 5, 4, 3, 2 }) << QVariant(QString());
    QTest::newRow("current -200") << int(param_current) << le(-200, 2) << QVariant(-0.2);
    QTest::newRow("voltage") << int(param_voltage) << le(28800, 4) << QVariant(28.8);
    QTest::newRow("odd size fixed") << int(param_capacity) << le(1000, 3) << QVariant(0.0);
    QTest::newRow("fixed 8 bytes") << int(param_consumed_current) << le(5000000000123LL, 8) << QVariant(5000000000.123);
    // These codes share the fixed form, and the negative input shows that the sign is kept: -1500
    // becomes -1.5.
    for (int code : { 16, 17, 26, 64, 65, 66, 81, 86, 96, 103, 104, 105 })
        QTest::addRow("fixed code %d", code) << code << le(-1500, 4) << QVariant(-1.5);
    // Each four-byte group is one signed number, shown with three decimals and joined by a comma
    // and a space.
    QTest::newRow("temperatures") << int(param_temperature)
                                  << param_variant::from_bytes(le(21500, 4).bytes() + le(-125, 4).bytes())
                                  << QVariant(QStringLiteral("21.500, -0.125"));
    // Six bytes hold one whole value; the two left over are dropped and not padded to a second
    // one.
    QTest::newRow("values9 ignores a partial value")
        << int(param_values9) << param_variant::from_bytes(le(1, 4).bytes() + "\x01\x02")
        << QVariant(QStringLiteral("0.001"));
    QTest::newRow("list shorter than one value") << int(param_temperature) << bytes({ 1, 2 }) << QVariant(QString());
    // These codes are unsigned, so 0xFFFFFFFE must come out as 4294967294 and not as -2.
    for (int code : { 10, 11, 12, 13, 14, 151, 156, 160 })
        QTest::addRow("dword code %d", code) << code << le(0xFFFFFFFE, 4) << QVariant(0xFFFFFFFEu);
    QTest::newRow("dword from 2 bytes") << int(param_error) << le(0xFFFF, 2) << QVariant(0xFFFFu);
    // Only the first four bytes are used: 127, 0, 0, 1 read little-endian is 0x0100007F.
    QTest::newRow("dword of 10 bytes") << int(param_net_settings) << bytes({ 127, 0, 0, 1, 255, 0, 0, 0, 0x50, 0 })
                                       << QVariant(0x0100007Fu);
    // Three signed bytes, so 0xFF is -1 and 0x80 is -128. Bytes that are missing, as in the next
    // row, count as 0.
    QTest::newRow("fans") << int(param_fans) << bytes({ 1, 0xFF, 0x80 }) << QVariant(QStringLiteral("1, -1, -128"));
    QTest::newRow("fans short") << int(param_fans) << bytes({ 7 }) << QVariant(QStringLiteral("7, 0, 0"));
    // Only the first byte counts, and it is unsigned; reading both would give 200 + 256 = 456.
    QTest::newRow("protection limit") << int(param_protection_limit) << bytes({ 200, 1 }) << QVariant(200);
    QTest::newRow("load break off") << int(param_load_break_off) << bytes({ 1 }) << QVariant(1);
    QTest::newRow("session") << int(param_session) << bytes({ 1, 0, 0x2B, 0 }) << QVariant(0x002B0001u);
    QTest::newRow("method count") << int(param_method) << le(3, 4) << QVariant(3u);
    // Codes without a form of their own fall back to an unsigned number made of up to four bytes.
    QTest::newRow("code 200") << 200 << le(0x80000000u, 4) << QVariant(0x80000000u);
    QTest::newRow("code 255 one byte") << 255 << bytes({ 0xFE }) << QVariant(0xFEu);
}

void tst_params::paramValue()
{
    QFETCH(int, code);
    QFETCH(param_variant, value);
    QFETCH(QVariant, expected);

    const QVariant shown = param_value(code, value);
    // The type is compared first because QVariant equality converts between number types, so an
    // int 3 would pass for an unsigned 3.
    QCOMPARE(shown.userType(), expected.userType());
    QCOMPARE(shown, expected);
}

// An empty value and one with a size above the capacity give an invalid QVariant. That differs
// from a value of the wrong size, which still yields an empty text or 0.0.
void tst_params::paramValue_invalidForEmptyOrOversized()
{
    QVERIFY(!param_value(param_voltage, param_variant()).isValid());
    QVERIFY(!param_value(param_work_time, param_variant()).isValid());
    param_variant oversized = le(1000, 4);
    oversized.size = param_variant::capacity + 1;
    QVERIFY(!param_value(param_voltage, oversized).isValid());
    QVERIFY(!param_value(param_temperature, oversized).isValid());
}

// The fields of hms_t stand in the order seconds, minutes, hours, while the text starts with the
// hours: { 3, 2, 1 } is 001:02:03.
void tst_params::hmsToText_data()
{
    QTest::addColumn<hms_t>("hms");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << hms_t { 0, 0, 0 } << QStringLiteral("000:00:00");
    QTest::newRow("9:9:9") << hms_t { 9, 9, 9 } << QStringLiteral("009:09:09");
    // Minutes and seconds are not limited to 59; whatever fits in a byte is shown as it is.
    QTest::newRow("largest") << hms_t { 255, 255, 255 } << QStringLiteral("255:255:255");
    QTest::newRow("order") << hms_t { 3, 2, 1 } << QStringLiteral("001:02:03");
}

void tst_params::hmsToText()
{
    QFETCH(hms_t, hms);
    QFETCH(QString, text);
    QCOMPARE(hms_to_text(hms), text);
    // The text must also lead back to the same fields, so these rows cover both directions.
    QCOMPARE(text_to_hms(text), hms);
}

// Parsing is lenient: parts are split at the colon and spaces are ignored, while a missing or
// unreadable part becomes 0 without spoiling the others.
void tst_params::textToHms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<hms_t>("hms");

    QTest::newRow("hours and minutes only") << QStringLiteral("1:2") << hms_t { 0, 2, 1 };
    // Hours are kept in one byte, so 300 becomes 300 - 256 = 44.
    QTest::newRow("hours keep 8 bits") << QStringLiteral("300:00:00") << hms_t { 0, 0, 44 };
    QTest::newRow("spaces") << QStringLiteral(" 12 : 5 :  7 ") << hms_t { 7, 5, 12 };
    QTest::newRow("not a number") << QStringLiteral("ab:3:x") << hms_t { 0, 3, 0 };
    // -1 gives 0; it does not wrap round to 255.
    QTest::newRow("negative") << QStringLiteral("-1:0:0") << hms_t { 0, 0, 0 };
    QTest::newRow("fourth part ignored") << QStringLiteral("1:2:3:4") << hms_t { 3, 2, 1 };
    QTest::newRow("empty") << QString() << hms_t { 0, 0, 0 };
    QTest::newRow("mask placeholder") << QStringLiteral("  :  :  ") << hms_t { 0, 0, 0 };
}

void tst_params::textToHms()
{
    QFETCH(QString, text);
    QFETCH(hms_t, hms);
    QCOMPARE(text_to_hms(text), hms);
}

void tst_params::changeList_crossesThreadsInQueuedSignal()
{
    // The types must be registered under their full names before a queued connection can copy
    // them. Registering them a second time is allowed.
    register_param_types();
    register_param_types();
    QVERIFY(QMetaType::type("tavo::params_list_t") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("tavo::param_variant") != QMetaType::UnknownType);

    QThread worker;
    change_source source;
    // From here on, work queued to source runs in the worker, but only once that thread has been
    // started.
    source.moveToThread(&worker);
    change_sink sink;
    QVERIFY(connect(&source, &change_source::sig_channel_change, &sink, &change_sink::on_change, Qt::QueuedConnection));
    // The spy is created after registration because it needs to know the argument types in order
    // to store them.
    QSignalSpy spy(&source, SIGNAL(sig_channel_change(uint, tavo::params_list_t)));
    QVERIFY(spy.isValid());

    tavo::params_list_t list;
    list.insert(param_voltage, le(28800, 4));
    list.insert(param_state, le(0x20, 2));
    // An empty value has to make the trip too, since a code may be marked as changed without
    // carrying bytes.
    list.insert(param_results, param_variant());
    worker.start();
    // The lambda runs in the worker thread, because source lives there. It holds its own copy of
    // the list.
    QMetaObject::invokeMethod(
        &source, [&source, list] { source.emit_change(3, list); }, Qt::QueuedConnection);
    // The worker may emit before a wait() would start listening, so count instead.
    QTRY_COMPARE(spy.count(), 1);
    // The queued slot needs the event loop of this thread; QTRY_COMPARE keeps processing events
    // until the list arrives or the time runs out.
    QTRY_COMPARE(sink.received.size(), 3);
    worker.quit();
    // The worker must have finished before the objects go out of scope: source still belongs to
    // it, and destroying a running QThread aborts the program.
    QVERIFY(worker.wait());

    QCOMPARE(sink.thread, QThread::currentThread());
    QCOMPARE(spy.at(0).at(0).toUInt(), 3u);
    const auto carried = qvariant_cast<tavo::params_list_t>(spy.at(0).at(1));
    // Keys come back in ascending order of code, not in the order of insertion.
    QCOMPARE(carried.keys(), (QList<int> { param_state, param_voltage, param_results }));
    QCOMPARE(carried.value(param_voltage), le(28800, 4));
    QCOMPARE(sink.received, list);
}

void tst_params::readTextTable_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<uint>>("numbers");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("crlf lines") << QByteArray("0=готов\r\n01=ошибка один\r\n") << QList<uint> { 0, 1 }
                                << QStringList { "готов", "ошибка один" };
    // The literal is split after the mark because a hex escape takes as many hex digits as follow,
    // and the 5 would become part of it.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "5=пять\r\n")
                                     << QList<uint> { 5 } << QStringList { "пять" };
    QTest::newRow("no equals sign") << QByteArray("1 один\r\n2=два\r\n") << QList<uint> { 2 } << QStringList { "два" };
    // The numbers are compared as numbers, so 03 is the same key as 3 and its text is dropped.
    QTest::newRow("first text wins") << QByteArray("3=первый\r\n03=второй\r\n") << QList<uint> { 3 }
                                     << QStringList { "первый" };
    QTest::newRow("second equals cuts the text") << QByteArray("4=a=b\r\n") << QList<uint> { 4 } << QStringList { "a" };
    // A key that is not a number takes the place of 0, so the real line for 0 comes too late under
    // the rule that the first text wins.
    QTest::newRow("not a number is 0") << QByteArray("x=икс\r\n0=ноль\r\n") << QList<uint> { 0 }
                                       << QStringList { "икс" };
    QTest::newRow("empty text kept") << QByteArray("7=\r\n") << QList<uint> { 7 } << QStringList { "" };
    // The rest of that line is lost, but reading goes on with the next one, so 9 is still found.
    QTest::newRow("zero byte ends the line") << (QByteArray("8=до") + '\0' + QByteArray("=после\r\n9=девять"))
                                             << QList<uint> { 8, 9 } << QStringList { "до", "девять" };
    // Spaces around number and text are trimmed, and a last line without a line end still counts.
    QTest::newRow("plain newlines, no final line end")
        << QByteArray(" 10 = десять \n11=одиннадцать") << QList<uint> { 10, 11 }
        << QStringList { "десять", "одиннадцать" };
    QTest::newRow("empty file") << QByteArray() << QList<uint> {} << QStringList {};
}

void tst_params::readTextTable()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<uint>, numbers);
    QFETCH(QStringList, texts);

    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const text_table_t table = read_text_table(buffer);
    // Keys and values come out in the same ascending order, so comparing the two lists also checks
    // which text belongs to which number.
    QCOMPARE(table.keys(), numbers);
    QCOMPARE(QStringList(table.values()), texts);
}

// Numbers up to 8 have a text from the resource file. Beyond that a fallback names the number in
// unsigned decimal, so the largest value must not appear as -1.
void tst_params::modeText_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<QString>("text");

    QTest::newRow("first") << 0u << QStringLiteral("готов к работе");
    QTest::newRow("running") << 6u << QStringLiteral("выполнение");
    QTest::newRow("last") << 8u << QStringLiteral("останока из-за перегрева АКБ");
    QTest::newRow("past the last") << 9u << QStringLiteral("Неизвестная режим : 9");
    QTest::newRow("largest") << 4294967295u << QStringLiteral("Неизвестная режим : 4294967295");
}

void tst_params::modeText()
{
    QFETCH(uint, number);
    QFETCH(QString, text);
    QCOMPARE(mode_text(number), text);
}

void tst_params::errorText_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<QString>("text");

    // Error 0 yields an empty text and not the fallback for unknown numbers.
    QTest::newRow("no error") << 0u << QString();
    QTest::newRow("first") << 1u << QStringLiteral("Превышение допустимого тока выхода");
    QTest::newRow("two-digit file number") << 5u << QStringLiteral("Перегрев, датчик №1");
    QTest::newRow("text with a dot") << 30u << QStringLiteral("Входное реле разомкнуто. Низкое напр.");
    QTest::newRow("last") << 37u << QStringLiteral("МЭН: превышение допустимого тока");
    // 37 is the last number with a text, so 38 is the first to get the fallback.
    QTest::newRow("past the last") << 38u << QStringLiteral("Неизвестная ошибка : 38");
    QTest::newRow("99") << 99u << QStringLiteral("Неизвестная ошибка : 99");
}

void tst_params::errorText()
{
    QFETCH(uint, number);
    QFETCH(QString, text);
    QCOMPARE(error_text(number), text);
}

void tst_params::textResources_areUtf8WithCrLf_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("modes") << QStringLiteral(":/tavo/files/tavo_modes.txt");
    QTest::newRow("errors") << QStringLiteral(":/tavo/files/tavo_errors.txt");
}

void tst_params::textResources_areUtf8WithCrLf()
{
    QFETCH(QString, path);
    mode_text(0); // the library registers its resources on first use

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray data = file.readAll();
    QVERIFY(!data.isEmpty());

    // The state collects decoding problems: invalidChars counts bad sequences, and remainingChars
    // shows a character cut off at the end of the file.
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    QCOMPARE(state.remainingChars, 0);

    QVERIFY(data.endsWith("\r\n"));
    // The two comparisons together allow line ends only as the pair: no newline without a carriage
    // return, and no carriage return on its own.
    QCOMPARE(data.count('\n'), data.count("\r\n"));
    QCOMPARE(data.count('\r'), data.count("\r\n"));
    // The file ends with a line end, so splitting leaves an empty last piece, which is skipped
    // here.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Position 0 is refused as well as a missing sign, because something must stand before the
    // equals sign to serve as the number.
    for (const QString &line : lines)
        QVERIFY2(line.indexOf(QLatin1Char('=')) > 0, qPrintable(line));
}

// Provides a main with a QCoreApplication, enough for the event loop that the queued signal test
// needs, without requiring a display.
QTEST_GUILESS_MAIN(tst_params)
#include "tst_params.moc"
