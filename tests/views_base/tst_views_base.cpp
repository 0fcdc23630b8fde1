// The channel-bound widget base: binding, the hooks notifications reach, group forwarding, a source going
// away, and the blink clock.
#include "param_code.h"
#include "tavochannelwidget.h"
#include "tavoconnectivity.h"
#include "tavoflashtimer.h"
#include "tavogroupwidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace tavo;

namespace {

// Writes every hook call into a shared log, tagged with the view's name.
template<typename Base> class Probe : public Base
{
public:
    // The log is borrowed and must outlive the view. Virtual calls made while Base is being
    // constructed don't reach the overrides here, so nothing is logged before the pointer is set.
    Probe(const QString &name, QStringList *log, QWidget *parent = nullptr)
        : Base(parent)
        , log(log)
    {
        this->setObjectName(name);
    }

    // Like the other hooks below, it notes the call first and then runs the base version. A
    // group's line therefore comes before the lines of the views it forwards to.
    void on_connected(bool connected) override
    {
        note(QStringLiteral("connected %1").arg(connected));
        Base::on_connected(connected);
    }
    void on_ioerror(const QString &text) override
    {
        note(QStringLiteral("ioerror ") + text);
        Base::on_ioerror(text);
    }
    void channel_recv_packet(quint8 channel, const QByteArray &frame) override
    {
        // The frame is logged as hex after the channel: bytes 5a 03 2b on channel 3 give "recv 3
        // 5a032b".
        note(QStringLiteral("recv %1 %2").arg(channel).arg(QString::fromLatin1(frame.toHex())));
        Base::channel_recv_packet(channel, frame);
    }
    void channel_send_packet(quint8 channel, const QByteArray &frame) override
    {
        note(QStringLiteral("send %1 %2").arg(channel).arg(QString::fromLatin1(frame.toHex())));
        Base::channel_send_packet(channel, frame);
    }
    void channel_param_changed(uint channel, const params_list_t &params) override
    {
        note(QStringLiteral("changed %1").arg(channel));
        Base::channel_param_changed(channel, params);
    }
    void update_controls() override
    {
        note(QStringLiteral("update"));
        Base::update_controls();
    }
    void clear_controls() override
    {
        note(QStringLiteral("clear"));
        Base::clear_controls();
    }
    void channel_session(uint channel) override
    {
        note(QStringLiteral("session %1").arg(channel));
        Base::channel_session(channel);
    }
    void source_destroyed(QObject *obj) override
    {
        note(QStringLiteral("destroyed"));
        Base::source_destroyed(obj);
    }

    // The flags can widen the base's answer but not narrow it, so a group with its own flag off
    // still answers for the views inside it. The tests set them before bind().
    bool hears_frames() const override { return shows_frames || Base::hears_frames(); }
    bool hears_every_channel() const override { return watches_all || Base::hears_every_channel(); }

    bool shows_frames = false;
    bool watches_all = false;

private:
    void note(const QString &what) { log->append(this->objectName() + QLatin1Char(' ') + what); }
    QStringList *log;
};

using ChannelProbe = Probe<TavoChannelWidget>;
using GroupProbe = Probe<TavoGroupWidget>;

// Builds a change list in which the codes matter and the value 1 is a filler. Including
// param_session is what makes a view call its session hook.
params_list_t changes(std::initializer_list<int> codes)
{
    params_list_t list;
    for (const int c : codes)
        list.insert(c, param_variant::from_u32(1));
    return list;
}

} // namespace

// The tests emit the source's signals themselves, so no link is started and no module is needed.
// Most checks compare the entire log, so an extra, missing or misplaced hook call fails as well as
// a wrong one.
class TestViewsBase : public QObject
{
    Q_OBJECT

    QStringList log;
    // Views are locals of the test functions and normally go before cleanup() deletes the source;
    // a test that wants the opposite order resets it itself.
    std::unique_ptr<TavoConnectivity> source;

    // Delivers what the source emitted through queued connections.
    static void deliver() { QCoreApplication::processEvents(); }

private slots:
    // QtTest runs this before each test function and each data row, so no row sees the log or the
    // connections of another.
    void init()
    {
        log.clear();
        source = std::make_unique<TavoConnectivity>();
        source->set_name(QStringLiteral("Стенд"));
    }
    void cleanup() { source.reset(); }

