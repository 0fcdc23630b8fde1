/*
 * Opens the SQLite file of the run log and holds the SQL that reads, closes and removes runs. The
 * open functions register a named connection in Qt and return a handle to it; the query functions
 * work on such a handle, and close_log() takes the name. Runs sit in one table and samples in
 * another, keyed by run and offset from the run's start, so absolute times come from adding the
 * two. Failures come back as an invalid connection, an empty or zero result, false or -1.
 */
#include "runlogfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

Q_LOGGING_CATEGORY(lcRunLog, "celvane.runlog")

namespace runlog {

namespace {

// Sample times are kept relative to the run's start (small integers); values in thousandths, temperature in
// tenths of a degree.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY,"
    " connection TEXT NOT NULL,"
    " channel INTEGER NOT NULL,"
    " method_name TEXT,"
    " method_id INTEGER,"
    " battery_voltage REAL,"
    " battery_capacity REAL,"
    " started INTEGER NOT NULL,"
    " ended INTEGER,"
    " end_mode INTEGER,"
    " error INTEGER,"
    " state INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS runs_by_channel ON runs(connection, channel, started)",
    "CREATE TABLE IF NOT EXISTS samples ("
    " run INTEGER NOT NULL,"
    " t INTEGER NOT NULL,"
    " voltage INTEGER,"
    " current INTEGER,"
    " capacity INTEGER,"
    " temperature INTEGER,"
    " stage INTEGER,"
    " cycle INTEGER,"
    " mode INTEGER,"
    " PRIMARY KEY (run, t)) WITHOUT ROWID",
};

bool exec(QSqlDatabase &db, const QString &sql, QString *error = nullptr)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

// First column of the first row. On failure or without a row the result is an invalid QVariant,
// which toInt() turns into 0, so callers can't tell a failed read from a stored 0.
QVariant single(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql) && q.next())
        return q.value(0);
    return QVariant();
}

enum class file_kind { sound, empty, bad };

// What the file at the open connection is. Unreadable, failing its check, or someone else's file: bad.
file_kind inspect(QSqlDatabase &db, QString *why)
{
    // SQLite reads nothing from the file when it opens it, so damage, or a file that is no
    // database, shows up only at this first query.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        *why = q.lastError().text();
        return file_kind::bad;
    }
    if (q.value(0).toString() != QLatin1String("ok")) {
        *why = q.value(0).toString();
        return file_kind::bad;
    }
    // Both are 0 in a database nobody has written to. A foreign file that never set an id has 0
    // too, but its tables make the count non-zero, so it ends up as bad.
    const int app = single(db, QStringLiteral("PRAGMA application_id")).toInt();
    const int tables = single(db, QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
    if (app == 0 && tables == 0)
        return file_kind::empty;
    if (app != application_id) {
        *why = QStringLiteral("not a run log (application id %1)").arg(app);
        return file_kind::bad;
    }
    return file_kind::sound;
}

