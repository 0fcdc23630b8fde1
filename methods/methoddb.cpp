/*
 * Keeps one real transaction per connection behind nested begin and commit calls, runs statements
 * in it, and moves library connections between the server and the local copy. The depth is a
 * property of the driver, so handles to the same connection share it; only the step from 0 to 1
 * and the final commit or rollback reach the database. A failed statement rolls everything back at
 * once, so callers must stop writing after a false. Releasing a connection announces it first,
 * then rolls back, closes and unregisters it.
 */
#include "methoddb.h"

#include "librarystore.h"
#include "logging.h"
#include "methodlibraryevents.h"
#include "reachability.h"
#include "stagekinds.h"
#include "storeengine.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlDriver>
#include <QSqlQuery>

namespace {

const char *const depth_property = "trans_active";

// One error for all connections: a later failure overwrites it and a success does not clear it, so
// it means something only right after a call that failed.
QSqlError &stored_error()
{
    static QSqlError error;
    return error;
}

void set_depth(const QSqlDatabase &db, int depth)
{
    db.driver()->setProperty(depth_property, depth);
}

} // namespace

int trans_depth(const QSqlDatabase &db)
{
    // A closed connection counts as depth 0 whatever its driver still holds; a property never set
    // also reads as 0.
    if (!db.isOpen())
        return 0;
    return db.driver()->property(depth_property).toInt();
}

int trans_begin(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return 0;
    const int depth = trans_depth(db);
    // A library that must not be written refuses at the first write of a transaction.
    const QString refusal = library_store::read_only_reason(db);
    if (depth <= 0 && !refusal.isEmpty()) {
        stored_error() = QSqlError(refusal, QString(), QSqlError::TransactionError);
        qDebug() << refusal;
        return 0;
    }
    if (depth <= 0 && !db.driver()->beginTransaction()) {
        stored_error() = db.driver()->lastError();
        qDebug() << stored_error().text();
        return 0;
    }
    // Runs once per real transaction, not for nested levels.
    if (depth <= 0)
        library_store::changes_begun(db);
    const int next = qMax(depth, 0) + 1;
    set_depth(db, next);
    return next;
}

bool trans_commit(const QSqlDatabase &db, bool force)
{
    if (!db.isOpen())
        return false;
    const int depth = trans_depth(db);
    if (depth <= 0)
        return false;
    // At depth 3 an unforced commit only lowers the depth to 2 and nothing reaches the database; a
    // forced one commits for real.
    if (depth > 1 && !force) {
        set_depth(db, depth - 1);
        return true;
    }
    library_store::changes_ending(db);
    if (!db.driver()->commitTransaction()) {
        stored_error() = db.driver()->lastError();
        qDebug() << stored_error().text();
        trans_rollback(db);
        return false;
    }
    // The depth is cleared before changes_committed, so code called from there sees no active
    // transaction.
    set_depth(db, 0);
    qCDebug(lcMethods) << "Commit transaction";
    library_store::changes_committed(db);
    return true;
}

bool trans_commit_to(const QSqlDatabase &db, int outer)
{
    if (outer <= 0)
        return trans_commit(db, true);
    // A depth below outer means the caller's transaction was rolled back in between. With outer 2,
    // a depth of 4 goes back to 2, while a depth of 0 gives false, as there is nothing left for
    // the caller to commit.
    if (trans_depth(db) < outer)
        return false;
    set_depth(db, outer);
    return true;
}

void trans_rollback(const QSqlDatabase &db)
{
    if (trans_depth(db) <= 0)
        return;
    // The depth drops to 0 even if the driver's rollback fails, and outer levels then find no
    // transaction when they try to commit.
    set_depth(db, 0);
    db.driver()->rollbackTransaction();
}

bool trans_is_active(const QSqlDatabase &db)
{
    return trans_depth(db) > 0;
}

bool exec_query(QSqlQuery &query, const QString &sql, const sql_params_t &params)
{
    // Clearing frees the previous result and lets one query object run several statements. The
    // forward-only setting has to be in place before prepare.
    query.clear();
    // The server's driver reads a forward-only result row by row from the connection, and the next statement
    // on it drops the rows not yet read; the tree reads models while it walks a type's list.
    query.setForwardOnly(!query.driver() || query.driver()->dbmsType() != QSqlDriver::PostgreSQL);
    if (!query.prepare(sql))
        return false;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bindValue(it.key(), it.value());
    return query.exec();
}

