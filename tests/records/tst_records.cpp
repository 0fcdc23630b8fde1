// Method and stage records: byte image, time split, rates, names, rows.
#include "duration.h"
#include "method_full_t.h"
#include "methodname.h"
#include "methodrows.h"
#include "rates.h"
#include "stagekinds.h"

#include "devicecodec.h"

#include <QTest>
#include <QTextCodec>
#include <cmath>
#include <cstring>
#include <limits>

using namespace tavo;

namespace {

// The copy has an explicit length, so zero bytes inside the record are kept. It owns its bytes, so
// an image taken before a call can be compared with one taken after it. Comparing it with a
// 32-byte array also checks the size of stage_t.
QByteArray raw(const stage_t &s)
{
    return QByteArray(reinterpret_cast<const char *>(&s), sizeof(s));
}

// Takes the whole fixed-width field, not a C string. A name that fills the field has no
// terminating zero, and the tests also need to see what lies after a shorter name.
QByteArray name_field(const method_t &m)
{
    return QByteArray(m.name, method_t::name_size);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. The tests build their own records and share no
// members, so none depends on another having run. Most check a conversion at its limits, where
// values wrap, round, are cut or read as zero; the later ones send whole records through
// database-style rows and back.
class tst_records : public QObject
{
    Q_OBJECT

private slots:
    void freshRecords_haveOnlyTheirMarkersAndDefaults();
    void stageBytes_followTheWireLayout();

    void splitDuration_data();
    void splitDuration();
    void durations_roundTripThroughRecords();

    void rateToRecord_data();
    void rateToRecord();
    void rateRecords_roundTripEveryValue();
    void absoluteRates_data();
    void absoluteRates();
    void centiRecords_data();
    void centiRecords();
    void applyBattery_data();
    void applyBattery();
    void currentRate_isZeroWithoutCapacity();

    void methodName_data();
    void methodName();
    void methodName_shorterNameClearsTheTail();
    void methodName_decodeStopsAtFirstZero();
    void modelMethodName_isCutLikeAnyName();

    void stageTypeNames_data();
    void stageTypeNames();
    void stageFlagNames();
    void libraryNames();

    void methodFromRow_data();
    void methodFromRow();
    void methodRow_roundTripKeepsTheCRate();
    void stageFromRow_skipsRowsWithoutId();
    void stageFromRow_readsNullsAsZero();
    void stageRow_roundTripKeepsEveryByte();
};

void tst_records::freshRecords_haveOnlyTheirMarkersAndDefaults()
{
    const method_full_t fresh;
    // QCOMPARE wants both sides of one type, so the narrow record fields are widened to int here
    // and in the tests below.
    QCOMPARE(int(fresh.method.marker), 0xAA);
    QCOMPARE(int(fresh.method.cycles), 1);
    QCOMPARE(int(fresh.method.id), 0xFFFF);
    QCOMPARE(name_field(fresh.method), QByteArray(method_t::name_size, '\0'));
    // QCOMPARE on doubles allows a tiny relative error, but that margin shrinks to nothing at 0.0,
    // so these lines accept only a true zero.
    QCOMPARE(double(fresh.method.current), 0.0);
    QCOMPARE(double(fresh.method.voltage), 0.0);
    QCOMPARE(double(fresh.method.capacity), 0.0);
    QCOMPARE(method_duration(fresh.method), qint64(0));
    QCOMPARE(int(fresh.method.stages_count), 0);
    QVERIFY(fresh.stages.empty());

    // A fresh stage is the marker 0x55 followed by 31 zero bytes. Giving any other stage field a
    // non-zero default breaks this comparison.
    QByteArray expected(32, '\0');
    expected[0] = char(0x55);
    QCOMPARE(raw(stage_t()), expected);
}

void tst_records::stageBytes_followTheWireLayout()
{
    // Every field gets a value whose bytes name its offset, so a field in the
    // wrong place or in the wrong byte order shows in the image.
    struct field
    {
        int offset;
        int width;
    };
    // The pairs cover bytes 0 to 31 with no gap and no overlap. Two-byte fields start at odd
    // offsets such as 3 and 5, so padding added to align them would shift the rest and fail the
    // test.
    const field fields[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 5, 2 }, { 7, 2 }, { 9, 2 }, { 11, 1 }, { 12, 1 },
        { 13, 2 }, { 15, 2 }, { 17, 2 }, { 19, 2 }, { 21, 2 }, { 23, 1 }, { 24, 1 }, { 25, 1 }, { 26, 1 }, { 27, 1 },
        { 28, 2 }, { 30, 2 } };
    QByteArray expected(32, '\0');
    // Byte i of the field at offset f becomes f * 4 + i + 1. The field at offset 3 holds 13 and
    // 14, and the last byte of the record is 30 * 4 + 1 + 1 = 122. No two bytes are equal and none
    // is zero, so a swapped or unwritten byte is visible.
    for (const field &f : fields)
        for (int i = 0; i < f.width; ++i)
            expected[f.offset + i] = char(f.offset * 4 + i + 1);
    // Builds the same two bytes as a number, low byte first: value(3) is 0x0E0D, which must be
    // stored as 0D 0E. One-byte fields cast it to quint8 and keep just the low byte, offset * 4 +
    // 1.
    const auto value = [](int offset) { return quint16(((offset * 4 + 2) << 8) | (offset * 4 + 1)); };

    stage_t s;
    s.marker = quint8(value(0));
    s.type = quint8(value(1));
    s.finish_flags = quint8(value(2));
    s.ch_cur_rate = value(3);
    s.ch_volt_rate = value(5);
    s.dis_cur_rate = value(7);
    s.dis_volt_rate = value(9);
    s.ch_duration = quint8(value(11));
    s.dis_duration = quint8(value(12));
    s.finish_current_rate = value(13);
    s.finish_voltage_rate = value(15);
    s.finish_delta_volt_rate = value(17);
    s.finish_temper = value(19);
    s.finish_capacity_rate = value(21);
    s.finish_hours = quint8(value(23));
    s.finish_minutes = quint8(value(24));
    s.finish_seconds = quint8(value(25));
    s.pos = quint8(value(26));
    s.stage_flags = quint8(value(27));
    s.id = value(28);
    s.finish_cell_volt = value(30);
    QCOMPARE(raw(s), expected);
}

void tst_records::splitDuration_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");

