/*
 * Keeps a RunRecorder on a thread of its own and hands it work through that thread's event queue.
 * start() and watch() queue their calls; flush() and stop() block until the recorder has carried
 * them out. Its signals are passed on as signals of this object. Without a started recorder the
 * other calls do nothing.
 */
#include "runlog.h"

#include "runrecorder.h"

#include "tavoconnectivity.h"

namespace runlog {

RunLog::RunLog(QObject *parent)
    : QObject(parent)
{
    thread.setObjectName(QStringLiteral("runlog"));
}

RunLog::~RunLog()
{
    stop();
}

void RunLog::start(const QString &path, int retention_days, int commit_ms, int reconcile_ms)
{
    stop();
    tavo::register_param_types();
    m_path = path;
    recorder = new RunRecorder;
    recorder->moveToThread(&thread);
    connect(recorder, &RunRecorder::storage_problem, this, &RunLog::storage_problem);
    connect(recorder, &RunRecorder::storage_ok, this, &RunLog::storage_ok);
    connect(recorder, &RunRecorder::committed, this, &RunLog::committed);
    connect(recorder, &RunRecorder::run_started, this, &RunLog::run_started);
    connect(recorder, &RunRecorder::run_ended, this, &RunLog::run_ended);
    thread.start();
    RunRecorder *r = recorder;
    // The intervals go first because open() computes its deadline and starts its timer from them.
    QMetaObject::invokeMethod(r, [r, path, retention_days, commit_ms, reconcile_ms] {
        r->set_intervals(commit_ms, reconcile_ms);
        r->open(path, retention_days);
    });
}

void RunLog::watch(const QList<tavo::TavoConnectivity *> &connections)
{
    if (!recorder)
        return;
    RunRecorder *r = recorder;
    QMetaObject::invokeMethod(r, [r, connections] { r->watch(connections); });
}

void RunLog::flush()
{
    if (!recorder)
        return;
    RunRecorder *r = recorder;
    QMetaObject::invokeMethod(r, [r] { r->flush(); }, Qt::BlockingQueuedConnection);
}

void RunLog::stop()
{
    if (!recorder)
        return;
    RunRecorder *r = recorder;
    // The timer and the database connection belong to the recorder's thread, so they are closed
    // there before its event loop ends.
    QMetaObject::invokeMethod(r, [r] { r->close(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    // The thread has ended, so its object may go from here.
    delete recorder;
    recorder = nullptr;
}

} // namespace runlog
