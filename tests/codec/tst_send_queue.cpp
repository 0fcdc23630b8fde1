/*
 * Checks how outgoing frames are numbered, stored, sent and held back. Enqueuing builds a whole
 * frame with the next sequence number, and send_front passes the oldest one to a write function
 * and removes it. After certain packet types the queue then holds further sending until
 * bytes_received or clear is called. The tests drive these steps directly, through front_written
 * and pop_front as well, and compare the frames with ones built by testing_frames. Write functions
 * that call back into the queue are covered too, because sending must cope with the queue changing
 * under it.
 */
#include "codec_tests.h"
#include "send_queue.h"
#include "test_frames.h"

#include <QtTest>

using namespace tavo;

namespace {

QByteArray bytes_of(const frame_view &view)
{
    return QByteArray(reinterpret_cast<const char *>(view.bytes()), int(view.frame_size()));
}

// Keeps the session byte at 0x2B, the value testing_frames::frame writes, so queued and expected
// frames can be compared whole.
std::size_t enqueue(send_queue &queue, std::uint8_t channel, packet_type type, const QByteArray &data)
{
    return queue.enqueue(channel, 0x2B, type, data.constData(), size_t(data.size()));
}

const QByteArray poll_codes = QByteArray::fromHex("00010406");

} // namespace

class TestSendQueue : public QObject
{
    Q_OBJECT

private slots:
    void sequence_numbersFramesFromOne();
    void sequence_wrapsInTheSequenceByte();
    void frames_areQueuedWhole_data();
    void frames_areQueuedWhole();
    void oversizedData_queuesNothing();

    void sendStep_holdsAfterWriting_data();
    void sendStep_holdsAfterWriting();
    void sendFront_survivesWhatWritingSetsOff();
    void clear_dropsFramesAndReleases();

    void frontConsumption_keepsOrderAcrossManyFrames();
    void holdsReadRequest_onlyWhileItWaits();
};

void TestSendQueue::sequence_numbersFramesFromOne()
{
    send_queue queue;
    for (int expected = 1; expected <= 3; ++expected) {
        enqueue(queue, 1, packet_type::session, QByteArray(1, '\1'));
        queue.pop_front();
        // sequence() gives the number used last, not the next one, and removing the frame does not
        // take it back.
        QCOMPARE(queue.sequence(), std::uint16_t(expected));
    }
    queue.set_sequence(0);
    enqueue(queue, 1, packet_type::read_params, poll_codes);
    QCOMPARE(queue.front().sequence(), std::uint8_t(1));
}

void TestSendQueue::sequence_wrapsInTheSequenceByte()
{
    send_queue queue;
    // The counter has 16 bits but the frame carries only the low byte: 255, 256 and 257 go out as
    // 255, 0 and 1 while sequence() reaches 257.
    queue.set_sequence(254);
    for (int i = 0; i < 3; ++i)
        enqueue(queue, 1, packet_type::session, QByteArray(1, '\1'));
    QList<int> bytes;
    for (; !queue.empty(); queue.pop_front())
        bytes << queue.front().sequence();
    QCOMPARE(bytes, (QList<int> { 255, 0, 1 }));
    QCOMPARE(queue.sequence(), std::uint16_t(257));

    // One step past 0xFFFF brings the counter itself back to 0, and 0 is used as a number like any
    // other.
    queue.set_sequence(0xFFFF);
    enqueue(queue, 1, packet_type::session, QByteArray(1, '\1'));
    QCOMPARE(queue.front().sequence(), std::uint8_t(0));
    QCOMPARE(queue.sequence(), std::uint16_t(0));
}

void TestSendQueue::frames_areQueuedWhole_data()
{
    QTest::addColumn<int>("start");
    QTest::newRow("station sends") << int(start_to_module);
    QTest::newRow("module sends") << int(start_from_module);
}