    QTest::newRow("zero") << qint64(0) << 0 << 0 << 0;
    QTest::newRow("last second of a minute") << qint64(59) << 0 << 0 << 59;
    QTest::newRow("one minute") << qint64(60) << 0 << 1 << 0;
    QTest::newRow("last second of an hour") << qint64(3599) << 0 << 59 << 59;
    QTest::newRow("one hour") << qint64(3600) << 1 << 0 << 0;
    QTest::newRow("2:00:01") << qint64(7201) << 2 << 0 << 1;
    // Hours are kept in one byte, so 255:59:59, or 921599 seconds, is the longest time that
    // survives unchanged.
    QTest::newRow("largest that fits") << qint64(255 * 3600 + 3599) << 255 << 59 << 59;
    QTest::newRow("256 h keeps low 8 bits") << qint64(256 * 3600 + 61) << 0 << 1 << 1;
    // 300 hours loses 256 in the one-byte field and leaves 44. Minutes and seconds are not
    // affected by the wrap.
    QTest::newRow("300 h") << qint64(300 * 3600) << 44 << 0 << 0;
    // A negative total gives zero in all three parts. It must not reach the unsigned bytes as a
    // negative remainder, which would wrap to a large value.
    QTest::newRow("negative means none") << qint64(-61) << 0 << 0 << 0;
}

void tst_records::splitDuration()
{
    QFETCH(qint64, total);
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, seconds);

    const duration_parts d = split_duration(total);
    QCOMPARE(int(d.hours), hours);
    QCOMPARE(int(d.minutes), minutes);
    QCOMPARE(int(d.seconds), seconds);
    // The total is rebuilt from the expected parts, not from the input, because wrapped and
    // negative rows do not return to it: 300 h comes back as 44 * 3600 = 158400 seconds. The
    // qint64 cast also gives both sides the same type.
    QCOMPARE(join_duration(d), qint64(hours) * 3600 + minutes * 60 + seconds);
}

