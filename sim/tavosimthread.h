#pragma once
// Runs a simulator server on a thread of its own, for a process that has other work on its main thread.
#include "tavosimconfig.h"

#include <QString>
#include <QThread>

#include <functional>

namespace tavo {

class TavoSimServer;

class TavoSimThread
{
public:
    explicit TavoSimThread(const sim_config &config);
    ~TavoSimThread();

    // Creates and starts the server on the thread; false with error_string() when it could not start.
    bool start();
    void stop();
    QString error_string() const { return m_error; }
    quint16 tcp_port() const { return m_tcp_port; }
    quint16 udp_port() const { return m_udp_port; }
    QString pty_path() const { return m_pty_path; }

    // Runs fn with the server on its thread and waits for it: the way to look at or change the module.
    void call(const std::function<void(TavoSimServer &)> &fn);

private:
    sim_config m_config;
    QThread m_thread;
    TavoSimServer *m_server = nullptr;
    QString m_error;
    quint16 m_tcp_port = 0;
    quint16 m_udp_port = 0;
    QString m_pty_path;
};

} // namespace tavo
