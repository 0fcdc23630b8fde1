#include "changefeed.h"

#include "tavoconnectivity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavo {

namespace {
const QEvent::Type wake_type = QEvent::Type(QEvent::registerEventType());

// A frame carries its channel in the byte after the start byte.
bool concerns(const QByteArray &frame, uint only_channel)
{
    return only_channel == 0 || (frame.size() > 1 && quint8(frame.at(1)) == only_channel);
}

struct entry
{
    enum kind_t { change, sent, received };
    kind_t kind;
    TavoConnectivity *source;
    uint channel;
    params_list_t params;
    qint64 heard_at;
    QByteArray frame;
};
} // namespace

struct ChangeFeed::shared
{
    QMutex mutex;
    // Cleared when the feed goes; a link thread that still calls in then keeps nothing.
    ChangeFeed *target = nullptr;
    // The feed's thread: a change said there is handed over at once, as a direct call would.
    QThread *home = nullptr;
    // A wake is posted or the pace timer runs: further changes only join the batch.
    bool scheduled = false;
    bool merge = true;
    std::vector<entry> entries;
    // Each channel's last entry, into which its next change merges.
    QHash<QPair<TavoConnectivity *, uint>, std::size_t> last;
    QMultiHash<TavoConnectivity *, QMetaObject::Connection> links;

    // The feed, when the caller runs in its thread (where it cannot go meanwhile); null otherwise.
    ChangeFeed *at_home()
    {
        if (QThread::currentThread() != home)
            return nullptr;
        QMutexLocker locker(&mutex);
        return target;
    }

    void wake()
    {
        if (!scheduled) {
            scheduled = true;
            QCoreApplication::postEvent(target, new QEvent(wake_type));
        }
    }

    void take_frame(TavoConnectivity *source, bool was_sent, const QByteArray &frame)
    {
        QMutexLocker locker(&mutex);
        if (!target)
            return;
        entries.push_back({ was_sent ? entry::sent : entry::received, source, 0, {}, 0, frame });
        wake();
    }

    void take(TavoConnectivity *source, uint channel, const params_list_t &params)
    {
        QMutexLocker locker(&mutex);
        if (!target)
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QPair<TavoConnectivity *, uint> key(source, channel);
        const auto at = merge ? last.constFind(key) : last.cend();
        // An empty list says the channel is gone: it merges with nothing, so neither it nor what came before is lost.
        if (at != last.cend() && !params.isEmpty() && !entries[*at].params.isEmpty()) {
            entry &kept = entries[*at];
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                kept.params.insert(it.key(), it.value());
            kept.heard_at = now;
        } else {
            if (merge)
                last.insert(key, entries.size());
            entries.push_back({ entry::change, source, channel, params, now, {} });
        }
        wake();
    }

    enum class then { keep, idle_when_empty, idle };
    std::vector<entry> take_all(then next)
    {
        QMutexLocker locker(&mutex);
        std::vector<entry> out;
        out.swap(entries);
        last.clear();
        if (next == then::idle || (next == then::idle_when_empty && out.empty()))
            scheduled = false;
        return out;
    }
};

ChangeFeed::ChangeFeed(int gap_ms, mode how, QObject *parent)
    : QObject(parent)
    , gap_ms(std::max(0, gap_ms))
    , state(std::make_shared<shared>())
    , pace(this)
{
    state->target = this;
    state->home = thread();
    state->merge = how == mode::merge;
    pace.setInterval(this->gap_ms);
    connect(&pace, &QTimer::timeout, this, [this] {
        const std::vector<entry> batch = state->take_all(shared::then::idle_when_empty);
        if (batch.empty()) {
            pace.stop();
            return;
        }
        emit_all(batch);
    });
}

ChangeFeed::~ChangeFeed()
{
    unwatch_all();
    QMutexLocker locker(&state->mutex);
    state->target = nullptr;
}