void tst_records::durations_roundTripThroughRecords()
{
    // The list ends at the longest time the one-byte hours can hold; anything longer would come
    // back shortened.
    for (qint64 total : { qint64(0), qint64(1), qint64(3661), qint64(255 * 3600 + 3599) }) {
        method_t m;
        set_method_duration(m, total);
        QCOMPARE(method_duration(m), total);
        stage_t s;
        set_stage_finish_duration(s, total);
        QCOMPARE(stage_finish_duration(s), total);
    }
    // Minutes past 59 typed into a form are carried into the hours.
    method_t m;
    // 75 minutes joins to 4500 seconds, which splits into 3600 + 900, that is 1 h 15 min.
    set_method_duration(m, join_duration(0, 75, 0));
    QCOMPARE(int(m.hours), 1);
    QCOMPARE(int(m.minutes), 15);
}

void tst_records::rateToRecord_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("record");

    // One record step is a ten-thousandth of the rate, so 1.0 is stored as 10000 and 1.25 as
    // 12500.
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("one") << 1.0 << 10000;
    QTest::newRow("tenth") << 0.1 << 1000;
    QTest::newRow("1.25") << 1.25 << 12500;
    QTest::newRow("0.61 rounds down") << std::ldexp(1.0, -15) << 0; // 0.305 of a step
    QTest::newRow("0.61 rounds up") << std::ldexp(1.0, -14) << 1; // 0.610 of a step
    QTest::newRow("largest that fits") << 6.5535 << 65535;
    // 6.5536 is 65536 steps, one more than 16 bits hold, and the low 16 bits are 0. The result
    // wraps and is not held at the maximum.
    QTest::newRow("one past wraps") << 6.5536 << 0;
    QTest::newRow("6.6 wraps") << 6.6 << 66000 - 65536;
    QTest::newRow("tiny negative") << -0.00004 << 0;
    // This is minus two steps, yet the record is 65535, not 65534. Adding half a step and cutting
    // toward zero gives that: -2 + 0.5 = -1.5, cut to -1, whose low 16 bits are 65535. Another way
    // of rounding negatives would change this row.
    QTest::newRow("negative wraps") << -0.0002 << 65535;
    // C++ leaves the conversion of NaN or infinity to an integer undefined, so these inputs have
    // to be caught before the cast and give 0.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0;
}

void tst_records::rateToRecord()
{
    QFETCH(double, rate);
    QFETCH(int, record);
    QCOMPARE(int(rate_to_record(rate)), record);
}

void tst_records::rateRecords_roundTripEveryValue()
{
    // The counter is an int because a quint16 could not pass 0xFFFF and the loop would not end.
    // All 65536 records are tried, since a double that falls just under a step could lose one unit
    // for some values only.
    for (int r = 0; r <= 0xFFFF; ++r) {
        if (rate_to_record(record_to_rate(quint16(r))) != r)
            QFAIL(qPrintable(QStringLiteral("rate record %1 changes on the way back").arg(r)));
    }
}

void tst_records::absoluteRates_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("base");
    QTest::addColumn<int>("record");

    // The value is divided by the base and then stored as a rate: 14.4 / 12 = 1.2, which is 12000
    // steps.
    QTest::newRow("14.4 V of 12 V") << 14.4 << 12.0 << 12000;
    QTest::newRow("40 A of 400 A") << 40.0 << 400.0 << 1000;
    QTest::newRow("2.5 Ah of 100 Ah") << 2.5 << 100.0 << 250;
    // 0.0006 / 8 = 0.000075, or 0.75 of a step, so it goes up to 1. The next row is 0.25 of a step
    // and goes down to 0.
    QTest::newRow("0.75 of a step rounds up") << 0.0006 << 8.0 << 1;
    QTest::newRow("0.25 of a step rounds down") << 0.0002 << 8.0 << 0;
    // A zero base gives record 0 in place of a division by zero.
    QTest::newRow("zero base") << 10.0 << 0.0 << 0;
}

