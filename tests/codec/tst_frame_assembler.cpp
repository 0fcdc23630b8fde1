/*
 * Feeds byte streams to the assembler in different cuts and checks which frames come out, what
 * stays buffered and what is counted as lost. The handler passed to feed collects a copy of each
 * accepted frame, and the copies are compared with the expected list. Damage is covered by noise,
 * wrong checksums and a false start that announces the largest length, with the buffer bound
 * checked on the way. A handler that clears the assembler in the middle of a chunk is tested last.
 * Each case starts with a new assembler, so counters and buffered bytes do not carry over.
 */
#include "codec_tests.h"
#include "frame_assembler.h"
#include "frame_crc8.h"
#include "test_frames.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace tavo;
using testing_frames::frame;

namespace {

// Returns what the assembler returns, the number of frames accepted in this call. The bytes are
// copied inside the handler, so later comparisons do not depend on how long the view stays valid.
std::size_t feed(frame_assembler &assembler, const QByteArray &chunk, QByteArrayList &frames)
{
    return assembler.feed(chunk, [&frames](const frame_view &view) {
        frames << QByteArray(reinterpret_cast<const char *>(view.bytes()), int(view.frame_size()));
    });
}

// Data holding both start bytes, so that resynchronising inside a frame would show.
const QByteArray frame_a = frame(0x5A, 1, 10, 18, QByteArray::fromHex("01045a5aa500ff"));
const QByteArray frame_b = frame(0x5A, 2, 11, 16, QByteArray::fromHex("d2040000"));
const QByteArray frame_c = frame(0x5A, 3, 12, 18, QByteArray::fromHex("0602e80f"));

// Works on its own copy and flips one bit of the checksum. Start byte and length stay right, so
// the frame is taken as complete and fails on the checksum alone.
QByteArray corrupted(QByteArray bytes)
{
    bytes[bytes.size() - 1] = char(bytes.back() ^ 0x01);
    return bytes;
}

// The data consists of start bytes, so a search that began again inside the frame would find false
// starts everywhere.
QByteArray largest_frame()
{
    return frame(0x5A, 4, 13, 18, QByteArray(int(max_frame_data), '\x5a'));
}

// The last piece may be shorter than the others. The size must be positive, or the loop would not
// end.
QByteArrayList pieces(const QByteArray &bytes, int size)
{
    QByteArrayList list;
    for (int at = 0; at < bytes.size(); at += size)
        list << bytes.mid(at, size);
    return list;
}

} // namespace

class TestFrameAssembler : public QObject
{
    Q_OBJECT

private slots:
    void splitFrame_acceptedWhenLastByteArrives_data();
    void splitFrame_acceptedWhenLastByteArrives();

    void chunks_yieldFrames_data();
    void chunks_yieldFrames();

    void falseStartWithLargeLength_boundHoldsAndReceptionResumes_data();
    void falseStartWithLargeLength_boundHoldsAndReceptionResumes();

    void damage_isCounted_data();
    void damage_isCounted();

    void clearFromHandler_dropsRestOfChunk_data();
    void clearFromHandler_dropsRestOfChunk();
};

void TestFrameAssembler::splitFrame_acceptedWhenLastByteArrives_data()
{
    QTest::addColumn<int>("start");
    QTest::newRow("station receives") << int(start_from_module);
    QTest::newRow("module receives") << int(start_to_module);
}