void TestSendQueue::frames_areQueuedWhole()
{
    QFETCH(int, start);
    send_queue queue { std::uint8_t(start) };
    const QByteArray report = QByteArray::fromHex("0602e80f");
    const std::uint8_t running[] = { 0x20, 0x00 };
    QCOMPARE(enqueue(queue, 2, packet_type::params_report, report), size_t(report.size()) + min_frame);
    // Both ways of enqueuing draw on one counter, so this frame gets number 2 although it is for
    // another channel. Its 12 bytes are a two-byte value, two entry bytes and eight bytes of
    // framing.
    QCOMPARE(queue.enqueue_param(3, 0x2B, 1, running, sizeof running), size_t(12));

    const QByteArray expected = testing_frames::frame(std::uint8_t(start), 2, 1, 18, report)
        + testing_frames::frame(std::uint8_t(start), 3, 2, 9, QByteArray::fromHex("01022000"));
    QCOMPARE(queue.size(), size_t(expected.size()));
    QByteArray queued;
    for (; !queue.empty(); queue.pop_front())
        queued += bytes_of(queue.front());
    QCOMPARE(queued, expected);
}

void TestSendQueue::oversizedData_queuesNothing()
{
    send_queue queue;
    const QByteArray too_long(int(max_frame_data) + 1, '\0');
    QCOMPARE(enqueue(queue, 1, packet_type::write_param, too_long), size_t(0));
    // 65534 bytes and the two entry bytes make 65536, one too many. Two bytes less than the limit,
    // as tried below, just fits.
    QCOMPARE(queue.enqueue_param(1, 0x2B, 88, too_long.constData(), max_frame_data - 1), size_t(0));
    QVERIFY(queue.empty());
    // A refused frame uses up no number, so the next accepted one is still number 1. The front of
    // an empty queue is a null view.
    QCOMPARE(queue.sequence(), std::uint16_t(0));
    QVERIFY(queue.front().is_null());

    QCOMPARE(queue.enqueue_param(1, 0x2B, 88, too_long.constData(), max_frame_data - 2), max_frame);
    QCOMPARE(queue.front().sequence(), std::uint8_t(1));
}

void TestSendQueue::sendStep_holdsAfterWriting_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("holds");
    // Read requests and reports make the queue wait for incoming bytes before the next frame; the
    // other types listed let it go on at once.
    QTest::newRow("read request") << int(packet_type::read_params) << true;
    QTest::newRow("report") << int(packet_type::params_report) << true;
    QTest::newRow("write") << int(packet_type::write_param) << false;
    QTest::newRow("session") << int(packet_type::session) << false;
    QTest::newRow("session reply 17") << int(packet_type::session_reply_alt) << false;
}

void TestSendQueue::sendStep_holdsAfterWriting()
{
    QFETCH(int, type);
    QFETCH(bool, holds);

    send_queue queue;
    QByteArrayList written;
    auto write = [&written](const frame_view &frame) { written << bytes_of(frame); };
    // With nothing queued the step returns false. It must not call the write function either, or
    // the list compared below would hold an extra entry.
    QVERIFY(!queue.send_front(write));
    enqueue(queue, 1, packet_type(type), poll_codes);
    enqueue(queue, 1, packet_type::write_param, QByteArray::fromHex("010100"));
    const QByteArray first = bytes_of(queue.front());

    QVERIFY(queue.send_front(write));
    QCOMPARE(written, QByteArrayList { first });
    QCOMPARE(queue.front().type(), packet_type::write_param);
    QCOMPARE(queue.ready_to_send(), !holds);
    // The second try succeeds only if the first frame did not hold the queue. When refused it must
    // write nothing and keep the frame, which the total of two written frames confirms.
    QCOMPARE(queue.send_front(write), !holds);

    // Any received bytes release the hold; the queue is not told what they contain. If nothing was
    // held, the second frame has already gone and this call changes nothing.
    queue.bytes_received();
    if (holds)
        QVERIFY(queue.send_front(write));
    QCOMPARE(written.size(), 2);
    QVERIFY(queue.empty());
    QVERIFY(queue.ready_to_send());
}