void tst_records::absoluteRates()
{
    QFETCH(double, value);
    QFETCH(double, base);
    QFETCH(int, record);

    QCOMPARE(int(absolute_to_rate_record(value, base)), record);
    // The zero-base row is left out because its value cannot be recovered. Elsewhere the way back
    // may differ by the rounding: 0.0006 of base 8 is stored as 1 and returns as 0.0008, inside
    // the allowed 8 / rate_scale.
    if (base != 0.0)
        QVERIFY(std::fabs(rate_record_to_absolute(quint16(record), base) - value) <= base / rate_scale);
}

void tst_records::centiRecords_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("record");

    // Hundredths are cut, unlike rates, which are rounded: 45.678 becomes 4567 and 12.999 becomes
    // 1299.
    QTest::newRow("fraction is cut") << 45.678 << 4567;
    QTest::newRow("not rounded up") << 12.999 << 1299;
    // In doubles 0.29 * 100 is slightly below 29, and 2.01 * 100 slightly below 201. A bare cast
    // would store 28 and 200, so the cut has to allow for the binary error without rounding 12.999
    // up.
    QTest::newRow("0.29 stays 29") << 0.29 << 29;
    QTest::newRow("2.01 V stays 201") << 2.01 << 201;
    QTest::newRow("largest") << 655.35 << 65535;
    // -5.0 is -500 hundredths, which wraps to 65036 in the unsigned field.
    QTest::newRow("negative wraps") << -5.0 << 65536 - 500;
}

void tst_records::centiRecords()
{
    QFETCH(double, value);
    QFETCH(int, record);
    QCOMPARE(int(centi_to_record(value)), record);
}

void tst_records::applyBattery_data()
{
    QTest::addColumn<double>("voltRate");
    QTest::addColumn<double>("currentRate");
    QTest::addColumn<double>("batteryVoltage");
    QTest::addColumn<double>("batteryCapacity");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("capacity");

    // The rates are multiplied by the battery's figures: 1.2 * 12 V = 14.4 V and 0.1 * 400 Ah = 40
    // A.
    QTest::newRow("C/10 of 400 Ah") << 1.2 << 0.1 << 12.0 << 400.0 << 14.4 << 40.0 << 400.0;
    QTest::newRow("zero voltage counts as 1 V") << 1.25 << 1.0 << 0.0 << 20.0 << 1.25 << 20.0 << 20.0;
    // The check for zero voltage needs a tolerance. An exact comparison would let 1e-13 through
    // and give a voltage of almost nothing, not 0.9.
    QTest::newRow("near-zero voltage counts as 1 V") << 0.9 << 1.0 << 1e-13 << 20.0 << 0.9 << 20.0 << 20.0;
    // Signs are dropped from both results: 0.1 * -400 gives a current of 40, and the capacity is
    // stored as 400. The next row does the same with a negative rate.
    QTest::newRow("negative capacity") << 1.0 << 0.1 << 24.0 << -400.0 << 24.0 << 40.0 << 400.0;
    QTest::newRow("negative current rate") << 1.0 << -0.5 << 24.0 << 10.0 << 24.0 << 5.0 << 10.0;
}

void tst_records::applyBattery()
{
    QFETCH(double, voltRate);
    QFETCH(double, currentRate);
    QFETCH(double, batteryVoltage);
    QFETCH(double, batteryCapacity);
    QFETCH(double, voltage);
    QFETCH(double, current);
    QFETCH(double, capacity);

    method_t m;
    apply_battery(m, voltRate, currentRate, batteryVoltage, batteryCapacity);
    QCOMPARE(double(m.voltage), voltage);
    QCOMPARE(double(m.current), current);
    QCOMPARE(double(m.capacity), capacity);
}

void tst_records::currentRate_isZeroWithoutCapacity()
{
    method_t m;
    m.current = 40.0;
    m.capacity = 400.0;
    QCOMPARE(method_current_rate(m), 0.1);
    // The rate is current divided by capacity, 40 / 400 = 0.1 above. Without a capacity it is
    // defined as 0, so no infinity gets into a row.
    m.capacity = 0.0;
    QCOMPARE(method_current_rate(m), 0.0);
}

