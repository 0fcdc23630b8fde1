/*
 * Creates, uses and deletes a server on a worker thread through blocking queued calls. start()
 * copies the ports, path and error text into this object, so the getters need no trip to the
 * thread. The methods must be called from another thread than the worker, which would deadlock
 * waiting for itself.
 */
#include "tavosimthread.h"

#include "tavosimserver.h"

#include <QMetaObject>

namespace tavo {

TavoSimThread::TavoSimThread(const sim_config &config)
    : m_config(config)
{
    m_thread.setObjectName(QStringLiteral("tavo-sim"));
}

TavoSimThread::~TavoSimThread()
{
    stop();
}

bool TavoSimThread::start()
{
    if (m_server)
        return true;
    m_thread.start();
    // A context object living on the thread runs the creation there, then goes away with that thread's loop.
    auto *context = new QObject;
    context->moveToThread(&m_thread);
    bool started = false;
    QMetaObject::invokeMethod(
        context,
        [&] {
            m_server = new TavoSimServer(m_config);
            started = m_server->start();
            m_error = m_server->error_string();
            m_tcp_port = m_server->tcp_port();
            m_udp_port = m_server->udp_port();
            m_pty_path = m_server->pty_path();
            context->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    // The server object exists even after a failed start; stop() deletes it, and the copied error
    // text stays.
    if (!started)
        stop();
    return started;
}

void TavoSimThread::stop()
{
    if (m_server) {
        TavoSimServer *server = m_server;
        m_server = nullptr;
        // Deleted where its timers and sockets live, and before quit() ends the loop that has to
        // run this call.
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    }
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
}

void TavoSimThread::call(const std::function<void(TavoSimServer &)> &fn)
{
    if (!m_server)
        return;
    TavoSimServer *server = m_server;
    QMetaObject::invokeMethod(
        server, [server, &fn] { fn(*server); }, Qt::BlockingQueuedConnection);
}

} // namespace tavo