void TestFrameAssembler::splitFrame_acceptedWhenLastByteArrives()
{
    QFETCH(int, start);
    const QByteArray whole = frame(std::uint8_t(start), 5, 1, 9, QByteArray::fromHex("5aa5015a02a5a503"));
    // Tries each pair of cut points in the 16-byte frame, equal ones included, so any of the three
    // parts may be empty.
    for (int first = 0; first <= whole.size(); ++first) {
        for (int second = first; second <= whole.size(); ++second) {
            frame_assembler assembler { std::uint8_t(start) };
            QByteArrayList frames;
            const QByteArrayList parts { whole.left(first), whole.mid(first, second - first), whole.mid(second) };
            // Only the part carrying the last byte completes the frame.
            const int completing = parts[2].isEmpty() ? (parts[1].isEmpty() ? 0 : 1) : 2;
            // With cuts at 3 and 16 the third part is empty and the second completes the frame, so
            // the calls must return 0, 1, 0. An empty part after the last byte must not deliver
            // the frame again.
            for (int i = 0; i < parts.size(); ++i)
                QCOMPARE(feed(assembler, parts[i], frames), size_t(i == completing ? 1 : 0));
            QCOMPARE(frames, QByteArrayList { whole });
            QCOMPARE(assembler.buffered(), size_t(0));
            QCOMPARE(assembler.frames_accepted(), std::uint64_t(1));
        }
    }
}

void TestFrameAssembler::chunks_yieldFrames_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<int>("buffered");

    const QByteArray a = frame_a, b = frame_b, c = frame_c;
    QTest::newRow("two frames in one chunk, in order") << QByteArrayList { a + b } << QByteArrayList { a, b } << 0;
    // The six bytes stay buffered because the length field is not yet complete.
    QTest::newRow("frame then part of the next") << QByteArrayList { a + b.left(6) } << QByteArrayList { a } << 6;
    QTest::newRow("garbage before a frame")
        << QByteArrayList { QByteArray::fromHex("001122a5a5") + a } << QByteArrayList { a } << 0;
    QTest::newRow("garbage between chunks")
        << QByteArrayList { a, QByteArray::fromHex("0102"), b } << QByteArrayList { a, b } << 0;
    // One byte is kept even though it is not a start byte. The row with two such bytes shows that
    // they are dropped as soon as there are two.
    QTest::newRow("single stray byte waits") << QByteArrayList { QByteArray::fromHex("13") } << QByteArrayList {} << 1;
    QTest::newRow("stray byte, then a frame")
        << QByteArrayList { QByteArray::fromHex("13"), a } << QByteArrayList { a } << 0;
    QTest::newRow("lone start byte waits") << QByteArrayList { QByteArray::fromHex("5a") } << QByteArrayList {} << 1;
    QTest::newRow("two bytes without a start are dropped")
        << QByteArrayList { QByteArray::fromHex("1314") } << QByteArrayList {} << 0;
    QTest::newRow("short header waits") << QByteArrayList { a.left(5) } << QByteArrayList {} << 5;
    QTest::newRow("empty chunks change nothing")
        << QByteArrayList { QByteArray(), a.left(3), QByteArray(), a.mid(3) } << QByteArrayList { a } << 0;
    // This assembler looks for 5A, so a well-formed frame starting with A5 is just noise to it.
    QTest::newRow("frame for the other direction is ignored")
        << QByteArrayList { frame(0xA5, 1, 1, 9, QByteArray::fromHex("0100")) + a } << QByteArrayList { a } << 0;
    // The intact frame c is lost along with the bad one, since the bytes buffered behind a failed
    // frame are dropped without being searched.
    QTest::newRow("bad checksum drops what is buffered after it")
        << QByteArrayList { a + corrupted(b) + c } << QByteArrayList { a } << 0;
    QTest::newRow("bad checksum, good frame in the next chunk")
        << QByteArrayList { corrupted(b), c } << QByteArrayList { c } << 0;
    // Here too c is lost: it came in the chunk that completed the bad frame. In the row above it
    // comes in a chunk of its own and is accepted.
    QTest::newRow("bad checksum completed by a chunk holding a good frame")
        << QByteArrayList { corrupted(b).left(4), corrupted(b).mid(4) + c } << QByteArrayList {} << 0;
    // 65543 + 15 bytes make 17 pieces. The last one holds the final 1543 bytes of the large frame
    // and all of frame a.
    QTest::newRow("largest frame in pieces")
        << pieces(largest_frame() + a, 4000) << QByteArrayList { largest_frame(), a } << 0;
    QTest::newRow("largest frame in one chunk with more")
        << QByteArrayList { a + largest_frame() + b + c.left(2) } << QByteArrayList { a, largest_frame(), b } << 2;
}

