// The engine without a link: frames handed to its receive path, local method installation and the
// configuration counter.
#include "moduleframes.h"
#include "modulepeer.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QSignalSpy>
#include <QTest>

#include <vector>

using namespace tavo;
using namespace engine_testing;

namespace {

// Unpacks a parameter list that a spy recorded and returns its codes. A QVariant holding another
// type yields an empty list, so a wrong signal argument shows up as a failed comparison.
QList<int> codes_of(const QVariant &list)
{
    return list.value<params_list_t>().keys();
}

} // namespace

// The list of connections and the modified count are static, so they outlast each test. That is
// why the tests measure the count as a difference and cleanup() empties the list.
class TestEngineState : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, ahead of the spies that
    // record parameter lists.
    void init() { register_param_types(); }
    // Also runs after a failed comparison, which returns early and would leave heap connections in
    // the list for the next test.
    void cleanup() { qDeleteAll(TavoConnectivity::connectivities()); }

    void chunk_deliversOneChangePerChannel_withItsCodes()
    {
        TavoConnectivity conn;
        conn.add_channel(1, 1);
        conn.add_channel(2, 1);
        // Opens both sessions before the spies exist, so the replies are not among the packets and
        // changes counted below.
        conn.handle_received(session_reply_frame(1) + session_reply_frame(2));
        QSignalSpy shown(&conn, &TavoConnectivity::sig_recv_packet);
        QSignalSpy changes(&conn, &TavoConnectivity::sig_channel_change);

        const QByteArray chunk = report_frame(1, { { param_voltage, u32_bytes(12000) } })
            + report_frame(2, { { param_current, u32_bytes(500) } })
            + report_frame(1, { { param_voltage, u32_bytes(12000) }, { param_temperature, u32_bytes(25000) } })
            + report_frame(7, { { param_voltage, u32_bytes(1) } });
        // Split mid-frame: the rest comes with the next chunk.
        conn.handle_received(chunk.left(10));
        // Ten bytes cannot complete even the first frame, so this call completes all four and
        // their changes belong to one chunk.
        conn.handle_received(chunk.mid(10));

        QCOMPARE(shown.size(), 4);
        // Byte 1 of a raw frame is its channel. Channel 7 was never added, yet its frame is still
        // shown; it only produces no change.
        QCOMPARE(quint8(shown.at(3).at(0).toByteArray().at(1)), quint8(7));
        // Three reports reach known channels but give two changes, because both reports of channel
        // 1 merge into one list of codes.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).at(0).toUInt(), 1u);
        QCOMPARE(codes_of(changes.at(0).at(1)), (QList<int> { param_voltage, param_temperature }));
        QCOMPARE(changes.at(1).at(0).toUInt(), 2u);
        QCOMPARE(codes_of(changes.at(1).at(1)), (QList<int> { param_current }));
        // The raw 12000 reads back as 12.0, a scale of 1/1000.
        QCOMPARE(conn.param_value(1, param_voltage).toDouble(), 12.0);
    }

    void setChannelMethod_deliversChangeAtOnce_sendsNothing()
    {
        TavoConnectivity conn;
        conn.add_channel(3, 0);
        QSignalSpy changes(&conn, &TavoConnectivity::sig_channel_change);
        method_full_t method;
        method.stages.resize(3);
        conn.set_channel_method(3, method);
        // No event loop runs in between, so the signal must come from within the setter call.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(codes_of(changes.at(0).at(1)), (QList<int> { param_method }));
        QCOMPARE(conn.channel_method(3).stages.size(), std::size_t(3));
        QVERIFY(conn.queued_frames().isEmpty());
    }

    void absentChannel_gettersGiveDefaults_settersDoNothing()
    {
        TavoConnectivity conn;
        const int before = TavoConnectivity::modified_count();
        // Each value written here differs from the default expected below (mode 0 against 1), so a
        // setter that stored something would be noticed.
        conn.set_channel_mode(4, 0);
        conn.set_cell_limits(4, 1.0, 2.0);
        conn.set_channel_color(4, QStringLiteral("red"));
        QCOMPARE(TavoConnectivity::modified_count(), before);
        QCOMPARE(conn.channel_mode(4), 1);
        QCOMPARE(conn.cell_limits(4), qMakePair(0.0, 0.0));
        QCOMPARE(conn.channel_color(4), QStringLiteral("#4682b4"));
        QCOMPARE(conn.session_value(4), 0u);
        QVERIFY(conn.is_stopped(4));
        QVERIFY(conn.stage_type_name(4, 1).isEmpty());
    }

    void setters_raiseModifiedCountOnlyOnChange_data()
    {
        QTest::addColumn<int>("setter");
        QTest::addColumn<bool>("same_value");
        QTest::addColumn<int>("raised");
        QTest::addColumn<int>("colour_signals");
        // The order must match the case numbers in the test body: name is 0, device is 4, and
        // colour, 5, takes the default branch.
        enum { name, mode, limits, box, device, colour };
        QTest::newRow("name changed") << int(name) << false << 1 << 0;
        QTest::newRow("name same") << int(name) << true << 0 << 0;
        QTest::newRow("mode changed") << int(mode) << false << 1 << 0;
        QTest::newRow("mode same") << int(mode) << true << 0 << 0;
        // Unlike the other setters, this one raises the count even when the limits stay at 0.0 and
        // 0.0.
        QTest::newRow("cell limits same still count") << int(limits) << true << 1 << 0;
        QTest::newRow("box same") << int(box) << true << 0 << 0;
        QTest::newRow("device changed") << int(device) << false << 1 << 0;
        QTest::newRow("colour changed") << int(colour) << false << 1 << 1;
        QTest::newRow("colour same") << int(colour) << true << 0 << 0;
    }
    void setters_raiseModifiedCountOnlyOnChange()
    {
        QFETCH(int, setter);
        QFETCH(bool, same_value);
        QFETCH(int, raised);
        QFETCH(int, colour_signals);
        TavoConnectivity conn;
        conn.set_name(QStringLiteral("A"));
        // A new channel supplies the "same" values used below: mode 1 as passed here, box and
        // device 0, colour #4682b4.
        conn.add_channel(1, 1);
        QSignalSpy colours(&conn, &TavoConnectivity::sig_change_color);
        // Taken after the setup, so that naming the connection and adding the channel cannot count
        // towards the difference.
        const int before = TavoConnectivity::modified_count();
        switch (setter) {
        case 0:
            conn.set_name(same_value ? QStringLiteral("A") : QStringLiteral("B"));
            break;
        case 1:
            conn.set_channel_mode(1, same_value ? 1 : 0);
            break;
        case 2:
            conn.set_cell_limits(1, 0.0, 0.0);
            break;
        case 3:
            conn.set_box_number(1, same_value ? 0 : 5);
            break;
        case 4:
            conn.set_device_number(1, same_value ? 0 : 5);
            break;
        default:
            conn.set_channel_color(1, same_value ? QStringLiteral("#4682b4") : QStringLiteral("#ff0000"));
            break;
        }
        QCOMPARE(TavoConnectivity::modified_count() - before, raised);
        QCOMPARE(colours.size(), colour_signals);
    }

    void list_followsConstructionAndDestruction()
    {
        // Holds only if the earlier tests left no connection behind.
        QCOMPARE(TavoConnectivity::connectivity_count(), 0);
        auto *a = new TavoConnectivity(QStringLiteral("a"));
        auto *b = new TavoConnectivity;
        a->add_channel(1, 1);
        b->add_channel(1, 1);
        b->add_channel(2, 0);
        QCOMPARE(a->objectName(), QStringLiteral("a"));
        QCOMPARE(TavoConnectivity::connectivities(), (QList<TavoConnectivity *> { a, b }));
        QCOMPARE(TavoConnectivity::connectivity_at(1), b);
        // With two connections the valid indexes are 0 and 1; one past the end gives null.
        QCOMPARE(TavoConnectivity::connectivity_at(2), nullptr);
        // Sums over connections, 1 + 2, although both use channel number 1.
        QCOMPARE(TavoConnectivity::total_channel_count(), 3);
        const int before = TavoConnectivity::modified_count();
        delete a;
        QCOMPARE(TavoConnectivity::modified_count(), before + 1);
        // Connection b is left for cleanup() to delete.
        QCOMPARE(TavoConnectivity::connectivities(), (QList<TavoConnectivity *> { b }));
    }
};

// Returns the qExec result, which is 0 when every test passed.
int run_engine_state_tests(int argc, char **argv)
{
    TestEngineState t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_engine_state.moc"
