/*
 * Checks the checksum functions, the frame writers and the frame reader against fixed bytes and
 * against the independent builder in testing_frames. The checksum is tested on its own with known
 * values, random input and input cut in two, because the frame tests compare whole packets that
 * end in it. The append functions are checked for exact output, for the size they return and for
 * leaving the output alone when the data does not fit. A view over an independently built frame
 * must then give back its fields. Each test makes its own buffers, so none relies on another
 * having run.
 */
#include "codec_tests.h"
#include "frame.h"
#include "frame_crc8.h"
#include "test_frames.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace tavo;
using testing_frames::bitwise_crc8;

namespace {

QByteArray to_bytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<int>(v.size()));
}

QByteArray with_checksum(const QByteArray &packet)
{
    return packet + char(bitwise_crc8(packet));
}

} // namespace

// QtTest runs the private slots as tests. A slot with a partner whose name ends in _data runs once
// for each row the partner adds, and QFETCH reads the columns by name, so names and types must
// agree on both sides.
class TestFrame : public QObject
{
    Q_OBJECT

private slots:
    void crc8_checkValues_data();
    void crc8_checkValues();
    void crc8_tableMatchesBitwiseDefinition();
    void crc8_continuesAcrossPieces();

    void appendFrame_writesHeaderDataAndChecksum_data();
    void appendFrame_writesHeaderDataAndChecksum();
    void appendFrame_refusesDataLongerThanAFrame();

    void paramEntry_lengthByte_data();
    void paramEntry_lengthByte();
    void paramFrame_knownWireBytes();

    void frameView_readsFields();
};

void TestFrame::crc8_checkValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    // Frames worked out by hand with an independent implementation of the checksum.
    QTest::newRow("empty") << QByteArray() << 0x00;
    // The usual check input for CRC algorithms.
    QTest::newRow("digits 1 to 9") << QByteArray("123456789") << 0xA1;
    QTest::newRow("session open, channel 1") << QByteArray::fromHex("a5012b0110010001") << 0x1F;
    // The same packet, with this checksum as its last byte, is what paramFrame_knownWireBytes
    // expects from the writer.
    QTest::newRow("write 0x20 to code 1, channel 3") << QByteArray::fromHex("a5032b0209040001022000") << 0x07;
}

void TestFrame::crc8_checkValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(frame_crc8(bytes.constData(), size_t(bytes.size()))), crc);
}

void TestFrame::crc8_tableMatchesBitwiseDefinition()
{
    // One-byte inputs cover each value a byte can take, so a single wrong table entry shows up
    // here with its value.
    for (int value = 0; value < 256; ++value) {
        const QByteArray one(1, char(value));
        QCOMPARE(frame_crc8(one.constData(), 1), bitwise_crc8(one));
    }
    // The fixed seed gives the same inputs on each run, so a failure can be repeated. Lengths run
    // from 1 to 599, as the upper bound is exclusive.
    QRandomGenerator random(0xC0DEC);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(random.bounded(1, 600), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        QCOMPARE(frame_crc8(bytes.constData(), size_t(bytes.size())), bitwise_crc8(bytes));
    }
}

void TestFrame::crc8_continuesAcrossPieces()
{
    const QByteArray bytes("a frame arriving in pieces");
    // The split runs from 0 to the full size, so an empty first piece and an empty second piece
    // are both covered. The checksum of the first piece is the starting value for the second.
    for (int split = 0; split <= bytes.size(); ++split) {
        const std::uint8_t head = frame_crc8(bytes.constData(), size_t(split));
        const std::uint8_t whole = frame_crc8_update(head, bytes.constData() + split, size_t(bytes.size() - split));
        QCOMPARE(whole, bitwise_crc8(bytes));
    }
}

void TestFrame::appendFrame_writesHeaderDataAndChecksum_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("header");

    QTest::newRow("session, no data") << QByteArray() << 0xA5 << 1 << 1 << 16 << QByteArray()
                                      << QByteArray::fromHex("a5012b01100000");
    QTest::newRow("read request") << QByteArray() << 0xA5 << 2 << 7 << 7 << QByteArray::fromHex("000106")
                                  << QByteArray::fromHex("a5022b07070300");
    QTest::newRow("report from a module") << QByteArray() << 0x5A << 255 << 200 << 18 << QByteArray::fromHex("0602e80f")
                                          << QByteArray::fromHex("5aff2bc8120400");
    // 300 is 0x012C, which the header holds as 2C 01. A writer that kept only the low byte would
    // pass the other rows and fail here.
    QTest::newRow("length above one byte")
        << QByteArray() << 0xA5 << 3 << 9 << 9 << QByteArray(300, '\x5a') << QByteArray::fromHex("a5032b09092c01");
    // The output already holds five bytes. They must stay in place, and the checksum must cover
    // the new frame only.
    QTest::newRow("after queued bytes") << QByteArray::fromHex("0102030405") << 0xA5 << 4 << 1 << 9
                                        << QByteArray::fromHex("0101ff") << QByteArray::fromHex("a5042b01090300");
}