void TestFrameAssembler::chunks_yieldFrames()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, expected);
    QFETCH(int, buffered);

    frame_assembler assembler { start_from_module };
    QByteArrayList frames;
    std::size_t returned = 0;
    for (const QByteArray &chunk : chunks)
        returned += feed(assembler, chunk, frames);
    QCOMPARE(frames, expected);
    QCOMPARE(returned, size_t(expected.size()));
    QCOMPARE(assembler.frames_accepted(), std::uint64_t(expected.size()));
    QCOMPARE(assembler.buffered(), size_t(buffered));
    // The row with the largest frame in one chunk passes in 65572 bytes, more than max_frame, so a
    // buffer that took in whole chunks would break this bound.
    QVERIFY(assembler.capacity() <= max_frame);
}

// Every received byte ends in an accepted frame, waits in the buffer, or is counted as skipped.
void TestFrameAssembler::damage_isCounted_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("checksum_errors");
    QTest::addColumn<int>("skipped");

    const QByteArray a = frame_a, b = frame_b, c = frame_c;
    QTest::newRow("clean frames") << QByteArrayList { a + b, c } << 0 << 0;
    QTest::newRow("noise before a frame") << QByteArrayList { QByteArray::fromHex("001122a5a5") + a } << 0 << 5;
    QTest::newRow("noise alone") << QByteArrayList { QByteArray::fromHex("1314") } << 0 << 2;
    QTest::newRow("stray byte still waiting") << QByteArrayList { QByteArray::fromHex("13") } << 0 << 0;
    // One checksum error, but 24 bytes skipped: 12 of the bad frame and 12 of the good one dropped
    // with it.
    QTest::newRow("bad checksum drops what follows in the chunk")
        << QByteArrayList { a + corrupted(b) + c } << 1 << int(b.size() + c.size());
    QTest::newRow("bad checksum split over chunks")
        << QByteArrayList { corrupted(b).left(4), corrupted(b).mid(4), c } << 1 << int(b.size());
    QTest::newRow("two bad frames in two chunks") << QByteArrayList { corrupted(a), corrupted(c) } << 2
                                                  << int(a.size() + c.size());
    // The false header announces 65535 bytes of data, so the false frame ends after 65543 bytes,
    // in the 17th piece. Frame a lies wholly in the 18th and gets through, leaving 7 + 70000 bytes
    // skipped.
    QTest::newRow("false start in pieces")
        << pieces(QByteArray::fromHex("5a01000012ffff") + QByteArray(70000, '\0') + a, 4096) << 1 << 70007;
}

void TestFrameAssembler::damage_isCounted()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, checksum_errors);
    QFETCH(int, skipped);

    frame_assembler assembler { start_from_module };
    QByteArrayList frames;
    qint64 fed = 0;
    for (const QByteArray &chunk : chunks) {
        feed(assembler, chunk, frames);
        fed += chunk.size();
    }
    qint64 in_frames = 0;
    for (const QByteArray &f : frames)
        in_frames += f.size();
    QCOMPARE(assembler.checksum_errors(), std::uint64_t(checksum_errors));
    QCOMPARE(assembler.bytes_skipped(), std::uint64_t(skipped));
    // Holds for each row whatever the chunks contain, so a byte that is lost without being
    // counted, or counted twice, shows up here.
    QCOMPARE(in_frames + qint64(assembler.bytes_skipped()) + qint64(assembler.buffered()), fed);
}