void remove_database(const QString &name)
{
    {
        // The handle lives in an inner scope because removeDatabase() wants no QSqlDatabase copy
        // or query left on the name. Callers must drop theirs first, which is why they assign an
        // empty QSqlDatabase before calling.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Replaces whatever connection held the name. The handle comes back even when opening failed, so
// that callers can check isOpen() and read lastError() from it.
QSqlDatabase connect(const QString &path, const QString &name, bool read_only)
{
    remove_database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (read_only)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    db.open();
    return db;
}

// Moves the file and its journal files aside; the new name, or empty when even that failed.
QString move_aside(const QString &path)
{
    const QString target = path + QStringLiteral(".bad-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QFile::rename(path, target))
        return QString();
    // The journal goes along under the matching name: left behind, a -wal file would lie next to
    // the new database as if it were its own.
    for (const char *suffix : { "-wal", "-shm" }) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    return target;
}

bool create_schema(QSqlDatabase &db, QString *error)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    for (const char *sql : schema) {
        if (!exec(db, QLatin1String(sql), error)) {
            db.rollback();
            return false;
        }
    }
    if (!exec(db, QStringLiteral("PRAGMA application_id = %1").arg(application_id), error)
        || !exec(db, QStringLiteral("PRAGMA user_version = %1").arg(schema_version), error) || !db.commit()) {
        db.rollback();
        return false;
    }
    return true;
}

// Reads by position, in the order of run_columns; a column added there must be added here at the
// same place. NULL becomes the value run_info uses for unknown: -1, NaN, or 0 for the end of an
// open run.
run_info run_from(const QSqlQuery &q)
{
    run_info r;
    r.id = q.value(0).toLongLong();
    r.connection = q.value(1).toString();
    r.channel = q.value(2).toInt();
    r.method_name = q.value(3).toString();
    r.method_id = q.value(4).isNull() ? -1 : q.value(4).toInt();
    if (!q.value(5).isNull())
        r.battery_voltage = q.value(5).toDouble();
    if (!q.value(6).isNull())
        r.battery_capacity = q.value(6).toDouble();
    r.started = q.value(7).toLongLong();
    r.ended = q.value(8).isNull() ? 0 : q.value(8).toLongLong();
    r.end_mode = q.value(9).isNull() ? -1 : q.value(9).toInt();
    r.error = q.value(10).toInt();
    r.state = q.value(11).toInt();
    return r;
}

// The r. prefix obliges each query using this list to name the table as runs r.
const char run_columns[] = "r.id, r.connection, r.channel, r.method_name, r.method_id, r.battery_voltage, "
                           "r.battery_capacity, r.started, r.ended, r.end_mode, r.error, r.state";

} // namespace

// Rounds to the nearest thousandth: 12.3456 becomes 12346 and reads back as 12.346. NaN has no
// integer form and has to be stored as NULL by the caller.
qint64 to_milli(double value)
{
    return qint64(std::llround(value * 1000.0));
}

double from_milli(qint64 value)
{
    return double(value) / 1000.0;
}

QSqlDatabase open_log(const QString &path, const QString &name, QString *error, QString *moved_to)
{
    QSqlDatabase db = connect(path, name, false);
    QString why;
    file_kind kind = db.isOpen() ? inspect(db, &why) : file_kind::bad;
    if (!db.isOpen())
        why = db.lastError().text();
    // A missing or zero-length file holds nothing to keep, so its failure goes straight to the
    // error return below.
    if (kind == file_kind::bad && QFileInfo::exists(path) && QFileInfo(path).size() > 0) {
        db = QSqlDatabase();
        remove_database(name);
        const QString aside = move_aside(path);
        if (aside.isEmpty()) {
            *error = QStringLiteral("the run log %1 is unusable (%2) and cannot be moved aside").arg(path, why);
            return QSqlDatabase();
        }
        qCWarning(lcRunLog).noquote() << "run log" << path << "is unusable (" + why + "), moved to" << aside
                                      << "and a new one started";
        if (moved_to)
            *moved_to = aside;
        db = connect(path, name, false);
        kind = db.isOpen() ? inspect(db, &why) : file_kind::bad;
    }
    if (!db.isOpen() || kind == file_kind::bad) {
        *error = db.isOpen() ? why : db.lastError().text();
        db = QSqlDatabase();
        remove_database(name);
        return QSqlDatabase();
    }
    // WAL with NORMAL sync: a killed process loses nothing committed, and a commit costs no flush to the disk.
    QString failure;
    // Journal mode comes first since it cannot change inside the transaction that create_schema()
    // opens. The schema is made only for an empty file; a sound one is taken as it is.
    if (!exec(db, QStringLiteral("PRAGMA journal_mode = WAL"), &failure)
        || !exec(db, QStringLiteral("PRAGMA synchronous = NORMAL"), &failure)
        || (kind == file_kind::empty && !create_schema(db, &failure))) {
        *error = failure;
        db = QSqlDatabase();
        remove_database(name);
        return QSqlDatabase();
    }
    return db;
}

QSqlDatabase open_log_readonly(const QString &path, const QString &name, QString *error)
{
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("no run log at %1").arg(path);
        return QSqlDatabase();
    }
    QSqlDatabase db = connect(path, name, true);
    if (!db.isOpen() || single(db, QStringLiteral("PRAGMA application_id")).toInt() != application_id) {
        *error = db.isOpen() ? QStringLiteral("not a run log") : db.lastError().text();
        db = QSqlDatabase();
        remove_database(name);
        return QSqlDatabase();
    }
    return db;
}

void close_log(const QString &name)
{
    remove_database(name);
}

// Deletes in one transaction, so a failure leaves the runs in place with their samples. The ids
// are collected before the first DELETE so that no SELECT is still stepping through runs while
// rows go. Samples need their own statement because the schema ties no cascade to runs.
int remove_runs_before(QSqlDatabase &db, qint64 cutoff_ms)
{
    if (!db.transaction())
        return -1;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id FROM runs WHERE coalesce(ended, started) < ?"));
    q.addBindValue(cutoff_ms);
    if (!q.exec()) {
        db.rollback();
        return -1;
    }
    QVector<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    QSqlQuery del_samples(db);
    QSqlQuery del_run(db);
    del_samples.prepare(QStringLiteral("DELETE FROM samples WHERE run = ?"));
    del_run.prepare(QStringLiteral("DELETE FROM runs WHERE id = ?"));
    for (const qint64 id : ids) {
        del_samples.addBindValue(id);
        del_run.addBindValue(id);
        if (!del_samples.exec() || !del_run.exec()) {
            db.rollback();
            return -1;
        }
    }
    return db.commit() ? int(ids.size()) : -1;
}

