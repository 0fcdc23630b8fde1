// Changes of connections gathered on the way to another thread: what comes out, in which order, and when.
#include "changefeed.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <thread>
#include <vector>

using namespace tavo;

namespace {

// One change as a test writes it: channel, then code -> value; no codes says the channel is gone.
struct change
{
    uint channel;
    QMap<int, quint32> values;
};
using changes = QVector<change>;

params_list_t params_of(const QMap<int, quint32> &values)
{
    params_list_t out;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out.insert(it.key(), param_variant::from_u32(it.value()));
    return out;
}

// Said by the link's thread, as a running engine does, all before the feed's thread looks.
void say_from_another_thread(TavoConnectivity &conn, const changes &said)
{
    std::thread link([&] {
        for (const change &c : said)
            emit conn.sig_channel_change(c.channel, params_of(c.values));
    });
    link.join();
}

struct heard_changes
{
    changes all;
    int batches = 0;
};

} // namespace

Q_DECLARE_METATYPE(changes)

class TestChangeFeed : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        register_param_types();
        qRegisterMetaType<TavoConnectivity *>();
    }
    void cleanup() { qDeleteAll(TavoConnectivity::connectivities()); }

    void delivery_data()
    {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<changes>("said");
        QTest::addColumn<changes>("heard");
        const changes mixed { { 1, { { param_voltage, 10 } } }, { 2, { { param_current, 5 } } },
            { 1, { { param_voltage, 11 }, { param_temperature, 250 } } }, { 3, { { param_state, 1 } } },
            { 2, { { param_state, 2 } } } };
        QTest::newRow("merged: newest value of each code, channels in order of their first change") << true << mixed
            << changes { { 1, { { param_voltage, 11 }, { param_temperature, 250 } } },
                   { 2, { { param_current, 5 }, { param_state, 2 } } }, { 3, { { param_state, 1 } } } };
        QTest::newRow("each: every change on its own, in order") << false << mixed << mixed;
        // A channel removed and added again between two looks: neither step may vanish into a merge.
        const changes gone_and_back { { 4, { { param_voltage, 1 } } }, { 4, {} }, { 4, { { param_voltage, 2 } } },
            { 4, { { param_current, 3 } } } };
        QTest::newRow("merged: a channel gone splits what comes before and after") << true << gone_and_back
            << changes { { 4, { { param_voltage, 1 } } }, { 4, {} },
                   { 4, { { param_voltage, 2 }, { param_current, 3 } } } };
    }

    // Everything said while the receiving thread was busy comes out at its next look, nothing lost.
    void delivery()
    {
        QFETCH(bool, merge);
        QFETCH(changes, said);
        QFETCH(changes, heard);
        TavoConnectivity conn;
        ChangeFeed feed(100, merge ? ChangeFeed::mode::merge : ChangeFeed::mode::each);
        feed.watch(&conn);
        changes got;
        connect(&feed, &ChangeFeed::changed, this, [&](TavoConnectivity *source, uint channel, const params_list_t &p) {
            QCOMPARE(source, &conn);
            QMap<int, quint32> values;
            for (auto it = p.cbegin(); it != p.cend(); ++it)
                values.insert(it.key(), it->to_u32());
            got.append({ channel, values });
        });
        say_from_another_thread(conn, said);
        QVERIFY(got.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(got.size(), heard.size());
        for (int k = 0; k < heard.size(); ++k) {
            QCOMPARE(got.at(k).channel, heard.at(k).channel);
            QCOMPARE(got.at(k).values, heard.at(k).values);
        }
    }

    // The first change after a quiet spell is handed over at the next look; those right behind it wait for the
    // gap and come together.
    void laterChanges_waitForTheGap_thenComeTogether()
    {
        TavoConnectivity conn;
        ChangeFeed feed(150);
        feed.watch(&conn);
        QSignalSpy spy(&feed, &ChangeFeed::changed);
        say_from_another_thread(conn, { { 1, { { param_voltage, 1 } } } });
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 1);
        say_from_another_thread(conn, { { 2, { { param_voltage, 2 } } }, { 3, { { param_voltage, 3 } } } });
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 1);
        QTRY_COMPARE(spy.size(), 3);
        QCOMPARE(spy.at(1).at(1).toUInt(), 2u);
        QCOMPARE(spy.at(2).at(1).toUInt(), 3u);
        // A quiet gap later, the next change goes at once again.
        QTest::qWait(feed.gap() * 3);
        say_from_another_thread(conn, { { 5, { { param_voltage, 5 } } } });
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 4);
    }

    // As a direct call would: a change said in the feed's own thread is heard before the call returns, after what
    // other threads said before it.
    void changeSaidInTheFeedsThread_comesAtOnce_afterThoseKept()
    {
        TavoConnectivity conn;
        ChangeFeed feed(10000);
        feed.watch(&conn, true);
        QStringList got;
        connect(&feed, &ChangeFeed::changed, this, [&](TavoConnectivity *, uint channel, const params_list_t &) {
            got << QStringLiteral("change %1").arg(channel);
        });
        connect(&feed, &ChangeFeed::frame, this, [&](TavoConnectivity *, bool, const QByteArray &f) { got << f; });
        say_from_another_thread(conn, { { 1, { { param_voltage, 1 } } } });
        emit conn.sig_recv_packet("here");
        emit conn.sig_channel_change(2, params_of({ { param_voltage, 2 } }));
        QCOMPARE(got, (QStringList { "change 1", "here", "change 2" }));
    }

    void flush_handsOverAtOnce_withWhenEachWasHeard()
    {
        TavoConnectivity conn;
        ChangeFeed feed(10000, ChangeFeed::mode::each);
        feed.watch(&conn);
        std::vector<qint64> heard_at;
        connect(&feed, &ChangeFeed::changed, this, [&] { heard_at.push_back(feed.heard_at()); });
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        say_from_another_thread(conn, { { 1, { { param_voltage, 1 } } } });
        QCoreApplication::processEvents();
        say_from_another_thread(conn, { { 1, { { param_voltage, 2 } } } });
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(heard_at.size(), std::size_t(1));
        feed.flush();
        QCOMPARE(heard_at.size(), std::size_t(2));
        for (const qint64 at : heard_at) {
            QVERIFY(at >= before);
            QVERIFY(at <= after);
        }
    }

    // A forgotten or deleted connection's changes are never handed over, not even those already kept.
    void unwatchedOrDeletedSource_handsNothingOver_data()
    {
        QTest::addColumn<bool>("delete_source");
        QTest::newRow("unwatched") << false;
        QTest::newRow("deleted") << true;
    }
    void unwatchedOrDeletedSource_handsNothingOver()
    {
        QFETCH(bool, delete_source);
        auto *gone = new TavoConnectivity;
        TavoConnectivity kept;
        ChangeFeed feed(100);
        feed.watch(gone);
        feed.watch(&kept);
        QSignalSpy spy(&feed, &ChangeFeed::changed);
        say_from_another_thread(*gone, { { 1, { { param_voltage, 1 } } } });
        say_from_another_thread(kept, { { 2, { { param_voltage, 2 } } } });
        if (delete_source) {
            delete gone;
            gone = nullptr;
        } else {
            feed.unwatch(gone);
            QVERIFY(!feed.watches(gone));
            say_from_another_thread(*gone, { { 3, { { param_voltage, 3 } } } });
        }
        QVERIFY(feed.watches(&kept));
        feed.flush();
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).toUInt(), 2u);
        delete gone;
    }

    // Frames, when asked for, come out one by one and in order among the changes.
    void frames_comeInOrder_onlyWhenWatched_data()
    {
        QTest::addColumn<bool>("frames");
        QTest::newRow("with frames") << true;
        QTest::newRow("changes only") << false;
    }
    void frames_comeInOrder_onlyWhenWatched()
    {
        QFETCH(bool, frames);
        TavoConnectivity conn;
        ChangeFeed feed(100);
        feed.watch(&conn, frames);
        QStringList got;
        connect(&feed, &ChangeFeed::frame, this,
            [&](TavoConnectivity *, bool sent, const QByteArray &f) { got << (sent ? "tx " : "rx ") + f; });
        connect(&feed, &ChangeFeed::changed, this, [&](TavoConnectivity *, uint channel, const params_list_t &) {
            got << QStringLiteral("change %1").arg(channel);
        });
        std::thread link([&] {
            emit conn.sig_send_packet("a1");
            emit conn.sig_recv_packet("b1");
            emit conn.sig_channel_change(1, params_of({ { param_voltage, 1 } }));
            emit conn.sig_send_packet("a2");
        });
        link.join();
        QCoreApplication::processEvents();
        if (frames)
            QCOMPARE(got, (QStringList { "tx a1", "rx b1", "change 1", "tx a2" }));
        else
            QCOMPARE(got, (QStringList { "change 1" }));
    }
};

int run_change_feed_tests(int argc, char **argv)
{
    TestChangeFeed t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_change_feed.moc"