void tst_records::methodName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoded");

    const QString cyr33 = QStringLiteral("Ускоренный заряд свинцовой АКБ 12"); // 33 letters
    QTest::newRow("latin") << QStringLiteral("Fast 12V") << QStringLiteral("Fast 12V");
    QTest::newRow("cyrillic") << QStringLiteral("Заряд ёмкость 12В") << QStringLiteral("Заряд ёмкость 12В");
    QTest::newRow("empty") << QString() << QString();
    // A name of 33 letters fills the field to its last byte and leaves no room for a terminating
    // zero, so decoding must also stop at the field's size.
    QTest::newRow("exactly 33") << cyr33 << cyr33;
    QTest::newRow("longer is cut") << cyr33 + QStringLiteral("В, длинный") << cyr33;
    // A letter the device encoding lacks is replaced by a question mark, and the rest of the name
    // is kept.
    QTest::newRow("unencodable letter") << QStringLiteral("Метод 中") << QStringLiteral("Метод ?");
}

void tst_records::methodName()
{
    QFETCH(QString, name);
    QFETCH(QString, decoded);
    // Looking up a text codec can fail at run time, and the pointer is used further down, so this
    // stops the test first.
    QVERIFY(device_codec());

    method_t m;
    set_method_name(m, name);
    QCOMPARE(method_name(m), decoded);

    // One byte per letter in the device encoding, zero-filled after the name.
    const QByteArray expected = device_codec()->fromUnicode(decoded);
    // Checked before the last line, which subtracts this size from the field's to count the zero
    // bytes.
    QVERIFY(expected.size() <= method_t::name_size);
    QCOMPARE(name_field(m).left(expected.size()), expected);
    QCOMPARE(name_field(m).mid(expected.size()), QByteArray(method_t::name_size - expected.size(), '\0'));
}

void tst_records::methodName_shorterNameClearsTheTail()
{
    method_t m;
    // 40 letters overfill the field, so each of its bytes is non-zero before the short name is
    // written.
    set_method_name(m, QString(40, QChar(u'Ж')));
    // The uchar cast matters where char is signed: there 0xC6 would compare as a negative number.
    QCOMPARE(int(uchar(m.name[method_t::name_size - 1])), 0xC6); // 'Ж' in CP1251, no terminating zero
    set_method_name(m, QStringLiteral("Я"));
    // All bytes after the one letter must be zero. If only the new letter were written, the old
    // ones would remain and decode as part of the name.
    QCOMPARE(name_field(m), QByteArray("\xDF") + QByteArray(method_t::name_size - 1, '\0'));
    QCOMPARE(method_name(m), QStringLiteral("Я"));
}

void tst_records::methodName_decodeStopsAtFirstZero()
{
    method_t m;
    // The length is given because the text has a zero inside it. The letter after that zero must
    // not appear in the decoded name.
    std::memcpy(m.name, "\xC0\xC1\0\xC2", 4);
    QCOMPARE(method_name(m), QStringLiteral("АБ"));
    // The length limits decoding even when no zero is met, and a null pointer yields an empty
    // string whatever the length.
    QCOMPARE(decode_device_text(m.name, 1), QStringLiteral("А"));
    QCOMPARE(decode_device_text(nullptr, 5), QString());
}

void tst_records::modelMethodName_isCutLikeAnyName()
{
    const QString model = QStringLiteral("6СТ-190 Автомобильная");
    const QString method = QStringLiteral("Контрольно-тренировочный цикл");
    const QString full = model_method_name(model, method);
    // The joined name is returned at full length. Cutting happens only when it is written to the
    // record.
    QCOMPARE(full, model + QLatin1Char(':') + method);

    method_t m;
    set_method_name(m, full);
    // The model takes 21 letters and the colon one, so 11 letters of the method name remain.
    // Counting QString letters matches counting bytes because each of these letters is one byte in
    // the device encoding.
    QCOMPARE(method_name(m), full.left(method_t::name_size));
    QCOMPARE(encode_device_text(full, 0), QByteArray());
}