bool exec_in_trans(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const sql_params_t &params)
{
    // The transaction begun here stays open on success, so the caller must commit or roll back.
    if (!trans_is_active(db) && trans_begin(db) == 0)
        return false;
    if (exec_query(query, sql, params))
        return true;
    // The error is copied before the rollback, which is another command on the same connection.
    stored_error() = query.lastError();
    qDebug() << stored_error().text();
    trans_rollback(db);
    return false;
}

bool skip_null_key(QSqlQuery &query, int column)
{
    // On true the query stands on the row found, so the caller reads it before calling next()
    // again.
    while (query.next()) {
        if (!query.isNull(column))
            return true;
    }
    return false;
}

QSqlError last_sql_error()
{
    return stored_error();
}

bool id_present(const QVariant &id)
{
    if (id.isNull() || !id.isValid())
        return false;
    bool ok = false;
    // Text such as "7" passes, "abc" and 0 do not; a negative number counts as present.
    const qlonglong value = id.toLongLong(&ok);
    return ok && value != 0;
}

bool open_method_library(int kind)
{
    // Registered does not mean open: a closed connection also gives true, which is why
    // method_library checks isOpen() itself.
    if (QSqlDatabase::contains(tavo::library_name(kind)))
        return true;
    return library_store::open(kind);
}

QSqlDatabase method_library(int kind)
{
    open_method_library(kind);
    // The false argument keeps database() from opening the connection, so a failed open is logged
    // here. The handle is returned even then, and callers may get a closed one.
    QSqlDatabase db = QSqlDatabase::database(tavo::library_name(kind), false);
    if (!db.isOpen() && !db.open())
        qDebug() << db.lastError().text();
    return db;
}

namespace {

// False only when the server connection is gone; an error of any other kind is not the connection's.
bool connection_answers(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1")) || !store_engine::is_connection_error(db, &q);
}

} // namespace

void reconnect_method_library(int kind, int min_interval_ms)
{
    const QString name = tavo::library_name(kind);
    const store_engine::location where = store_engine::current_location();
    if (!where.on_server || !QSqlDatabase::contains(name))
        return;
    {
        // This handle lives in its own block so that it is gone before release_method_library
        // removes the connection; Qt warns about a connection removed while still in use.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.driver())
            return;
        if (store_engine::is_server(db)) {
            // Changes under way keep their connection; their commit fails on its own.
            if (trans_is_active(db))
                return;
            if (connection_answers(db)) {
                library_store::refresh_copy(db, kind);
                return;
            }
            qCWarning(lcMethods) << "library" << name << "lost its server connection";
            store_engine::reachability::report(false);
        } else {
            // A server that is not there may take the whole connect timeout to say so.
            const char *const tried = "server_tried_at";
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const QVariant last = db.driver()->property(tried);
            // With the default 5000 ms, a try 4000 ms after the last one returns here. The time is
            // set before the probe, so a slow connect timeout counts towards the interval.
            if (last.isValid() && now - last.toLongLong() < min_interval_ms)
                return;
            db.driver()->setProperty(tried, now);
            const bool answers = store_engine::probe(where.server).ok;
            store_engine::reachability::report(answers);
            if (!answers)
                return;
        }
    }
    // Opened again where it can be: on the server (which writes a fresh copy), or from the last copy.
    release_method_library(kind);
    open_method_library(kind);
    emit MethodLibraryEvents::instance()->library_reopened(kind);
}

bool revive_library_connection(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // A connection inside a transaction is left alone, since closing it would lose the uncommitted
    // writes.
    if (!db.isValid() || !store_engine::is_server(db) || trans_is_active(db) || connection_answers(db))
        return false;
    qCInfo(lcMethods) << "library" << name << "opened again on the server under pending edits";
    db.close();
    const bool open = store_engine::open_store(name, name).isOpen();
    store_engine::reachability::report(open);
    return open;
}

void release_method_library(int kind)
{
    const QString name = tavo::library_name(kind);
    emit MethodLibraryEvents::instance()->library_released(kind);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // Must come before the close: trans_depth reads 0 on a closed connection, so a later
        // rollback would do nothing.
        trans_rollback(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