    void bind_callsHooksInOrder_andConnectsTheSource()
    {
        ChannelProbe view(QStringLiteral("v"), &log);
        view.shows_frames = true;
        view.bind(source.get(), 3);
        // The first two calls drop what the view showed before, the last two show the new channel.
        // The "channel 0" row of bind_variants gets just the first two.
        QCOMPARE(log, (QStringList { "v connected 0", "v clear", "v connected 0", "v update" }));
        QCOMPARE(view.channel(), quint16(3));

        log.clear();
        emit source->sig_channel_change(3, changes({ param_voltage }));
        // Two codes in one list make one change call; param_session adds the session call after
        // it. The voltage change above brings no session line.
        emit source->sig_channel_change(3, changes({ param_session, param_state }));
        // The signal carries no channel, so the view takes it from the second byte of the frame,
        // here 3.
        emit source->sig_recv_packet(QByteArray("\x5a\x03\x2b", 3));
        // An empty frame has no channel byte and must be dropped: the expected log has no line for
        // it.
        emit source->sig_send_packet(QByteArray());
        emit source->sig_send_packet(QByteArray("\xa5\x03", 2));
        emit source->sig_device_error(QStringLiteral("gone"));
        emit source->sig_connect(true);
        deliver();
        QCOMPARE(log,
            (QStringList { "v changed 3", "v changed 3", "v session 3", "v recv 3 5a032b", "v send 3 a503",
                "v ioerror gone", "v connected 1" }));
    }

    // A view hears the changes of its own channel only, unless it watches every channel, and frames only when
    // it shows them: the link thread leaves the rest out before anything is copied or queued.
    void connectedView_hearsWhatItShows_data()
    {
        // Column names and types must match the QFETCH lines of the test function, which runs once
        // for each row.
        QTest::addColumn<bool>("shows_frames");
        QTest::addColumn<bool>("watches_all");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("own channel, no frames") << false << false << QStringList { "v changed 3" };
        // Showing frames doesn't lift the channel filter: the frames of channel 4 stay unheard
        // here.
        QTest::newRow("own channel and its frames")
            << true << false << QStringList { "v changed 3", "v recv 3 5a03", "v send 3 a503" };
        QTest::newRow("every channel, no frames") << false << true << QStringList { "v changed 3", "v changed 4" };
        // Frames of another channel need both flags. The order is that of the emits: changes, then
        // received, then sent.
        QTest::newRow("every channel and frame") << true << true
                                                 << QStringList { "v changed 3", "v changed 4", "v recv 3 5a03",
                                                        "v recv 4 5a04", "v send 3 a503", "v send 4 a504" };
    }
    void connectedView_hearsWhatItShows()
    {
        QFETCH(bool, shows_frames);
        QFETCH(bool, watches_all);
        QFETCH(QStringList, heard);
        ChannelProbe view(QStringLiteral("v"), &log);
        view.shows_frames = shows_frames;
        view.watches_all = watches_all;
        view.bind(source.get(), 3);
        log.clear();
        // Said from another thread, as the link's worker says it.
        std::thread link([this] {
            emit source->sig_channel_change(3, changes({ param_voltage }));
            emit source->sig_channel_change(4, changes({ param_voltage }));
            emit source->sig_recv_packet(QByteArray("\x5a\x03", 2));
            emit source->sig_recv_packet(QByteArray("\x5a\x04", 2));
            emit source->sig_send_packet(QByteArray("\xa5\x03", 2));
            emit source->sig_send_packet(QByteArray("\xa5\x04", 2));
        });
        // All six signals are out once the thread has ended, so from here on it is a matter of
        // delivering them.
        link.join();
        // Waits for the expected number of lines; the deliver() after it brings in any surplus
        // call, which the full comparison then catches.
        QTRY_COMPARE(log.size(), heard.size());
        deliver();
        QCOMPARE(log, heard);

        // Bound to another channel of the same link, it hears that one instead.
        view.bind(source.get(), 4);
        // Drops the lines the rebind itself logged, leaving those of the two signals below.
        log.clear();
        emit source->sig_channel_change(3, changes({ param_current }));
        emit source->sig_channel_change(4, changes({ param_current }));
        deliver();
        // The channel filter follows the new binding: channel 3 is now the foreign one, heard just
        // by a view that watches every channel. No frames are sent here, so shows_frames makes no
        // difference.
        const QStringList after_rebind = watches_all ? QStringList { "v changed 3", "v changed 4" } : QStringList { "v changed 4" };
        QCOMPARE(log, after_rebind);
    }

