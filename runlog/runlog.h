#pragma once
// The station's handle on the run recorder: starts its thread, hands it the connections to record, and stops
// it. Lives in the GUI thread and never waits for the disk except in stop().
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

namespace tavo {
class TavoConnectivity;
}

namespace runlog {

class RunRecorder;

class RunLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int default_retention_days = 180;

    explicit RunLog(QObject *parent = nullptr);
    ~RunLog() override;

    // Opens the file on the recorder's thread; runs older than retention_days are removed there.
    void start(const QString &path, int retention_days = default_retention_days, int commit_ms = 1000,
        int reconcile_ms = 30000);
    // Records these connections from now on (after a configuration change, the new list).
    void watch(const QList<tavo::TavoConnectivity *> &connections);
    // Commits what is pending and waits for it.
    void flush();
    // Commits, closes the file and ends the thread.
    void stop();

    bool is_started() const { return recorder != nullptr; }
    QString path() const { return m_path; }
    RunRecorder *recorder_object() const { return recorder; }

signals:
    void storage_problem(const QString &text);
    void storage_ok();
    void committed(qint64 samples_total);
    void run_started(const QString &connection, uint channel, qint64 run);
    void run_ended(const QString &connection, uint channel, qint64 run);

private:
    QThread thread;
    RunRecorder *recorder = nullptr;
    QString m_path;
};

} // namespace runlog