void TestSendQueue::sendFront_survivesWhatWritingSetsOff()
{
    send_queue queue;
    enqueue(queue, 1, packet_type::session, QByteArray(1, '\1'));
    enqueue(queue, 2, packet_type::session, QByteArray(1, '\1'));

    // Writing may run a nested send step; it must not send the same frame again.
    bool nested_sent = true;
    QVERIFY(queue.send_front([&](const frame_view &) { nested_sent = queue.send_front([](const frame_view &) {}); }));
    QVERIFY(!nested_sent);
    // Just the first frame is gone. The nested call was refused although a second frame was
    // waiting and a session frame sets no hold.
    QCOMPARE(queue.front().channel(), std::uint8_t(2));

    // Writing may drop the link, which clears the queue and queues closing frames; those must stay.
    QVERIFY(queue.send_front([&](const frame_view &) {
        queue.clear();
        enqueue(queue, 7, packet_type::session, QByteArray(1, '\0'));
    }));
    // The frame queued during the write must not be removed in place of the one just sent. Had
    // send_front simply dropped the front afterwards, the queue would be empty here.
    QCOMPARE(queue.front().channel(), std::uint8_t(7));
    QCOMPARE(queue.size(), queue.front().frame_size());
}

void TestSendQueue::clear_dropsFramesAndReleases()
{
    send_queue queue;
    enqueue(queue, 1, packet_type::read_params, poll_codes);
    enqueue(queue, 2, packet_type::read_params, poll_codes);
    // Does what follows a write without writing: it removes the front frame and, as that was a
    // read request, sets the hold.
    queue.front_written();
    QVERIFY(!queue.ready_to_send());

    queue.clear();
    QVERIFY(queue.empty());
    QCOMPARE(queue.size(), size_t(0));
    QVERIFY(queue.ready_to_send());
    enqueue(queue, 1, packet_type::session, QByteArray(1, '\1'));
    // Clearing drops the frames and the hold but not the numbering. Two numbers were used before,
    // so this frame gets 3.
    QCOMPARE(queue.front().sequence(), std::uint8_t(3));
}

void TestSendQueue::frontConsumption_keepsOrderAcrossManyFrames()
{
    // Enough frames, of varied sizes, for written ones to be moved out while others wait.
    send_queue queue;
    QByteArrayList expected;
    int next = 0;
    auto add = [&] {
        // Sizes go from 0 to 96 * 13 = 1248 bytes and channels from 0 to 4, so neighbouring frames
        // differ and a wrong offset or order shows.
        const QByteArray data(next % 97 * 13, char(next));
        const std::uint8_t channel = std::uint8_t(next % 5);
        enqueue(queue, channel, packet_type::write_param, data);
        // The number is cut to one byte, as in the queue, so comparison still works after frame
        // 255.
        expected << testing_frames::frame(start_to_module, channel, std::uint8_t(next + 1), 9, data);
        ++next;
    };
    // Two frames are added and one is removed per round, so the backlog grows to 300 while the
    // front keeps moving. The loop after this one drains it.
    for (int round = 0; round < 300; ++round) {
        add();
        add();
        QCOMPARE(bytes_of(queue.front()), expected.takeFirst());
        queue.pop_front();
        std::size_t waiting = 0;
        for (const QByteArray &frame : expected)
            waiting += size_t(frame.size());
        // The size must count waiting frames only, whether or not the bytes of removed ones are
        // still stored.
        QCOMPARE(queue.size(), waiting);
    }
    for (; !queue.empty(); queue.pop_front())
        QCOMPARE(bytes_of(queue.front()), expected.takeFirst());
    QVERIFY(expected.isEmpty());
}

void TestSendQueue::holdsReadRequest_onlyWhileItWaits()
{
    send_queue queue;
    enqueue(queue, 1, packet_type::write_param, QByteArray::fromHex("010100"));
    enqueue(queue, 2, packet_type::read_params, poll_codes);
    enqueue(queue, 3, packet_type::session, QByteArray(1, '\1'));
    // Channel 1 has a frame waiting, but it is a write, so both the type and the channel must
    // match.
    QVERIFY(!queue.holds_read_request(1));
    QVERIFY(queue.holds_read_request(2));
    QVERIFY(!queue.holds_read_request(3));

    queue.front_written();
    QVERIFY(queue.holds_read_request(2));
    // The read request itself leaves the queue here. The queue now waits for incoming bytes, yet
    // the request no longer counts as held.
    queue.front_written();
    QVERIFY(!queue.holds_read_request(2));
}

int run_send_queue_tests(int argc, char **argv)
{
    TestSendQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_send_queue.moc"
