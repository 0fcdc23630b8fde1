#pragma once
// A link worker that counts its open attempts and can answer questions in its
// own thread, where the device lives.
#include "qmultiodevworker.h"

#include <QAtomicInt>
#include <functional>

class WorkerProbe : public QMultioDevWorker
{
public:
    ~WorkerProbe() override { stop(); }

    bool open_device() override
    {
        open_attempts.ref();
        return QMultioDevWorker::open_device();
    }

    // Runs f in the worker's thread and returns its result.
    template<typename F> auto in_thread(F f) -> decltype(f())
    {
        decltype(f()) result {};
        QMetaObject::invokeMethod(
            this, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    bool device_open()
    {
        return in_thread([this] { return is_open(); });
    }

    QAtomicInt open_attempts { 0 };
};