void tst_records::stageTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("chargerName");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<bool>("charges");
    QTest::addColumn<bool>("discharges");

    QTest::newRow("pause") << int(stage_pause) << QStringLiteral("Пауза") << QStringLiteral("Пауза") << false << false;
    QTest::newRow("charge") << int(stage_charge) << QStringLiteral("Заряд") << QStringLiteral("Источник") << true
                            << false;
    QTest::newRow("discharge") << int(stage_discharge) << QStringLiteral("Разряд") << QStringLiteral("Нагрузка")
                               << false << true;
    // An impulse stage both charges and discharges, so the two checks do not exclude each other.
    QTest::newRow("impulse") << int(stage_impulse) << QStringLiteral("Импульс") << QStringLiteral("Импульс") << true
                             << true;
    // A type outside the known ones has an empty name in both libraries and neither charges nor
    // discharges.
    QTest::newRow("unknown") << 4 << QString() << QString() << false << false;
}

void tst_records::stageTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, chargerName);
    QFETCH(QString, sourceName);
    QFETCH(bool, charges);
    QFETCH(bool, discharges);

    QCOMPARE(stage_type_name(type, library_charger), chargerName);
    QCOMPARE(stage_type_name(type, 7), chargerName); // any kind but 0 is the charger library
    QCOMPARE(stage_type_name(type, library_source), sourceName);
    QCOMPARE(stage_charges(type), charges);
    QCOMPARE(stage_discharges(type), discharges);
}

void tst_records::stageFlagNames()
{
    QCOMPARE(stage_flag_name(stage_capacity_measure), QStringLiteral("Замер ёмкости"));
    QCOMPARE(stage_flag_name(stage_state_check), QStringLiteral("Проверка состояния"));
    // A name belongs to a single flag. Two flags combined match neither and give an empty string,
    // so a caller has to ask for each bit separately.
    QCOMPARE(stage_flag_name(stage_capacity_measure | stage_state_check), QString());
}

void tst_records::libraryNames()
{
    QCOMPARE(library_name(library_source), QStringLiteral("pmethods"));
    QCOMPARE(library_name(library_charger), QStringLiteral("cmethods"));
    // An unknown kind falls back to the charger library's name, as the stage type names do.
    QCOMPARE(library_name(-1), QStringLiteral("cmethods"));
}

void tst_records::methodFromRow_data()
{
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<double>("batteryVoltage");
    QTest::addColumn<double>("batteryCapacity");
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("capacity");
    QTest::addColumn<QString>("time"); // h:m:s
    QTest::addColumn<int>("cycles");

    // The id, duration and cycle count are passed as QVariant so that a row can hold NULL in them.
    const auto row = [](QVariant id, double voltRate, double currentRate, QVariant duration, QVariant cycles) {
        return QVariantMap { { QStringLiteral("id"), id },
            { QStringLiteral("c_name"), QStringLiteral("Бортсеть Макс Мин") },
            { QStringLiteral("n_volt_rate"), voltRate }, { QStringLiteral("n_current_rate"), currentRate },
            { QStringLiteral("n_duration"), duration }, { QStringLiteral("n_cycle_count"), cycles } };
    };
    QTest::newRow("plain") << row(12, 1.0, 0.1, qint64(7201), 3) << 24.0 << 400.0 << 12 << 24.0 << 40.0 << 400.0
                           << "2:0:1" << 3;
    QTest::newRow("zero voltage") << row(5, 1.25, 1.0, 0, 1) << 0.0 << 20.0 << 5 << 1.25 << 20.0 << 20.0 << "0:0:0"
                                  << 1;
    QTest::newRow("negative capacity") << row(5, 1.0, 0.05, 0, 0) << 12.0 << -200.0 << 5 << 12.0 << 10.0 << 200.0
                                       << "0:0:0" << 0;
    // 70000 does not fit the 16-bit id and is stored as 70000 - 65536 = 4464.
    QTest::newRow("id keeps low 16 bits")
        << row(70000, 1.0, 1.0, 60, 1) << 12.0 << 1.0 << (70000 & 0xFFFF) << 12.0 << 1.0 << 1.0 << "0:1:0" << 1;
    // A method row with a NULL id is still read, with id 0, whereas stage_from_row refuses such a
    // row. The zeros also show that the row replaces the defaults of a fresh record, which are id
    // 0xFFFF and one cycle.
    QTest::newRow("nulls read as 0") << row(QVariant(), 0.0, 0.0, QVariant(), QVariant()) << 12.0 << 10.0 << 0 << 0.0
                                     << 0.0 << 10.0 << "0:0:0" << 0;
}

