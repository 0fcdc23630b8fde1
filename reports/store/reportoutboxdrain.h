#pragma once
// Sends the outbox to the server from a thread of its own, so an unreachable server holds up that thread and
// never the GUI. A pass sends the reports oldest first, each in its own transaction on the server, and takes a
// report out of the outbox only once the server has committed it; the report's uid makes a resend after an
// interruption store nothing.
#include "reportoutbox.h"
#include "storeengine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QThread;
class ReportDatabase;

class ReportOutboxDrain : public QObject
{
    Q_OBJECT
public:
    // Reports go where the station's store is (the current location); a station on local files sends nothing.
    explicit ReportOutboxDrain(const QString &outbox_path = ReportOutbox::default_path(), QObject *parent = nullptr);
    ~ReportOutboxDrain() override;

    // The station's drain, made by the application; null when none was made. The report view keeps its reports
    // through it.
    static ReportOutboxDrain *instance();

    // Time between passes while reports wait (15 s).
    void set_period(int ms);
    // Counts what waits and starts a pass now, then one every period while reports wait.
    void start();
    // A pass at once, unless one is running.
    void send_now();
    bool busy() const { return busy_; }

    // Kept on the GUI thread (uid and time given when missing); counted again at once.
    bool keep(outbox_report &report);
    // Reports waiting as counted last.
    int waiting() const { return waiting_; }
    QString outbox_path() const { return path_; }

signals:
    void waiting_changed(int count);
    // After each pass: how many reports reached the server, how many still wait, and whether it was away.
    void pass_finished(int sent, int left, bool server_away);

private:
    struct courier;
    struct pass_result
    {
        int sent = 0;
        int left = 0;
        bool server_away = false;
    };
    static pass_result run_pass(courier &c);
    void finish_pass(const pass_result &result);
    void set_waiting(int count);

    QString path_;
    QThread *thread_ = nullptr;
    QObject *courier_context_ = nullptr; // lives on thread_
    std::unique_ptr<courier> courier_; // touched on thread_ only
    std::unique_ptr<ReportOutbox> box_; // the GUI thread's own connection
    QTimer timer_;
    int waiting_ = 0;
    bool busy_ = false;
};

// What the report view does with a report the operator stores.
enum class report_delivery
{
    stored, // on the store now
    kept, // in the outbox: the server is away or known to be (or older reports still wait there)
    failed, // refused for another reason: nothing kept
};
// Stored at once, or kept for the server when it cannot be reached. While older reports wait in the outbox a
// new one goes after them, so the server gets them in the order they were made.
report_delivery deliver_report(ReportDatabase &store, outbox_report &report);
