#pragma once
// A connection pointed at a ModulePeer, with what its worker thread did recorded as it happened.
#include "modulepeer.h"
#include "tavoconnectivity.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QVariantList>

#include <memory>

namespace engine_testing {

// A control event as the worker's thread handled it.
struct handled_event
{
    int kind = -1;
    int channel = 0;
    int code = 0;
    QByteArray data;
    bool in_worker_thread = false;
    // Frames waiting right after the event was handled; the last one is the frame it queued, if any.
    int queued_after = 0;
};

// The signals of a running connection, as seen by the thread that made this log. A running connection emits in
// its worker's thread, and a QSignalSpy would append there while this thread reads its list, or while the spy is
// being destroyed. Here they come through queued calls instead, so only this thread touches the entries; they
// arrive while its events are processed (QTRY_* and QSignalSpy::wait do that).
class SignalLog : public QObject
{
public:
    template<typename Sender, typename Declaring, typename... Args>
    SignalLog(const Sender *sender, void (Declaring::*signal)(Args...))
    {
        connect(
            sender, signal, this, [this](Args... args) { entries.append(QVariantList { QVariant::fromValue(args)... }); },
            Qt::QueuedConnection);
    }
    int size() const { return entries.size(); }
    const QVariantList &at(int i) const { return entries.at(i); }

    QList<QVariantList> entries;
};

class RecordingConnectivity : public tavo::TavoConnectivity
{
public:
    // The link closes while the records still exist.
    ~RecordingConnectivity() override { stop(); }

    QList<handled_event> handled() const
    {
        QMutexLocker locker(&record_mutex);
        return events;
    }
    // Sent frames and link state changes, in the order the worker's thread emitted them.
    QStringList worker_log() const
    {
        QMutexLocker locker(&record_mutex);
        return log;
    }
    QList<QByteArray> sent() const
    {
        QMutexLocker locker(&record_mutex);
        return sent_frames;
    }
    // When each sent frame was written, in ms since recording began.
    QList<qint64> sent_at() const
    {
        QMutexLocker locker(&record_mutex);
        return sent_times;
    }

    void record_worker_signals()
    {
        clock.start();
        connect(
            this, &TavoConnectivity::sig_send_packet, this,
            [this](const QByteArray &frame) {
                QMutexLocker locker(&record_mutex);
                sent_frames.append(frame);
                sent_times.append(clock.elapsed());
                log.append(QStringLiteral("send %1 ch%2").arg(quint8(frame.at(4))).arg(quint8(frame.at(1))));
            },
            Qt::DirectConnection);
        connect(
            this, &TavoConnectivity::sig_connect, this,
            [this](bool up) {
                QMutexLocker locker(&record_mutex);
                log.append(up ? QStringLiteral("connected") : QStringLiteral("disconnected"));
            },
            Qt::DirectConnection);
    }

    // Runs fn in the worker's thread and waits for it.
    template<typename Fn> void in_worker(Fn &&fn)
    {
        QMetaObject::invokeMethod(this, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }

protected:
    void handle_control_event(tavo::QChannelControlEvent *event) override
    {
        TavoConnectivity::handle_control_event(event);
        handled_event e { event->kind, event->channel, event->code, event->data, QThread::currentThread() == thread,
            queued_frames().size() };
        QMutexLocker locker(&record_mutex);
        events.append(e);
    }

private:
    mutable QMutex record_mutex;
    QList<handled_event> events;
    QStringList log;
    QList<QByteArray> sent_frames;
    QList<qint64> sent_times;
    QElapsedTimer clock;
};

} // namespace engine_testing
