/*
 * Turns the parameter changes of the watched channels into rows of the run log. A change goes from
 * the feed to take_report(), which updates the channel's last known values, and on to record(),
 * which opens a run, adds a sample or ends the run according to the state. Writes gather in one
 * transaction that begin() opens on demand and flush() commits at each tick; fail() rolls it back.
 * Runs found open in the file wait in left_open until their channel's state is known. The work
 * stays in one thread, to which the timer and the connection belong.
 */
#include "runrecorder.h"

#include "changefeed.h"

#include "runlogfile.h"

#include "methodname.h"
#include "param_code.h"
#include "param_value.h"
#include "tavoconnectivity.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlError>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcRunLog)

namespace runlog {

namespace {

qint64 now_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QVariant milli_or_null(double value)
{
    return std::isnan(value) ? QVariant(QVariant::LongLong) : QVariant(to_milli(value));
}

// A paused run is still a run: only a state with neither bit set ends it.
bool active(quint16 state)
{
    return state & (tavo::state_running | tavo::state_paused);
}

// How long the recorder keeps reading the method after a run opens.
constexpr qint64 method_watch_ms = 15000;

} // namespace

RunRecorder::RunRecorder(QObject *parent)
    : QObject(parent)
    , commit_timer(new QTimer(this))
{
    static QAtomicInt serial;
    m_conn_name = QStringLiteral("runlog-writer-%1").arg(serial.fetchAndAddRelaxed(1));
    connect(commit_timer, &QTimer::timeout, this, &RunRecorder::tick);
}

RunRecorder::~RunRecorder()
{
    close();
}

// A running timer is restarted with the new period; the reconcile time is used at the next open().
void RunRecorder::set_intervals(int commit_ms, int reconcile_ms)
{
    m_commit_ms = commit_ms;
    m_reconcile_ms = reconcile_ms;
    if (commit_timer->isActive())
        commit_timer->start(m_commit_ms);
}

void RunRecorder::open(const QString &path, int retention_days)
{
    m_path = path;
    m_retention_days = retention_days;
    // Set once here, not in try_open(), so repeated attempts to open don't push it back. The timer
    // starts even when opening failed, since tick() does the retrying.
    reconcile_deadline = now_ms() + m_reconcile_ms;
    try_open();
    commit_timer->start(m_commit_ms);
}

bool RunRecorder::try_open()
{
    QString error;
    insert_sample.reset();
    db = QSqlDatabase();
    db = open_log(m_path, m_conn_name, &error);
    if (!db.isOpen()) {
        fail(error);
        reopen_wait = reopen_ms;
        return false;
    }
    if (m_retention_days > 0) {
        // The cast keeps the product in 64 bits: 180 days are 15552000000 ms, beyond the range of
        // a 32-bit int. A retention of 0 or less removes nothing.
        const qint64 cutoff = now_ms() - qint64(m_retention_days) * 24 * 3600 * 1000;
        const int removed = remove_runs_before(db, cutoff);
        if (removed > 0)
            qCInfo(lcRunLog) << "removed" << removed << "runs older than" << m_retention_days << "days";
    }
    for (const run_info &r : open_runs(db)) {
        const key_t key { r.connection, r.channel };
        auto it = channels.find(key);
        // A run this recorder still holds (the file came back after a failure) is its own.
        if (it != channels.end() && it->second.run == r.id)
            continue;
        // A known channel settles the run now if its state is known, otherwise at its next report
        // with a state. For a channel not watched yet the run waits in left_open for watch().
        if (it != channels.end()) {
            it->second.left_open = r;
            if (it->second.state_known)
                take_up(it->second, now_ms());
        } else
            left_open[key] = r;
    }
    prepare_statements();
    return true;
}

// REPLACE lets a sample overwrite one with the same run and time, which can occur when a run is
// taken up again with last_offset at -1 and the clock has gone back. The column order is the order
// of the positions bound in write_sample().
void RunRecorder::prepare_statements()
{
    insert_sample = std::make_unique<QSqlQuery>(db);
    insert_sample->prepare(QStringLiteral("INSERT OR REPLACE INTO samples "
                                          "(run, t, voltage, current, capacity, temperature, stage, cycle, mode) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
}

// Rebuilds the channel table for the new list: states move from channels into kept, and whatever
// is left behind is no longer watched. No new run is opened for a watched channel here and no
// sample written; that waits for its next report.
void RunRecorder::watch(const QList<tavo::TavoConnectivity *> &connections)
{
    if (!feed) {
        // Each change on its own: a state passed through between two reports still starts or ends a run.
        feed = std::make_unique<tavo::ChangeFeed>(change_gap_ms, tavo::ChangeFeed::mode::each);
        connect(feed.get(), &tavo::ChangeFeed::changed, this,
            [this](tavo::TavoConnectivity *conn, uint channel, const tavo::params_list_t &params) {
                const auto name = names.constFind(conn);
                if (name != names.cend())
                    take_report(conn, *name, channel, params, feed->heard_at());
            });
    }
    feed->unwatch_all();
    names.clear();
    std::map<key_t, channel_state> kept;
    for (tavo::TavoConnectivity *conn : connections) {
        // Everything taken from the connection is copied while it cannot go away; the disk work comes after.
        QString name;
        std::vector<std::pair<quint16, tavo::params_list_t>> held;
        const bool live = tavo::TavoConnectivity::with_live(conn, [&](tavo::TavoConnectivity &c) {
            name = c.name();
            for (const quint16 ch : c.channels())
                // Values that changed before this recorder listened are never reported again: start from a copy.
                held.emplace_back(ch, c.channel_params(ch));
            // Gathered into this thread: the handler runs here, never in the link's worker.
            feed->watch(&c);
            names[conn] = name;
        });
        if (!live)
            continue;
        for (const auto &[ch, params] : held) {
            // The key is the name, not the object, so a connection deleted and made anew under the
            // same name carries its run on.
            const key_t key { name, ch };
            channel_state s;
            auto old = channels.find(key);
            if (old != channels.end()) {
                s = old->second;
                channels.erase(old);
            }
            s.conn = conn;
            s.connection = name;
            s.channel = ch;
            take_values(s, params);
            auto lo = left_open.find(key);
            if (lo != left_open.end()) {
                s.left_open = lo->second;
                left_open.erase(lo);
            }
            channel_state &k = kept[key];
            k = s;
            if (k.state_known)
                take_up(k, now_ms());
        }
    }
    // Channels no longer configured: their runs end here.
    const qint64 now = now_ms();
    for (auto &entry : channels) {
        if (entry.second.run != 0)
            end_run(entry.second, now, run_interrupted);
    }
    channels.swap(kept);
}

bool RunRecorder::begin()
{
    if (!db.isOpen())
        return false;
    if (in_transaction)
        return true;
    if (!db.transaction()) {
        fail(db.lastError().text());
        return false;
    }
    in_transaction = true;
    return true;
}

// Gives up all writes since the last commit, of every channel. A run already committed keeps its
// id and goes on, short of the lost samples. The warning and signal go out once, until flush()
// clears failing.
void RunRecorder::fail(const QString &text)
{
    if (in_transaction) {
        db.rollback();
        in_transaction = false;
        // Runs begun in the lost transaction are gone from the file; their channels open them again.
        for (auto &entry : channels) {
            channel_state &s = entry.second;
            if (s.run_uncommitted) {
                s.run = 0;
                s.run_uncommitted = false;
                s.last_offset = -1;
            }
        }
    }
    ok_streak = 0;
    if (!failing) {
        failing = true;
        qCWarning(lcRunLog).noquote() << "run log:" << text;
        emit storage_problem(tr("Журнал работы не записывается: %1").arg(text));
    }
}

void RunRecorder::open_run(channel_state &s, qint64 now)
{
    if (!begin())
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO runs (connection, channel, started, state) VALUES (?, ?, ?, 0)"));
    q.addBindValue(s.connection);
    q.addBindValue(int(s.channel));
    q.addBindValue(now);
    if (!q.exec()) {
        fail(q.lastError().text());
        return;
    }
    s.run = q.lastInsertId().toLongLong();
    s.run_start = now;
    s.last_offset = -1;
    s.run_uncommitted = true;
    s.adopted = false;
    s.method_until = now + method_watch_ms;
    check_method(s, now);
    // Sent before the commit: a reader on another connection finds the run only after committed().
    emit run_started(s.connection, s.channel, s.run);
}

void RunRecorder::end_run(channel_state &s, qint64 now, int state)
{
    const qint64 run = s.run;
    // Cleared before anything can fail, so the next active report opens a new run whatever becomes
    // of this update.
    s.run = 0;
    s.method_until = 0;
    if (!begin())
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE runs SET ended = ?, end_mode = ?, error = ?, state = ? WHERE id = ?"));
    q.addBindValue(now);
    q.addBindValue(s.values.mode);
    q.addBindValue(s.error);
    q.addBindValue(state);
    q.addBindValue(run);
    if (!q.exec()) {
        fail(q.lastError().text());
        return;
    }
    emit run_ended(s.connection, s.channel, run);
}

// Stores the method the module runs; a run taken up from the last station that turns out to run another
// method is closed as interrupted and a new one begins.
void RunRecorder::check_method(channel_state &s, qint64 now)
{
    if (!s.conn || s.run == 0 || now > s.method_until)
        return;
    tavo::method_full_t m;
    // The connections editor may delete a connection at any time; this thread only reads a live one.
    if (!tavo::TavoConnectivity::with_live(s.conn, [&](tavo::TavoConnectivity &c) { m = c.channel_method(s.channel); }))
        return;
    const QString name = tavo::method_name(m.method);
    const int id = m.method.id == tavo::method_t::no_id ? -1 : int(m.method.id);
    if (name.isEmpty() && id < 0)
        return;
    if (s.adopted) {
        s.adopted = false;
        s.method_until = 0;
        const run_info before = s.left_open;
        s.left_open = run_info();
        // A stored run that never got its method counts as different too: its name is empty and
        // its id -1, and at least one of the two is known here.
        if (name != before.method_name || id != before.method_id) {
            const sample keep = s.values;
            if (begin() && close_run_at_last_sample(db, s.run, run_interrupted))
                emit run_ended(s.connection, s.channel, s.run);
            s.run = 0;
            s.values = keep;
            // open_run() calls back into this method, now with adopted false, and so stores the
            // new method.
            open_run(s, now);
        }
        return;
    }
    if (!begin())
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE runs SET method_name = ?, method_id = ?, battery_voltage = ?, "
                             "battery_capacity = ? WHERE id = ?"));
    q.addBindValue(name);
    // Unknown parts are written as NULL: an id of -1 comes back as -1 from run_from(), a voltage
    // or capacity of 0 as NaN. Until method_until each tick writes the row again, so a later
    // answer replaces an earlier one.
    q.addBindValue(id < 0 ? QVariant(QVariant::Int) : QVariant(id));
    q.addBindValue(m.method.voltage > 0 ? QVariant(m.method.voltage) : QVariant(QVariant::Double));
    q.addBindValue(m.method.capacity > 0 ? QVariant(m.method.capacity) : QVariant(QVariant::Double));
    q.addBindValue(s.run);
    if (!q.exec())
        fail(q.lastError().text());
}

void RunRecorder::take_report(
    tavo::TavoConnectivity *conn, const QString &name, uint channel, const tavo::params_list_t &params, qint64 at)
{
    Q_UNUSED(conn)
    auto it = channels.find({ name, int(channel) });
    if (it == channels.end() || params.isEmpty())
        return;
    channel_state &s = it->second;
    take_values(s, params);
    // Without a state nobody can tell whether a run is on; the values are kept for the first
    // report that brings one.
    if (!s.state_known)
        return;
    record(s, at);
}

// Merges and never clears: a code that is absent or has no valid value leaves the last one
// standing. After 3.7 V, a report with only a current of 1.5 A gives a sample with both.
void RunRecorder::take_values(channel_state &s, const tavo::params_list_t &params)
{
    const auto number = [&params](int code, double &target) {
        auto p = params.constFind(code);
        if (p != params.constEnd()) {
            const QVariant v = tavo::param_value(code, p.value());
            if (v.isValid())
                target = v.toDouble();
        }
    };
    const auto integer = [&params](int code, int &target) {
        auto p = params.constFind(code);
        if (p != params.constEnd()) {
            const QVariant v = tavo::param_value(code, p.value());
            if (v.isValid())
                target = v.toInt();
        }
    };
    number(tavo::param_voltage, s.values.voltage);
    number(tavo::param_current, s.values.current);
    number(tavo::param_capacity, s.values.capacity);
    number(tavo::param_temperature_main, s.values.temperature);
    integer(tavo::param_stage_number, s.values.stage);
    integer(tavo::param_cycle_number, s.values.cycle);
    integer(tavo::param_mode, s.values.mode);
    integer(tavo::param_error, s.error);
    auto st = params.constFind(tavo::param_state);
    if (st != params.constEnd()) {
        s.state = st.value().to_u16();
        s.state_known = true;
    }
}

void RunRecorder::record(channel_state &s, qint64 now)
{
    // Must precede the test for a run: a left-open run taken up here sets s.run and so keeps
    // open_run() from starting a second one.
    take_up(s, now);
    if (!active(s.state)) {
        if (s.run != 0)
            end_run(s, now, run_finished);
        return;
    }
    if (s.run == 0)
        open_run(s, now);
    if (s.run == 0 || !begin())
        return;
    write_sample(s, now);
}

// Decides on a run found open in the file. With the channel active and no run of its own, that run
// goes on; left_open then stays filled because check_method() still compares its method. Otherwise
// the run is closed at its last sample, the real end being unknown.
void RunRecorder::take_up(channel_state &s, qint64 now)
{
    if (s.left_open.id == 0 || s.adopted)
        return;
    if (active(s.state) && s.run == 0) {
        s.run = s.left_open.id;
        s.run_start = s.left_open.started;
        s.last_offset = -1;
        s.adopted = true;
        s.method_until = now + method_watch_ms;
        qCInfo(lcRunLog) << "run" << s.run << "of" << s.connection << s.channel << "goes on";
        return;
    }
    if (begin() && close_run_at_last_sample(db, s.left_open.id, run_interrupted))
        qCInfo(lcRunLog) << "run" << s.left_open.id << "of" << s.connection << s.channel << "closed as interrupted";
    s.left_open = run_info();
}

// Needs begin() to have succeeded. With run_start 10000 a report at 12500 gets offset 2500; if the
// clock then falls back to 11000, the next gets 2501 instead of 1000. last_offset moves only after
// a successful insert.
void RunRecorder::write_sample(channel_state &s, qint64 now)
{
    // Keys stay unique and ordered even if the clock steps back.
    const qint64 offset = qMax(now - s.run_start, s.last_offset + 1);
    QSqlQuery &q = *insert_sample;
    q.bindValue(0, s.run);
    q.bindValue(1, offset);
    q.bindValue(2, milli_or_null(s.values.voltage));
    q.bindValue(3, milli_or_null(s.values.current));
    q.bindValue(4, milli_or_null(s.values.capacity));
    q.bindValue(5,
        std::isnan(s.values.temperature) ? QVariant(QVariant::LongLong)
                                         : QVariant(qint64(std::llround(s.values.temperature * 10))));
    q.bindValue(6, s.values.stage);
    q.bindValue(7, s.values.cycle);
    q.bindValue(8, s.values.mode);
    if (!q.exec()) {
        fail(q.lastError().text());
        return;
    }
    s.last_offset = offset;
    ++samples_total;
}

void RunRecorder::expire_left_open()
{
    // Nothing waiting: leave before begin(), or each tick would open a transaction for no work.
    if (left_open.empty() && std::none_of(channels.begin(), channels.end(), [](const auto &e) {
            return e.second.left_open.id != 0 && !e.second.adopted;
        }))
        return;
    // After the deadline, runs whose channel never appeared or never told its state are closed; a
    // channel that turns up later starts a new run.
    if (now_ms() < reconcile_deadline || !begin())
        return;
    for (auto &entry : left_open)
        close_run_at_last_sample(db, entry.second.id, run_interrupted);
    left_open.clear();
    for (auto &entry : channels) {
        channel_state &s = entry.second;
        if (s.left_open.id != 0 && !s.adopted) {
            close_run_at_last_sample(db, s.left_open.id, run_interrupted);
            s.left_open = run_info();
        }
    }
}

void RunRecorder::tick()
{
    if (!db.isOpen()) {
        // Each tick takes m_commit_ms off the wait, so a file that would not open is tried again
        // about every reopen_ms, not at each tick.
        reopen_wait -= m_commit_ms;
        if (reopen_wait > 0 || !try_open())
            return;
    }
    const qint64 now = now_ms();
    for (auto &entry : channels)
        check_method(entry.second, now);
    expire_left_open();
    flush();
}

void RunRecorder::flush()
{
    // Changes heard but not yet handed over are written too.
    if (feed)
        feed->flush();
    if (!in_transaction)
        return;
    if (!db.commit()) {
        // in_transaction is still true here, which is what makes fail() roll back.
        fail(db.lastError().text());
        return;
    }
    in_transaction = false;
    ++commits;
    for (auto &entry : channels)
        entry.second.run_uncommitted = false;
    // A nearly full disk lets some commits through: the trouble is over only when writing keeps working.
    if (failing && ++ok_streak >= recovery_commits) {
        failing = false;
        qCInfo(lcRunLog) << "run log written again";
        emit storage_ok();
    }
    emit committed(samples_total);
}

// Order matters: the feed hands over its last changes while the database is open, then comes the
// commit, then the release of query and handle that close_log() requires. Runs in progress are
// left without an end, for the next open to find. A second call finds the database closed and
// returns.
void RunRecorder::close()
{
    commit_timer->stop();
    // Its timer belongs to this thread, which may end right after.
    if (feed) {
        feed->flush();
        feed.reset();
        names.clear();
    }
    if (!db.isOpen())
        return;
    flush();
    if (in_transaction) {
        db.rollback();
        in_transaction = false;
    }
    insert_sample.reset();
    db = QSqlDatabase();
    close_log(m_conn_name);
}

} // namespace runlog