QVector<run_info> open_runs(QSqlDatabase &db)
{
    QVector<run_info> out;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT %1 FROM runs r WHERE r.ended IS NULL ORDER BY r.id")
                    .arg(QLatin1String(run_columns))))
        return out;
    while (q.next())
        out.append(run_from(q));
    return out;
}

// Sample times are offsets, so the end is a sum: started 1000000 with a last t of 5000 gives ended
// 1005000. end_mode and error stay as they were.
bool close_run_at_last_sample(QSqlDatabase &db, qint64 run, int state)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE runs SET state = ?, ended = started + "
                             "coalesce((SELECT max(t) FROM samples WHERE run = ?), 0) WHERE id = ?"));
    q.addBindValue(state);
    q.addBindValue(run);
    q.addBindValue(run);
    return q.exec();
}

namespace {

// last_capacity comes from the newest sample alone; when that one has no capacity it stays NaN,
// even if earlier samples had one.
void add_summary(QSqlDatabase &db, run_info &r)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*), (SELECT capacity FROM samples WHERE run = ? ORDER BY t DESC LIMIT 1) "
                             "FROM samples WHERE run = ?"));
    q.addBindValue(r.id);
    q.addBindValue(r.id);
    if (q.exec() && q.next()) {
        r.sample_count = q.value(0).toLongLong();
        if (!q.value(1).isNull())
            r.last_capacity = from_milli(q.value(1).toLongLong());
    }
}

} // namespace

QVector<run_info> channel_runs(QSqlDatabase &db, const QString &connection, int channel)
{
    QVector<run_info> out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM runs r WHERE r.connection = ? AND r.channel = ? ORDER BY r.started DESC")
                  .arg(QLatin1String(run_columns)));
    q.addBindValue(connection);
    q.addBindValue(channel);
    if (!q.exec())
        return out;
    while (q.next())
        out.append(run_from(q));
    for (run_info &r : out)
        add_summary(db, r);
    return out;
}

run_info run_header(QSqlDatabase &db, qint64 run)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM runs r WHERE r.id = ?").arg(QLatin1String(run_columns)));
    q.addBindValue(run);
    // A missing run or a failed query gives a default run_info, whose id 0 marks it as not found;
    // SQLite numbers new rows from 1.
    return q.exec() && q.next() ? run_from(q) : run_info();
}

run_info run_by_id(QSqlDatabase &db, qint64 run)
{
    run_info r = run_header(db, run);
    if (r.id != 0)
        add_summary(db, r);
    return r;
}

qint64 last_run_id(QSqlDatabase &db, const QString &connection, int channel)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id FROM runs WHERE connection = ? AND channel = ? ORDER BY started DESC LIMIT 1"));
    q.addBindValue(connection);
    q.addBindValue(channel);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

samples_t run_samples(QSqlDatabase &db, qint64 run, qint64 from_ms)
{
    samples_t out;
    const run_info r = run_header(db, run);
    if (r.id == 0)
        return out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT t, voltage, current, capacity, temperature, stage, cycle, mode FROM samples "
                             "WHERE run = ? AND t >= ? ORDER BY t"));
    q.addBindValue(run);
    // With a run started at 1000000, from_ms 1004000 reads from t 4000; from_ms 0 gives a negative
    // offset, raised to 0 for the whole run.
    q.addBindValue(qMax<qint64>(0, from_ms - r.started));
    if (!q.exec())
        return out;
    const auto milli = [&q](int column) {
        const QVariant v = q.value(column);
        return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : from_milli(v.toLongLong());
    };
    while (q.next()) {
        sample s;
        s.t = r.started + q.value(0).toLongLong();
        s.voltage = milli(1);
        s.current = milli(2);
        s.capacity = milli(3);
        const QVariant temp = q.value(4);
        if (!temp.isNull())
            s.temperature = temp.toLongLong() / 10.0;
        s.stage = q.value(5).toInt();
        s.cycle = q.value(6).toInt();
        s.mode = q.value(7).toInt();
        out.append(s);
    }
    return out;
}

} // namespace runlog