void tst_records::methodFromRow()
{
    QFETCH(QVariantMap, row);
    QFETCH(double, batteryVoltage);
    QFETCH(double, batteryCapacity);
    QFETCH(int, id);
    QFETCH(double, voltage);
    QFETCH(double, current);
    QFETCH(double, capacity);
    QFETCH(QString, time);
    QFETCH(int, cycles);

    const method_t m = method_from_row(row, batteryVoltage, batteryCapacity);
    QCOMPARE(int(m.marker), 0xAA);
    QCOMPARE(int(m.id), id);
    QCOMPARE(double(m.voltage), voltage);
    QCOMPARE(double(m.current), current);
    QCOMPARE(double(m.capacity), capacity);
    QCOMPARE(QStringLiteral("%1:%2:%3").arg(m.hours).arg(m.minutes).arg(m.seconds), time);
    QCOMPARE(int(m.cycles), cycles);
    // The row has no stage count, so the record keeps 0 until something else fills it.
    QCOMPARE(int(m.stages_count), 0);
    QCOMPARE(method_name(m), row.value(QStringLiteral("c_name")).toString());
}

void tst_records::methodRow_roundTripKeepsTheCRate()
{
    method_t m;
    m.voltage = 28.8;
    m.current = 12.5;
    m.capacity = 100.0;
    set_method_duration(m, 3 * 3600 + 30 * 60);
    // Zero differs from the default of one cycle, so losing the value on the way would show.
    m.cycles = 0;
    set_method_name(m, QStringLiteral("Короткое"));

    const QString fullName = QStringLiteral("Имя из поля редактора, длиннее тридцати трёх байт");
    // The name for the row comes from the second argument, not from the record, whose field could
    // hold only 33 letters of it.
    const QVariantMap row = method_to_row(m, fullName);
    QCOMPARE(row.value(QStringLiteral("c_name")).toString(), fullName);
    // The row holds a voltage rate of 1.0, not 28.8 V, so the voltage returns only when the reader
    // is given the same battery voltage.
    QCOMPARE(row.value(QStringLiteral("n_volt_rate")).toDouble(), 1.0);
    QCOMPARE(row.value(QStringLiteral("n_duration")).toLongLong(), qint64(3 * 3600 + 30 * 60));
    QCOMPARE(row.value(QStringLiteral("n_cycle_count")).toInt(), 0);

    // Read back for the battery it was edited for, and for one twice its size.
    const method_t same = method_from_row(row, 28.8, 100.0);
    QCOMPARE(double(same.voltage), 28.8);
    QCOMPARE(double(same.current), 12.5);
    QCOMPARE(method_duration(same), method_duration(m));
    QCOMPARE(int(same.cycles), 0);
    QCOMPARE(method_name(same), fullName.left(method_t::name_size));
    // The row stores the current as a share of capacity, 12.5 / 100 = 0.125, so a 200 Ah battery
    // gets 0.125 * 200 = 25 A.
    const method_t bigger = method_from_row(row, 28.8, 200.0);
    QCOMPARE(double(bigger.current), 25.0);

    m.capacity = 0.0;
    QCOMPARE(method_to_row(m, fullName).value(QStringLiteral("n_current_rate")).toDouble(), 0.0);
}

void tst_records::stageFromRow_skipsRowsWithoutId()
{
    stage_t s;
    // A non-default position makes the record differ from a fresh one, so resetting it would be
    // noticed as well as filling it.
    s.pos = 9;
    const QByteArray before = raw(s);
    // A NULL id and a missing id column count the same: the call returns false and must leave the
    // record untouched, even though the row has a position to offer.
    QVERIFY(!stage_from_row({ { QStringLiteral("id"), QVariant() }, { QStringLiteral("n_pos"), 1 } }, s));
    QVERIFY(!stage_from_row({ { QStringLiteral("n_pos"), 1 } }, s));
    QCOMPARE(raw(s), before);
}

