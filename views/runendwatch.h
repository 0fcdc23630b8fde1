#pragma once
// Sees every channel's run end (completed, stopped, or ended by an error) and hands a notice to the notifier.
#include "tavonotifier.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <memory>

namespace tavo {
class TavoConnectivity;
}

class RunEndWatch : public QObject
{
    Q_OBJECT
public:
    explicit RunEndWatch(QObject *parent = nullptr);
    ~RunEndWatch() override;

    void set_notifier(std::unique_ptr<TavoNotifier> notifier);
    // How long a stopped channel may take to report why before it is told anyway (2000 ms).
    void set_reason_wait(int ms) { reason_wait_ms = ms; }
    // The channel's state, error or mode changed.
    void changed(tavo::TavoConnectivity *connection, uint channel);

private:
    struct channel_run
    {
        QPointer<tavo::TavoConnectivity> connection;
        bool active = false;
        bool told = false; // this run's end has been told
        bool waiting = false; // stopped, its reason not reported yet
    };
    using key = QPair<quintptr, uint>;

    void tell(channel_run &run, uint channel);
    void tell_waiting(key k);

    QHash<key, channel_run> runs;
    std::unique_ptr<TavoNotifier> notifier;
    int reason_wait_ms = 2000;
};