    void bind_samePair_callsNothing_processesNothing()
    {
        ChannelProbe view(QStringLiteral("v"), &log);
        view.bind(source.get(), 3);
        log.clear();
        // Tells whether bind() ran the event loop: the queued call sets it as soon as posted
        // events are processed. The lambda refers to this local, so it has to run before the
        // function returns, which the second bind below sees to.
        bool delivered = false;
        QMetaObject::invokeMethod(
            this, [&] { delivered = true; }, Qt::QueuedConnection);
        view.bind(source.get(), 3);
        QVERIFY(log.isEmpty());
        // A bind that changes nothing must not process events, or other code would run
        // unexpectedly in the middle of the caller.
        QVERIFY(!delivered);
        // Another channel of the same source: hooks run and queued notifications are delivered first.
        view.bind(source.get(), 4);
        QVERIFY(delivered);
        QCOMPARE(log, (QStringList { "v connected 0", "v clear", "v connected 0", "v update" }));
    }

    void bind_variants_data()
    {
        QTest::addColumn<quint16>("channel");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<QStringList>("bind_log");
        QTest::addColumn<QStringList>("after_signal");
        QTest::newRow("connected") << quint16(2) << true
                                   << QStringList { "v connected 0", "v clear", "v connected 0", "v update" }
                                   << QStringList { "v changed 2" };
        // Without the connection the view still goes through the same four hooks and keeps its
        // source, but the source's signals don't reach it.
        QTest::newRow("not connected") << quint16(2) << false
                                       << QStringList { "v connected 0", "v clear", "v connected 0", "v update" }
                                       << QStringList();
        // On channel 0 there is no second connected call and no update, yet changes of channel 2
        // are heard.
        QTest::newRow("channel 0") << quint16(0) << true << QStringList { "v connected 0", "v clear" }
                                   << QStringList { "v changed 2" };
    }
    void bind_variants()
    {
        QFETCH(quint16, channel);
        QFETCH(bool, connect);
        QFETCH(QStringList, bind_log);
        QFETCH(QStringList, after_signal);
        ChannelProbe view(QStringLiteral("v"), &log);
        view.bind(source.get(), channel, connect);
        QCOMPARE(log, bind_log);
        QCOMPARE(view.source(), source.get());
        log.clear();
        // The signal is for channel 2 in every row: the view's own channel in the first two, a
        // different one in the last.
        emit source->sig_channel_change(2, changes({ param_current }));
        deliver();
        QCOMPARE(log, after_signal);
    }

    void rebind_toOtherSource_leavesTheOldOne()
    {
        ChannelProbe view(QStringLiteral("v"), &log);
        // Declared after the view, so it is destroyed before it; the bind to nullptr below
        // detaches the view first.
        TavoConnectivity other;
        view.bind(source.get(), 1);
        view.bind(&other, 1);
        log.clear();
        emit source->sig_channel_change(1, changes({ param_current }));
        emit other.sig_channel_change(1, changes({ param_voltage }));
        deliver();
        // One line for two signals: a second would mean that the old source was still connected.
        QCOMPARE(log, (QStringList { "v changed 1" }));

        view.bind(nullptr, 0);
        log.clear();
        emit other.sig_channel_change(1, changes({ param_voltage }));
        deliver();
        QVERIFY(log.isEmpty());
        QCOMPARE(view.source(), nullptr);
    }