void tst_records::stageFromRow_readsNullsAsZero()
{
    const QVariantMap row { { QStringLiteral("id"), 7 }, { QStringLiteral("id_type"), 1 },
        { QStringLiteral("n_pos"), 2 }, { QStringLiteral("n_ch_volt_rate"), 1.25 },
        { QStringLiteral("n_ch_cur_rate"), QVariant() },
        { QStringLiteral("n_finish_flags"), finish_by_time | finish_by_temperature },
        { QStringLiteral("n_finish_temper"), 45.678 }, { QStringLiteral("n_finish_duration"), 7201 },
        { QStringLiteral("n_stage_flags"), QVariant() } };
    stage_t s;
    // Set beforehand so that the NULL column has to overwrite it with 0; skipping NULL columns
    // would leave 3 here.
    s.stage_flags = 3;
    QVERIFY(stage_from_row(row, s));
    QCOMPARE(int(s.marker), 0x55);
    QCOMPARE(int(s.id), 7);
    QCOMPARE(int(s.type), int(stage_charge));
    QCOMPARE(int(s.pos), 2);
    QCOMPARE(int(s.ch_volt_rate), 12500);
    QCOMPARE(int(s.ch_cur_rate), 0);
    QCOMPARE(int(s.stage_flags), 0);
    QCOMPARE(int(s.finish_flags), finish_by_time | finish_by_temperature);
    // The temperature goes through the hundredths conversion, so 45.678 is cut to 4567, not
    // rounded to 4568.
    QCOMPARE(int(s.finish_temper), 4567);
    QCOMPARE(int(s.finish_hours), 2);
    QCOMPARE(int(s.finish_minutes), 0);
    QCOMPARE(int(s.finish_seconds), 1);
}

void tst_records::stageRow_roundTripKeepsEveryByte()
{
    stage_t s;
    s.type = stage_impulse;
    s.finish_flags = 0x7F;
    s.ch_cur_rate = 65535;
    s.ch_volt_rate = 12345;
    s.dis_cur_rate = 1;
    s.dis_volt_rate = 9999;
    s.ch_duration = 250;
    s.dis_duration = 5;
    s.finish_current_rate = 500;
    s.finish_voltage_rate = 11500;
    s.finish_delta_volt_rate = 3;
    s.finish_temper = 29; // 0.29 is not exact in binary
    s.finish_capacity_rate = 8000;
    set_stage_finish_duration(s, 10 * 3600 + 59);
    s.pos = 3;
    s.stage_flags = stage_capacity_measure | stage_state_check;
    // Above 32767, so passing the id through a signed 16-bit type would turn it negative.
    s.id = 40000;
    s.finish_cell_volt = 229;

    const QVariantMap row = stage_to_row(s);
    QCOMPARE(row.value(QStringLiteral("n_ch_volt_rate")).toDouble(), 1.2345);
    QCOMPARE(row.value(QStringLiteral("n_finish_temper")).toDouble(), 0.29);
    QCOMPARE(row.value(QStringLiteral("n_finish_duration")).toLongLong(), qint64(10 * 3600 + 59));
    stage_t back;
    QVERIFY(stage_from_row(row, back));
    // Comparing whole images covers the marker and each field at once, so a field added to stage_t
    // but not to both row functions fails here once it is given a non-zero value above.
    QCOMPARE(raw(back), raw(s));

    // Every hundredth survives the trip through the library's doubles.
    for (int v = 0; v <= 0xFFFF; ++v) {
        if (centi_to_record(record_to_centi(quint16(v))) != v)
            QFAIL(qPrintable(QStringLiteral("hundredths record %1 changes on the way back").arg(v)));
    }

    // A stage not yet stored goes in with a NULL id.
    s.id = 0;
    // Id 0 stands for a stage without a stored row. Writing NULL and not 0 keeps it from looking
    // like a real id, and stage_from_row would refuse such a row.
    QVERIFY(stage_to_row(s).value(QStringLiteral("id")).isNull());
}

QTEST_GUILESS_MAIN(tst_records)
#include "tst_records.moc"