void ChangeFeed::watch(TavoConnectivity *source, bool frames, uint only_channel)
{
    if (!source || watches(source))
        return;
    // Called in the link's thread: it only keeps the change and, for the first of a batch, posts one wake.
    std::shared_ptr<shared> s = state;
    const QMetaObject::Connection link = connect(
        source, &TavoConnectivity::sig_channel_change,
        [s, source, only_channel](uint channel, const params_list_t &params) {
            if (only_channel != 0 && channel != only_channel)
                return;
            if (ChangeFeed *feed = s->at_home()) {
                feed->flush();
                feed->emit_all(std::vector<entry> { { entry::change, source, channel, params,
                    QDateTime::currentMSecsSinceEpoch(), {} } });
                return;
            }
            s->take(source, channel, params);
        });
    const QMetaObject::Connection gone = connect(source, &QObject::destroyed, this, [this, source] { unwatch(source); });
    QMetaObject::Connection sent, received;
    if (frames) {
        sent = connect(source, &TavoConnectivity::sig_send_packet,
            [s, source, only_channel](const QByteArray &frame) {
                if (!concerns(frame, only_channel))
                    return;
                if (ChangeFeed *feed = s->at_home()) {
                    feed->flush();
                    feed->emit_all(std::vector<entry> { { entry::sent, source, 0, {}, 0, frame } });
                    return;
                }
                s->take_frame(source, true, frame);
            });
        received = connect(source, &TavoConnectivity::sig_recv_packet,
            [s, source, only_channel](const QByteArray &frame) {
                if (!concerns(frame, only_channel))
                    return;
                if (ChangeFeed *feed = s->at_home()) {
                    feed->flush();
                    feed->emit_all(std::vector<entry> { { entry::received, source, 0, {}, 0, frame } });
                    return;
                }
                s->take_frame(source, false, frame);
            });
    }
    QMutexLocker locker(&state->mutex);
    state->links.insert(source, link);
    if (frames) {
        state->links.insert(source, sent);
        state->links.insert(source, received);
    }
    guards.insert(source, gone);
}

void ChangeFeed::unwatch(TavoConnectivity *source)
{
    QList<QMetaObject::Connection> links;
    {
        QMutexLocker locker(&state->mutex);
        links = state->links.values(source);
        state->links.remove(source);
        // What a gone or forgotten connection said is no longer anyone's business.
        std::vector<entry> kept;
        for (entry &e : state->entries) {
            if (e.source != source)
                kept.push_back(std::move(e));
        }
        state->entries.swap(kept);
        state->last.clear();
        for (std::size_t k = 0; state->merge && k < state->entries.size(); ++k)
            if (state->entries[k].kind == entry::change)
                state->last.insert(qMakePair(state->entries[k].source, state->entries[k].channel), k);
    }
    for (const QMetaObject::Connection &link : qAsConst(links))
        QObject::disconnect(link);
    QObject::disconnect(guards.take(source));
}

void ChangeFeed::unwatch_all()
{
    QList<TavoConnectivity *> sources;
    {
        QMutexLocker locker(&state->mutex);
        sources = state->links.uniqueKeys();
    }
    for (TavoConnectivity *source : qAsConst(sources))
        unwatch(source);
}

bool ChangeFeed::watches(TavoConnectivity *source) const
{
    QMutexLocker locker(&state->mutex);
    return state->links.contains(source);
}

void ChangeFeed::flush()
{
    emit_all(state->take_all(shared::then::keep));
}

bool ChangeFeed::event(QEvent *e)
{
    if (e->type() != wake_type)
        return QObject::event(e);
    // The first change after a quiet spell goes out at once; the ones that follow wait for the pace.
    const std::vector<entry> batch = state->take_all(gap_ms == 0 ? shared::then::idle : shared::then::keep);
    if (gap_ms > 0)
        pace.start();
    emit_all(batch);
    return true;
}

template<typename Batch> void ChangeFeed::emit_all(const Batch &batch)
{
    for (const entry &e : batch) {
        if (e.kind != entry::change) {
            emit frame(e.source, e.kind == entry::sent, e.frame);
            continue;
        }
        delivering_heard_at = e.heard_at;
        emit changed(e.source, e.channel, e.params);
    }
}

} // namespace tavo
