#pragma once
// The parts of the one-time copy to the server, shared by its report store and method library halves.
#include "servercopy.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>
#include <QVector>

namespace server_copy {

// Local row id → the server's id of the same row.
using id_map = QHash<qint64, qint64>;

// A method's content as a library holds it: its t_method row and its t_stage rows, by column name.
struct method_content
{
    QVariantMap method;
    QVector<QVariantMap> stages; // in any order: positions decide
};
// The same for every method with the same name, values and stages in the same order; anything else differs.
// Row ids, gids and the numbering of positions play no part.
QByteArray method_fingerprint(const method_content &content);

// One copy run: the running summary, progress, and the way a unit's failure is told apart from a lost server.
class run_state
{
public:
    run_state(summary &s, const progress_fn &fn) : result(s), report_progress(fn) { }

    summary &result;
    int total = 0;

    // One unit more done; false when the copy must stop (asked to, or the server went away).
    bool unit_done(const QString &stage);
    bool stopped() const { return !result.error.isEmpty(); }
    // A failed statement on the server: the copy stops when the connection is gone, else the unit is counted
    // failed and the copy goes on. False when it must stop.
    // query: the failed statement; null when the failure was the transaction's own (its error is the server's).
    bool statement_failed(const QSqlDatabase &server, const QSqlQuery *query, tally &kind, const QString &what);
    void stop(const QString &why);

private:
    const progress_fn &report_progress;
    int done = 0;
};

// The columns both tables have, other than id: the server may run a newer schema than an old local file.
QStringList shared_columns(const QSqlDatabase &local, const QSqlDatabase &server, const QString &table);
// One prepared INSERT of the given columns into a server table, run once per row: values come from the row,
// or from values where it names the column (remapped ids). suffix goes before RETURNING id (ON CONFLICT …).
class row_inserter
{
public:
    row_inserter(const QSqlDatabase &server, const QString &table, const QStringList &columns,
        const QString &suffix = QString(), bool with_id = true);
    bool insert(const QSqlRecord &row, const QVariantMap &values = {});
    // After insert: the new row's id, -1 when the conflict clause left the row out.
    qint64 new_id();
    const QSqlQuery &query() const { return query_; }

private:
    QSqlQuery query_;
    QStringList columns_;
    bool prepared_ = false;
};

// Many rows of one table at once (a report's sensor rows run to thousands): one statement per batch of rows.
class batch_inserter
{
public:
    batch_inserter(const QSqlDatabase &server, const QString &table, const QStringList &columns);
    ~batch_inserter();
    // Every row, with values taking the place of its columns; false at the first failed batch.
    bool insert(const QVector<QSqlRecord> &rows, const QVariantMap &values);
    // The failed statement after insert returned false.
    const QSqlQuery *failed() const { return failed_; }

private:
    QSqlQuery *statement(int rows);

    QSqlDatabase server_;
    QString table_;
    QStringList columns_;
    QHash<int, QSqlQuery *> statements_;
    const QSqlQuery *failed_ = nullptr;
};

// The server's id for a local one; NULL when the local id is NULL or was not copied.
QVariant mapped(const id_map &map, const QVariant &local_id);
// A text a lookup compares with coalesce(column, ''): never NULL, so a NULL or empty local value finds a NULL
// or empty one on the server (a NULL parameter would match nothing and the row would be copied again).
QString match_text(const QVariant &v, bool trim = false);
// A forward-only statement with ":name" placeholders bound from values and run; its error stays in the query.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantMap &values = {});

// Rolls back unless committed; used around every unit.
class unit_transaction
{
public:
    explicit unit_transaction(QSqlDatabase db) : db_(std::move(db)) { open_ = db_.transaction(); }
    ~unit_transaction()
    {
        if (open_)
            db_.rollback();
    }
    unit_transaction(const unit_transaction &) = delete;
    unit_transaction &operator=(const unit_transaction &) = delete;
    bool is_open() const { return open_; }
    bool commit()
    {
        open_ = false;
        return db_.commit();
    }

private:
    QSqlDatabase db_;
    bool open_ = false;
};

// The method library of a kind: types, models, methods with their stages, links. Fills methods with the
// server's id of every local method (the battery method log names methods by library id).
void copy_library(QSqlDatabase local, QSqlDatabase server, int kind, run_state &run, id_map &methods);
int library_units(const QSqlDatabase &local);

// The report store: operators, battery types, batteries, reports, the battery method log.
void copy_reports(QSqlDatabase local, QSqlDatabase server, const id_map *methods_by_kind, run_state &run);
int report_units(const QSqlDatabase &local);

} // namespace server_copy
