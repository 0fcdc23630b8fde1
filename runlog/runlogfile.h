#pragma once
// The run log's SQLite file: opening it (a corrupt or foreign file is moved aside), its schema, and the statements
// shared by the recorder and the readers. Each function works on a connection of the calling thread.
#include "runlogtypes.h"

#include <QSqlDatabase>
#include <QString>

namespace runlog {

// Marks the file as a run log, so a foreign SQLite file under the same name is recognised.
constexpr int application_id = 0x52554E4C;
constexpr int schema_version = 1;

// Opens (creating when missing) the log at path as connection `name` in WAL mode with its schema. A file that
// is not a sound run log is renamed to "<path>.bad-<time>" and a new one started; *moved_to gets that name.
// Returns an open connection, or an invalid one with *error set (folder not writable, disk full).
QSqlDatabase open_log(const QString &path, const QString &name, QString *error, QString *moved_to = nullptr);

// Opens the log for reading only; an invalid connection when the file is missing or not a run log.
QSqlDatabase open_log_readonly(const QString &path, const QString &name, QString *error);

// Closes the connection and forgets its name.
void close_log(const QString &name);

// Removes the runs (and their samples) that ended, or began when still open, before cutoff_ms.
// Returns the number removed, or -1 on failure.
int remove_runs_before(QSqlDatabase &db, qint64 cutoff_ms);

// Runs without an end, oldest first.
QVector<run_info> open_runs(QSqlDatabase &db);
// Closes a run as `state` at its last sample (its start without one).
bool close_run_at_last_sample(QSqlDatabase &db, qint64 run, int state);

// Runs of one channel, newest first, with their sample count and last capacity.
QVector<run_info> channel_runs(QSqlDatabase &db, const QString &connection, int channel);
run_info run_by_id(QSqlDatabase &db, qint64 run);
run_info run_header(QSqlDatabase &db, qint64 run);
qint64 last_run_id(QSqlDatabase &db, const QString &connection, int channel);
// Samples of a run in time order, from from_ms on (ms since the epoch; 0 for all).
samples_t run_samples(QSqlDatabase &db, qint64 run, qint64 from_ms = 0);

// The stored forms of the values: integers in the device's resolution keep the file small.
qint64 to_milli(double value);
double from_milli(qint64 value);

} // namespace runlog