    void group_bindsAndForwardsToItsViews_onlyItHearsTheSource()
    {
        GroupProbe group(QStringLiteral("g"), &log);
        // A plain widget between the group and a view: the group must look through it to find the
        // view.
        auto *frame = new QWidget(&group);
        auto *a = new ChannelProbe(QStringLiteral("a"), &log, frame);
        auto *inner = new GroupProbe(QStringLiteral("i"), &log, &group);
        // One view deep inside shows frames: the group hears them for it.
        (new ChannelProbe(QStringLiteral("b"), &log, inner))->shows_frames = true;
        group.bind(source.get(), 5);
        QCOMPARE(a->source(), source.get());
        QCOMPARE(a->channel(), quint16(5));
        // The two are a and i. The view b belongs to the inner group, which passes calls on to it.
        QCOMPARE(group.child_views().size(), 2);

        log.clear();
        emit source->sig_channel_change(5, changes({ param_session }));
        emit source->sig_recv_packet(QByteArray("\x5a\x05", 2));
        deliver();
        // Each view appears once per call, which would not hold if views inside the group were
        // connected to the source as well. The change goes depth first, and a group's own session
        // call follows those of its views. Frames asked for by b reach a and i too.
        QCOMPARE(log,
            (QStringList { "g changed 5", "a changed 5", "a session 5", "i changed 5", "b changed 5", "b session 5",
                "i session 5", "g session 5", "g recv 5 5a05", "a recv 5 5a05", "i recv 5 5a05", "b recv 5 5a05" }));

        // A view deleted between binds is skipped.
        delete a;
        log.clear();
        emit source->sig_device_error(QStringLiteral("x"));
        deliver();
        QCOMPARE(log, (QStringList { "g ioerror x", "i ioerror x", "b ioerror x" }));
    }

    void sourceDestroyed_forgetsSource_keepsChannel()
    {
        GroupProbe group(QStringLiteral("g"), &log);
        auto *view = new ChannelProbe(QStringLiteral("a"), &log, &group);
        group.bind(source.get(), 2);
        // The name is joined with the channel number, except for channel 0, which stands for the
        // source as a whole.
        QCOMPARE(group.channel_name(2), QStringLiteral("Стенд : 2"));
        QCOMPARE(group.channel_name(0), QStringLiteral("Стенд"));
        log.clear();
        // There is no deliver() after this: the hooks have to run while the source is being
        // destroyed, not later from the event queue.
        source.reset();
        // The view a is cleared twice: once by its own source_destroyed and once when the group
        // clears itself and forwards that.
        QCOMPARE(log, (QStringList { "g destroyed", "a destroyed", "a clear", "g clear", "a clear" }));
        for (const TavoBaseWidget *w : { static_cast<TavoBaseWidget *>(&group), static_cast<TavoBaseWidget *>(view) }) {
            QCOMPARE(w->source(), nullptr);
            QCOMPARE(w->channel(), quint16(2));
        }
        QVERIFY(group.channel_name(2).isEmpty());
    }

    void flashTimer_alternates_andKeepsPhaseAcrossStarts()
    {
        // One clock is shared by the whole program, so the test can't assume which phase it starts
        // in and reads it from the first flash.
        TavoFlashTimer *clock = TavoFlashTimer::instance();
        QCOMPARE(TavoFlashTimer::instance(), clock);
        QSignalSpy flashes(clock, &TavoFlashTimer::flash);
        clock->start();
        QCOMPARE(clock->interval(), TavoFlashTimer::interval_ms);
        QVERIFY(flashes.wait(2000));
        const bool first = flashes.at(0).at(0).toBool();
        QCOMPARE(clock->is_flash_on(), first);
        // Starting a clock that already runs must not reset the phase: the next flash still has to
        // be the opposite of the first.
        clock->start();
        QVERIFY(flashes.wait(2000));
        QCOMPARE(flashes.at(1).at(0).toBool(), !first);
        clock->stop();
        QVERIFY(!clock->is_active());
        // Read after the stop, so no flash can change it before the restart; the first flash
        // afterwards must be its opposite.
        const bool last = clock->is_flash_on();
        clock->start();
        QVERIFY(flashes.wait(2000));
        QCOMPARE(flashes.last().at(0).toBool(), !last);
        // Stops the shared clock so that it doesn't go on ticking after this test.
        clock->stop();
    }
};

// Supplies main() with the application object, which must exist before a widget is constructed.
QTEST_MAIN(TestViewsBase)
#include "tst_views_base.moc"
