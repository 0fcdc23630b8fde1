/*
 * Answers questions about stored runs over a read-only connection that opens at the first query to
 * find a run log and then stays open. Each query passes through ensure_open() and gives an empty
 * list, an id of 0 or a default run_info when there is no file yet. Qt ties a connection to the
 * thread that made it, so a reader stays in the thread of its first query.
 */
#include "runreader.h"

#include "runlogfile.h"

#include <QAtomicInt>
#include <QSqlDatabase>

namespace runlog {

RunReader::RunReader(const QString &path)
    : m_path(path)
{
    // Connection names are process-wide and connect() replaces a name already in use, so each
    // reader needs its own.
    static QAtomicInt serial;
    m_name = QStringLiteral("runlog-reader-%1").arg(serial.fetchAndAddRelaxed(1));
}

RunReader::~RunReader()
{
    if (m_open)
        close_log(m_name);
}

// The file may appear after the reader was made (the recorder creates it), so each read tries again.
bool RunReader::ensure_open()
{
    if (m_open)
        return true;
    m_open = open_log_readonly(m_path, m_name, &m_error).isOpen();
    return m_open;
}

bool RunReader::is_open() const
{
    return m_open;
}

QVector<run_info> RunReader::channel_runs(const QString &connection, int channel)
{
    if (!ensure_open())
        return {};
    // false: the connection is already open. The handle is local so that none outlives
    // close_log().
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    return runlog::channel_runs(db, connection, channel);
}

run_info RunReader::run(qint64 id)
{
    if (!ensure_open())
        return {};
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    return run_by_id(db, id);
}

run_info RunReader::run_header(qint64 id)
{
    if (!ensure_open())
        return {};
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    return runlog::run_header(db, id);
}

qint64 RunReader::last_run_id(const QString &connection, int channel)
{
    if (!ensure_open())
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    return runlog::last_run_id(db, connection, channel);
}

run_info RunReader::last_run(const QString &connection, int channel)
{
    const QVector<run_info> runs = channel_runs(connection, channel);
    return runs.isEmpty() ? run_info() : runs.first();
}

samples_t RunReader::samples(qint64 run, qint64 from_ms)
{
    if (!ensure_open())
        return {};
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    return run_samples(db, run, from_ms);
}

} // namespace runlog