void TestFrameAssembler::falseStartWithLargeLength_boundHoldsAndReceptionResumes_data()
{
    QTest::addColumn<int>("chunk_size");
    QTest::addColumn<bool>("random_garbage");
    // The sizes lie on both sides of max_frame, 65543; chunks of 65536 end seven bytes short of
    // it. 3 << 20 exceeds the whole stream, which then arrives in one chunk. Frame a must come
    // through even so, which means a failed frame may not cost the rest of a very large chunk.
    for (int chunk_size : { 1000, 4096, 65536, 100000, 3 << 20 }) {
        for (bool random_garbage : { false, true }) {
            QTest::addRow("chunks of %d, %s", chunk_size, random_garbage ? "random garbage" : "zeros")
                << chunk_size << random_garbage;
        }
    }
}

void TestFrameAssembler::falseStartWithLargeLength_boundHoldsAndReceptionResumes()
{
    QFETCH(int, chunk_size);
    QFETCH(bool, random_garbage);

    QByteArray stream = QByteArray::fromHex("5a01000012ffff") + QByteArray(2 << 20, '\0');
    if (random_garbage) {
        QRandomGenerator random(7);
        for (int i = 7; i < stream.size(); ++i) {
            char byte = char(random.bounded(256));
            // Start bytes are taken out of the garbage, so the header at the front is the only
            // false start and the expected result does not depend on chance.
            stream[i] = byte == char(start_from_module) ? '\0' : byte;
        }
    }
    // A checksum that fails for sure once the false frame has fully arrived.
    const int false_size = int(max_frame);
    // Must come after the garbage is filled in, as the checksum covers it. A byte never equals its
    // own complement, so the check fails whatever the data is.
    stream[false_size - 1] = char(~frame_crc8(stream.constData(), size_t(false_size - 1)));
    stream += frame_a;

    frame_assembler assembler { start_from_module };
    QByteArrayList frames;
    for (int at = 0; at < stream.size(); at += chunk_size) {
        feed(assembler, stream.mid(at, chunk_size), frames);
        QVERIFY(assembler.buffered() <= max_frame);
        QVERIFY(assembler.capacity() <= max_frame);
    }
    QCOMPARE(frames, QByteArrayList { frame_a });
    QCOMPARE(assembler.buffered(), size_t(0));
}

void TestFrameAssembler::clearFromHandler_dropsRestOfChunk_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::newRow("frames wholly in the chunk") << QByteArrayList { frame_a + frame_b + frame_c.left(3) };
    // The first three bytes are already buffered when the second chunk completes the frame, so
    // clear() runs while a frame put together from two chunks is being delivered.
    QTest::newRow("frame completed from the buffer")
        << QByteArrayList { frame_a.left(3), frame_a.mid(3) + frame_b + frame_c.left(3) };
}

void TestFrameAssembler::clearFromHandler_dropsRestOfChunk()
{
    QFETCH(QByteArrayList, chunks);

    frame_assembler assembler { start_from_module };
    QByteArrayList frames;
    for (const QByteArray &chunk : chunks) {
        assembler.feed(chunk.constData(), size_t(chunk.size()), [&](const frame_view &view) {
            frames << QByteArray(reinterpret_cast<const char *>(view.bytes()), int(view.frame_size()));
            // Called while feed is still working through the chunk. Feed has to stop there:
            // delivering frame b or keeping the three bytes of frame c would both fail below.
            assembler.clear();
        });
    }
    QCOMPARE(frames, QByteArrayList { frame_a });
    QCOMPARE(assembler.buffered(), size_t(0));

    // Clearing must leave the assembler usable. Had the three bytes of c been kept, this frame
    // would be misread.
    QCOMPARE(feed(assembler, frame_c, frames), size_t(1));
    QCOMPARE(frames, (QByteArrayList { frame_a, frame_c }));
}

int run_frame_assembler_tests(int argc, char **argv)
{
    TestFrameAssembler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frame_assembler.moc"
