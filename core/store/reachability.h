#pragma once
// The process's one word on whether the shop's server answers. Whoever meets the server (a store's connection,
// the outbox's sender, the status bar's probe) reports here from any thread; the status bar and the save path
// listen, so a server lost on one connection is known to all without each asking it again.
#include <QObject>

#include <atomic>

namespace store_engine {

class reachability : public QObject
{
    Q_OBJECT
public:
    static reachability &instance();

    // Any thread. changed() follows only when the word changes.
    static void report(bool reachable);
    // Any thread. Until someone reports otherwise the server counts as reachable.
    static bool reachable();

signals:
    // Delivered queued to receivers on other threads: read reachable() for the latest word, reports from two
    // threads may arrive in either order.
    void changed(bool reachable);

private:
    reachability() = default;
    std::atomic<bool> reachable_ { true };
};

} // namespace store_engine
