#pragma once
// Hands the channel changes of many connections to one thread in batches. Each change is heard on the link's own
// thread and kept; the receiving thread is woken once for a batch, and at most once per gap while changes keep
// coming, instead of once per change. When merging, the codes a channel changed in between merge (the newest
// value of each code wins) and channels come out in the order they first changed; otherwise every change comes
// out on its own, in order. None is dropped either way. Frames, when watched, come out one by one in order. What is
// said in the feed's own thread is handed over at once, after what was kept.
#include "params_list.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

namespace tavo {

class TavoConnectivity;

class ChangeFeed : public QObject
{
    Q_OBJECT
public:
    // Delivers in the thread of the parent (or the creating thread without one).
    enum class mode { merge, each };
    explicit ChangeFeed(int gap_ms, mode how = mode::merge, QObject *parent = nullptr);
    ~ChangeFeed() override;
    ChangeFeed(const ChangeFeed &) = delete;
    ChangeFeed &operator=(const ChangeFeed &) = delete;

    // frames: also every frame sent and received, in order, each on its own. only_channel: when not 0, what
    // concerns the other channels is dropped on the link's thread, before it costs a lock or a copy.
    void watch(TavoConnectivity *source, bool frames = false, uint only_channel = 0);
    void unwatch(TavoConnectivity *source);
    void unwatch_all();
    bool watches(TavoConnectivity *source) const;

    // Delivers what is kept now, in the feed's thread; for those who must not see a later event before it.
    void flush();
    int gap() const { return gap_ms; }
    // While changed() runs: when the change was heard (ms since the epoch; the last of a merged change's).
    qint64 heard_at() const { return delivering_heard_at; }

signals:
    void changed(tavo::TavoConnectivity *source, uint channel, const tavo::params_list_t &params);
    void frame(tavo::TavoConnectivity *source, bool sent, const QByteArray &frame);

protected:
    bool event(QEvent *e) override;

private:
    struct shared;
    template<typename Batch> void emit_all(const Batch &batch);
    const int gap_ms;
    std::shared_ptr<shared> state;
    QTimer pace;
    qint64 delivering_heard_at = 0;
    QHash<TavoConnectivity *, QMetaObject::Connection> guards;
};

} // namespace tavo
