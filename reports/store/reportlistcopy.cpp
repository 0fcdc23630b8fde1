/*
 * Mirrors tables from the shop's server into one local SQLite file and hands that file back only
 * while the station's current server is the one it was copied from. save() reads a table, rebuilds
 * its twin in a transaction and records the server's key in copy_of; open() compares that key
 * before giving out the connection. All functions share one named connection and one save_state,
 * which holds when each table was last written and which tables stale() has marked. close() drops
 * both, so the next save() reads the server again.
 */
#include "reportlistcopy.h"

#include "logging.h"
#include "paths.h"
#include "storeengine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace report_list_copy {

namespace {
const QString connection_name = QStringLiteral("svcreports-lists-copy");
constexpr qint64 fresh_for_ms = 2000;

struct save_state
{
    QHash<QString, QElapsedTimer> saved;
    QSet<QString> stale;
};

save_state &state()
{
    static save_state s;
    return s;
}

// The server the copy belongs to: ids are only meaningful there.
QString server_key()
{
    const store_engine::location where = store_engine::current_location();
    if (!where.on_server)
        return QString();
    const store_engine::server_settings &s = where.server;
    return QStringLiteral("%1|%2|%3|%4|%5").arg(s.service, s.host).arg(s.port).arg(s.database, s.user);
}

// With create false, a missing file gives an invalid database, because SQLite would otherwise
// create an empty one on open. An open connection is reused only while path() still names its
// file; after a change of data folder it is closed and reopened there.
QSqlDatabase connection(bool create)
{
    QSqlDatabase db = QSqlDatabase::contains(connection_name) ? QSqlDatabase::database(connection_name, false)
                                                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                                  connection_name);
    if (db.isOpen() && db.databaseName() == path())
        return db;
    db.close();
    if (!create && !QFileInfo::exists(path()))
        return QSqlDatabase();
    db.setDatabaseName(path());
    if (!db.open()) {
        qCWarning(lcReports) << "the lists' copy could not be opened:" << db.lastError().text();
        return QSqlDatabase();
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    return db;
}

bool run(QSqlQuery &q, const QString &sql)
{
    if (q.exec(sql))
        return true;
    qCDebug(lcReports) << "lists' copy:" << q.lastError().text();
    return false;
}

// Quotes an SQL identifier by doubling inner quotes: a"b becomes "a""b".
QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
} // namespace

QString path()
{
    return QDir(data_dir()).filePath(QStringLiteral("reports-lists-copy.db3"));
}

void stale(const QString &table)
{
    state().stale.insert(table);
}

bool save(const QSqlDatabase &server, const QString &table)
{
    if (!store_engine::is_server(server) || !server.isOpen())
        return false;
    save_state &s = state();
    const auto last = s.saved.constFind(table);
    // A table saved 1500 ms ago is skipped and still counts as success; at 2000 ms, or once marked
    // stale, it is read again.
    if (last != s.saved.cend() && last->elapsed() < fresh_for_ms && !s.stale.contains(table))
        return true;
    QSqlQuery read(server);
    read.setForwardOnly(true);
    // The server is read before the copy is touched, so a refused query leaves the old copy as it
    // was.
    if (!read.exec(QStringLiteral("SELECT * FROM %1").arg(table)))
        return false;
    QSqlDatabase db = connection(true);
    if (!db.isOpen())
        return false;
    const QSqlRecord columns = read.record();
    QStringList names, marks;
    for (int i = 0; i < columns.count(); ++i) {
        names << quoted(columns.fieldName(i));
        marks << QStringLiteral("?");
    }
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    bool ok = run(q, QStringLiteral("CREATE TABLE IF NOT EXISTS copy_of (server TEXT NOT NULL)"))
        && run(q, QStringLiteral("DELETE FROM copy_of"));
    QSqlQuery mark(db);
    ok = ok && mark.prepare(QStringLiteral("INSERT INTO copy_of (server) VALUES (?)"));
    if (ok) {
        mark.addBindValue(server_key());
        ok = mark.exec();
    }
    // The columns as the server has them now: a newer schema's columns come along.
    ok = ok && run(q, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(table)))
        && run(q, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), names.join(QStringLiteral(", "))));
    QSqlQuery insert(db);
    ok = ok
        && insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    while (ok && read.next()) {
        for (int i = 0; i < columns.count(); ++i) {
            // The server's driver reads positive big integers as unsigned, which the embedded driver would bind as
            // text: ids must stay numbers for the lists' filters to find them.
            const QVariant v = read.value(i);
            // A null stays as it is, since toLongLong() would turn it into 0.
            insert.bindValue(i, v.type() == QVariant::ULongLong && !v.isNull() ? QVariant(v.toLongLong()) : v);
        }
        ok = insert.exec();
    }
    if (!ok || !db.commit()) {
        qCWarning(lcReports) << "the lists' copy was not written:" << insert.lastError().text() << db.lastError().text();
        // Dropping and creating tables is part of the transaction too, so the rollback brings back
        // the previous table and server key.
        db.rollback();
        return false;
    }
    // Only a committed copy starts the timer and clears the mark; after a failure the next call
    // tries again.
    s.saved[table].start();
    s.stale.remove(table);
    return true;
}

QSqlDatabase open()
{
    QSqlDatabase db = connection(false);
    if (!db.isOpen())
        return QSqlDatabase();
    QSqlQuery q(db);
    // A file without copy_of fails the query and counts as no copy. The key is empty for a station
    // on local files, which therefore gets none either.
    if (!q.exec(QStringLiteral("SELECT server FROM copy_of")) || !q.next() || q.value(0).toString() != server_key()
        || server_key().isEmpty())
        return QSqlDatabase();
    return db;
}

void close()
{
    if (!QSqlDatabase::contains(connection_name))
        return;
    QSqlDatabase::database(connection_name, false).close();
    QSqlDatabase::removeDatabase(connection_name);
    state().saved.clear();
    state().stale.clear();
}

} // namespace report_list_copy
