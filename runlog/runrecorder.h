#pragma once
// Records every report of a running or paused channel into the run log; lives on a thread of its own and owns
// the only writing connection. Rows are written inside one transaction that a timer commits once a second.
#include "runlogtypes.h"

#include "params_list.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <map>
#include <memory>

namespace tavo {
class TavoConnectivity;
class ChangeFeed;
}

namespace runlog {

class RunRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int default_commit_ms = 1000;
    // How long a run left open by the last station waits for its channel to report before it is closed.
    static constexpr int default_reconcile_ms = 30000;
    // A file that cannot be written is tried again this often.
    static constexpr int reopen_ms = 5000;
    // Commits in a row that end a spell of failure.
    static constexpr int recovery_commits = 5;

    explicit RunRecorder(QObject *parent = nullptr);
    ~RunRecorder() override;

    // All of these run in the recorder's thread; call them through RunLog or a queued call.
    void set_intervals(int commit_ms, int reconcile_ms);
    // Opens the log, removes runs older than retention_days (0 keeps all) and takes up the runs left open.
    void open(const QString &path, int retention_days);
    // Records these connections from now on, instead of those before.
    void watch(const QList<tavo::TavoConnectivity *> &connections);
    // Commits what is pending.
    void flush();
    // Commits and closes the file; open runs stay open, for the next start to take up or close.
    void close();

    bool is_open() const { return db.isOpen(); }
    qint64 commit_count() const { return commits; }

signals:
    // Told once per spell of failure; storage_ok when writing works again.
    void storage_problem(const QString &text);
    void storage_ok();
    // After each commit: the samples written so far.
    void committed(qint64 samples_total);
    void run_started(const QString &connection, uint channel, qint64 run);
    void run_ended(const QString &connection, uint channel, qint64 run);

private:
    struct channel_state
    {
        // Checked with TavoConnectivity::with_live before each use: the GUI thread may delete it.
        tavo::TavoConnectivity *conn = nullptr;
        QString connection;
        quint16 channel = 0;
        sample values;
        bool state_known = false;
        quint16 state = 0;
        int error = 0;
        qint64 run = 0;
        qint64 run_start = 0;
        qint64 last_offset = -1;
        bool run_uncommitted = false;
        // The module's method is read for a short while after a run opens: the engine asks for it then.
        qint64 method_until = 0;
        bool adopted = false;
        // A run the last station left open for this channel, waiting for the channel's first state.
        run_info left_open;
    };
    using key_t = std::pair<QString, int>;

    // at: when the change was heard, ms since the epoch.
    void take_report(
        tavo::TavoConnectivity *conn, const QString &name, uint channel, const tavo::params_list_t &params, qint64 at);
    void take_values(channel_state &s, const tavo::params_list_t &params);
    // Records the channel's current values: opens, continues or ends its run.
    void record(channel_state &s, qint64 now);
    // A run the last station left open: taken up while the channel runs, else closed as interrupted.
    void take_up(channel_state &s, qint64 now);
    void write_sample(channel_state &s, qint64 now);
    void tick();
    bool try_open();
    bool begin();
    void fail(const QString &text);
    void open_run(channel_state &s, qint64 now);
    void end_run(channel_state &s, qint64 now, int state);
    void check_method(channel_state &s, qint64 now);
    void expire_left_open();
    void prepare_statements();

    QString m_path;
    int m_retention_days = 0;
    QString m_conn_name;
    QSqlDatabase db;
    std::unique_ptr<QSqlQuery> insert_sample;
    bool in_transaction = false;
    bool failing = false;
    int ok_streak = 0;
    int reopen_wait = 0;
    qint64 commits = 0;
    qint64 samples_total = 0;
    int m_commit_ms = default_commit_ms;
    int m_reconcile_ms = default_reconcile_ms;
    qint64 reconcile_deadline = 0;
    QTimer *commit_timer;
    std::map<key_t, channel_state> channels;
    // Runs left open whose channel is not (yet) watched.
    std::map<key_t, run_info> left_open;
    // Changes reach this thread in batches: one wake per gap rather than one per change.
    static constexpr int change_gap_ms = 200;
    std::unique_ptr<tavo::ChangeFeed> feed;
    QHash<tavo::TavoConnectivity *, QString> names;
};

} // namespace runlog
