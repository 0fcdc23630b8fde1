#pragma once
// Library connections, nested transactions and statement execution shared by
// every method library operation.
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

class QSqlQuery;

// Placeholder (with its leading colon) → value. Placeholders left out stay
// NULL, which lets an insert take the next id.
using sql_params_t = QMap<QString, QVariant>;

// Nesting depth of begin/commit pairs, kept on the connection's driver so
// independent functions share one real transaction. Returns the new depth,
// 0 when a real begin failed or the connection is not open.
int trans_begin(const QSqlDatabase &db);
// Commits at depth 1, or at any depth when forced; otherwise only lowers the
// depth. False at depth 0, and when the driver commit failed, which rolls the
// whole transaction back: a transaction left open would take the next
// writes into it.
bool trans_commit(const QSqlDatabase &db, bool force = false);
// Ends every level begun above `outer`: a real commit when outer is 0,
// otherwise back to that depth for the caller's transaction to commit.
bool trans_commit_to(const QSqlDatabase &db, int outer);
// Undoes the whole real transaction whatever the depth.
void trans_rollback(const QSqlDatabase &db);
bool trans_is_active(const QSqlDatabase &db);
int trans_depth(const QSqlDatabase &db);

bool exec_query(QSqlQuery &query, const QString &sql, const sql_params_t &params = {});
// Runs a statement inside the current transaction (beginning one if none is
// active, never committing). A failure is logged and rolls everything back.
bool exec_in_trans(const QSqlDatabase &db, QSqlQuery &query, const QString &sql, const sql_params_t &params = {});
// Advances past rows whose column is NULL; false when the rows run out.
bool skip_null_key(QSqlQuery &query, int column = 0);

// The error of the last failed library statement.
QSqlError last_sql_error();

// An id names an existing row when it is a non-null number other than 0.
bool id_present(const QVariant &id);

// Registers and opens the connection of a library kind where the station
// keeps it (see library_store::open); an existing connection is kept as it is.
bool open_method_library(int kind);
// The library connection of a kind, reopened when it was closed.
QSqlDatabase method_library(int kind);
// Puts a server library back where it belongs, and tells every holder when it moved (library_released, then
// library_reopened): a library served from the last copy tries the server again, at most once per interval,
// and goes back to it when it answers; a library whose server connection no longer answers is opened again,
// on the server when it is there, otherwise from the last copy. A connection inside a transaction is left.
void reconnect_method_library(int kind, int min_interval_ms = 5000);
// Opens a broken server connection again in place, telling no holder: an editor's pending edits live in its
// widgets and are stored through the connection's name, so they reach a server that came back. False when the
// connection was not broken or could not be opened.
bool revive_library_connection(const QString &name);
// Tells every holder to drop its handle, then closes and unregisters the
// connection so its file can be replaced.
void release_method_library(int kind);
