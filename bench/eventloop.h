#pragma once
// Waiting in the GUI thread's event loop, for measuring programs that have no test library.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

// Spins the event loop until the condition holds; false after the timeout.
template<typename Condition> bool run_until(Condition &&done, int timeout_ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}