void TestFrame::appendFrame_writesHeaderDataAndChecksum()
{
    QFETCH(QByteArray, before);
    QFETCH(int, start);
    QFETCH(int, channel);
    QFETCH(int, sequence);
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, header);

    std::vector<std::uint8_t> out(before.begin(), before.end());
    frame_header h;
    h.start = std::uint8_t(start);
    h.channel = std::uint8_t(channel);
    h.session = 0x2B;
    h.sequence = std::uint8_t(sequence);
    h.type = packet_type(type);
    const std::size_t size = append_frame(out, h, data.constData(), size_t(data.size()));

    // The returned size counts the appended bytes, not the whole vector. With no data it is
    // min_frame: seven header bytes and the checksum.
    QCOMPARE(size, size_t(data.size()) + min_frame);
    QCOMPARE(to_bytes(out), before + with_checksum(header + data));
}

void TestFrame::appendFrame_refusesDataLongerThanAFrame()
{
    const QByteArray largest(int(max_frame_data), '\x11');
    std::vector<std::uint8_t> out;
    frame_header h;
    QCOMPARE(append_frame(out, h, largest.constData(), size_t(largest.size())), max_frame);
    QCOMPARE(out.size(), max_frame);
    // Both length bytes are FF, so the largest data size is 65535 and the largest frame 65543
    // bytes.
    QCOMPARE(out[5], std::uint8_t(0xFF));
    QCOMPARE(out[6], std::uint8_t(0xFF));

    const QByteArray too_long = largest + 'x';
    // A refusal returns 0 and leaves the earlier frame in the vector as it was, with no
    // half-written header behind it.
    QCOMPARE(append_frame(out, h, too_long.constData(), size_t(too_long.size())), size_t(0));
    QCOMPARE(out.size(), max_frame);
    // An entry adds two bytes to its value.
    QCOMPARE(append_param_frame(out, h, 88, largest.constData(), max_frame_data - 1), size_t(0));
    // A value of 65534 bytes becomes 65536 with its two entry bytes, one more than the length
    // field can hold.
    QCOMPARE(out.size(), max_frame);
}

void TestFrame::paramEntry_lengthByte_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("length_byte");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte") << 1 << 1;
    QTest::newRow("254 bytes") << 254 << 254;
    // From 255 upwards the length byte stays at FF, so 255 and 256 bytes look alike in it. The
    // entry alone then does not tell how long its value is.
    QTest::newRow("255 bytes") << 255 << 0xFF;
    QTest::newRow("256 bytes") << 256 << 0xFF;
    QTest::newRow("method sized") << 3000 << 0xFF;
}

void TestFrame::paramEntry_lengthByte()
{
    QFETCH(int, length);
    QFETCH(int, length_byte);
    QByteArray value(length, Qt::Uninitialized);
    // As 7 is odd, the pattern passes through all 256 byte values before it repeats, so a shifted
    // or cut copy would not match.
    for (int i = 0; i < length; ++i)
        value[i] = char(i * 7);

    std::vector<std::uint8_t> out;
    append_param_entry(out, 88, value.constData(), size_t(value.size()));
    QCOMPARE(to_bytes(out), QByteArray(1, char(88)) + char(length_byte) + value);
}

void TestFrame::paramFrame_knownWireBytes()
{
    std::vector<std::uint8_t> out;
    frame_header h;
    h.channel = 3;
    h.session = 0x2B;
    h.sequence = 2;
    h.type = packet_type::write_param;
    const std::uint8_t running[] = { 0x20, 0x00 };
    // The start byte is not set here, so the expected A5 also fixes the default of frame_header.
    // The entry 01 02 20 00 makes the length 04 00, and 4 + 8 gives the 12 bytes returned.
    QCOMPARE(append_param_frame(out, h, 1, running, sizeof running), size_t(12));
    QCOMPARE(to_bytes(out), QByteArray::fromHex("a5032b020904000102200007"));
}

void TestFrame::frameView_readsFields()
{
    const QByteArray data = QByteArray::fromHex("00010406");
    const QByteArray bytes = testing_frames::frame(0x5A, 7, 0x81, 18, data);
    // The view gets a bare pointer and no size, so frame_size() has to come from the header: a
    // length of 4 gives 12 bytes.
    const frame_view view(reinterpret_cast<const std::uint8_t *>(bytes.constData()));

    QCOMPARE(view.start(), std::uint8_t(0x5A));
    QCOMPARE(view.channel(), std::uint8_t(7));
    QCOMPARE(view.session(), std::uint8_t(0x2B));
    QCOMPARE(view.sequence(), std::uint8_t(0x81));
    QCOMPARE(view.type(), packet_type::params_report);
    QCOMPARE(view.data_length(), size_t(data.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view.data()), int(view.data_length())), data);
    QCOMPARE(view.frame_size(), size_t(bytes.size()));
    QCOMPARE(view.packet_data(), testing_frames::without_checksum(bytes));
    QCOMPARE(view.checksum(), std::uint8_t(bytes.back()));
}

int run_frame_tests(int argc, char **argv)
{
    TestFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frame.moc"
