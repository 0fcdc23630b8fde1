/*
 * Writes battery types, models, methods and stages as INSERT, UPDATE and DELETE statements with
 * bound values. Some functions open a transaction level themselves, through begin_exec or
 * trans_begin; write_method_header, the stage functions and write_stage_description open none and
 * leave begin and commit to the caller. To save a whole method, a caller begins, writes the header
 * to get its id, passes that id to write_stages and then commits. Ids of new rows travel back
 * through the id arguments or stage.id.
 */
#include "methodwrites.h"

#include "methodrows.h"
#include "storeengine.h"

#include <QSqlQuery>

namespace {

// Runs one statement in a level of its own; commits the level when asked.
bool begin_exec(const QSqlDatabase &db, const QString &sql, const sql_params_t &params, bool commit,
    QVariant *inserted_id = nullptr)
{
    // 0 is taken as a failed begin, and the statement is not run.
    if (trans_begin(db) == 0)
        return false;
    QSqlQuery query(db);
    if (!exec_in_trans(db, query, sql, params))
        return false;
    // The id is handed over before the commit, so a caller that asks for both would get it even if
    // the commit then failed. write_model passes commit as false for its insert and commits
    // afterwards.
    if (inserted_id)
        *inserted_id = store_engine::inserted_id(query);
    // Without commit the level stays open on success, and the caller has to close it.
    return commit ? trans_commit(db) : true;
}

// Named parameter for a column, with a leading n_ dropped: n_pos gives :pos, while id_type gives
// :id_type. Two columns that differ only in that prefix would share one parameter, and a column
// n_id would collide with the :id that write_stage binds for its WHERE.
QString placeholder(const QString &column)
{
    return QLatin1Char(':') + (column.startsWith(QLatin1String("n_")) ? column.mid(2) : column);
}

} // namespace

bool write_type(const QSqlDatabase &db, QVariant &id, const QString &name)
{
    if (trans_begin(db) == 0)
        return false;
    QSqlQuery query(db);
    sql_params_t params { { QStringLiteral(":name"), name } };
    const bool update = id_present(id);
    if (update)
        params.insert(QStringLiteral(":id"), id);
    // The + binds tighter than ?:, so the text from returning_id is added to the INSERT alone.
    const QString sql = update ? QStringLiteral("UPDATE t_akb_type SET c_name = :name WHERE id = :id")
                               : QStringLiteral("INSERT INTO t_akb_type (c_name) VALUES (:name)")
            + store_engine::returning_id(db);
    if (!exec_in_trans(db, query, sql, params))
        return false;
    // A row whose commit failed was rolled back and leaves no id behind.
    const QVariant stored = update ? id : store_engine::inserted_id(query);
    if (!trans_commit(db))
        return false;
    id = stored;
    return true;
}

// An update hands the commit flag to begin_exec. An insert commits here instead, so that id is set
// only once the commit has worked; with commit false, id is set at once and the level stays open
// for the caller.
bool write_model(const QSqlDatabase &db, const QVariant &type_id, QVariant &id, const QString &name, double voltage,
    double capacity, bool commit)
{
    sql_params_t params {
        { QStringLiteral(":name"), name },
        { QStringLiteral(":id_type"), type_id },
        { QStringLiteral(":voltage"), voltage },
        { QStringLiteral(":capacity"), capacity },
    };
    if (id_present(id)) {
        params.insert(QStringLiteral(":id"), id);
        return begin_exec(db,
            QStringLiteral("UPDATE t_model SET c_name = :name, id_type = :id_type, n_voltage = :voltage, "
                           "n_capacity = :capacity WHERE id = :id"),
            params, commit);
    }
    QVariant new_id;
    if (!begin_exec(db,
            QStringLiteral("INSERT INTO t_model (c_name, id_type, n_voltage, n_capacity) "
                           "VALUES (:name, :id_type, :voltage, :capacity)")
                + store_engine::returning_id(db),
            params, false, &new_id))
        return false;
    if (commit && !trans_commit(db))
        return false;
    id = new_id;
    return true;
}

// Neither begins nor commits: the transaction level is the caller's. A new id is stored before
// that commit, so it can serve as method_id for write_stages in the same transaction.
bool write_method_header(const QSqlDatabase &db, QVariant &id, const QString &name, const tavo::method_t &method)
{
    // The table takes rates and a duration in seconds, not the header's volts, amperes and time
    // bytes, so the values come from the converted row.
    const QVariantMap row = tavo::method_to_row(method, name);
    sql_params_t params {
        { QStringLiteral(":name"), name },
        { QStringLiteral(":volt_rate"), row.value(QStringLiteral("n_volt_rate")) },
        { QStringLiteral(":current_rate"), row.value(QStringLiteral("n_current_rate")) },
        { QStringLiteral(":duration"), row.value(QStringLiteral("n_duration")) },
        { QStringLiteral(":cycle_count"), row.value(QStringLiteral("n_cycle_count")) },
    };
    const bool update = id_present(id);
    if (update)
        params.insert(QStringLiteral(":id"), id);
    QSqlQuery query(db);
    const QString sql = update
        ? QStringLiteral("UPDATE t_method SET c_name = :name, n_volt_rate = :volt_rate, n_current_rate = "
                         ":current_rate, n_duration = :duration, n_cycle_count = :cycle_count WHERE id = :id")
        : QStringLiteral("INSERT INTO t_method (c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count) "
                         "VALUES (:name, :volt_rate, :current_rate, :duration, :cycle_count)")
            + store_engine::returning_id(db);
    if (!exec_in_trans(db, query, sql, params))
        return false;
    if (!update)
        id = store_engine::inserted_id(query);
    return true;
}

bool write_user_volt_capacity(
    const QSqlDatabase &db, const QVariant &method_id, double volt, double capacity, bool commit)
{
    // Checked before begin_exec, so this refusal opens no level and leaves a caller's transaction
    // as it was, unlike a failed statement.
    if (!id_present(method_id))
        return false;
    return begin_exec(db,
        QStringLiteral("UPDATE t_method SET n_user_volt = :volt, n_user_capacity = :capacity WHERE id = :id"),
        { { QStringLiteral(":volt"), volt }, { QStringLiteral(":capacity"), capacity },
            { QStringLiteral(":id"), method_id } },
        commit);
}

// The SQL is built from the keys of stage_to_row, so a column added to that map is written by both
// INSERT and UPDATE without a change here, and must exist in t_stage.
bool write_stage(const QSqlDatabase &db, const QVariant &method_id, tavo::stage_t &stage)
{
    QVariantMap row = tavo::stage_to_row(stage);
    // id is not a column to assign: it selects the row of an UPDATE, and an INSERT leaves it out
    // so that the database numbers the row.
    row.remove(QStringLiteral("id"));
    QStringList columns;
    QStringList holders;
    QStringList assignments;
    sql_params_t params;
    // One pass fills all the lists, so columns and holders stay in step. For n_pos it adds the
    // column n_pos, the holder :pos and the assignment n_pos = :pos.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString holder = placeholder(it.key());
        columns << it.key();
        holders << holder;
        assignments << QStringLiteral("%1 = %2").arg(it.key(), holder);
        params.insert(holder, it.value());
    }

    QSqlQuery query(db);
    if (stage.id != 0) {
        params.insert(QStringLiteral(":id"), int(stage.id));
        // id_method is not among the assignments, so an update leaves the stage with its present
        // method and method_id goes unused.
        return exec_in_trans(db, query,
            QStringLiteral("UPDATE t_stage SET %1 WHERE id = :id").arg(assignments.join(QStringLiteral(", "))), params);
    }
    params.insert(QStringLiteral(":id_method"), method_id);
    const QString sql = QStringLiteral("INSERT INTO t_stage (id_method, %1) VALUES (:id_method, %2)")
                            .arg(columns.join(QStringLiteral(", ")), holders.join(QStringLiteral(", ")))
        + store_engine::returning_id(db);
    if (!exec_in_trans(db, query, sql, params))
        return false;
    stage.id = static_cast<quint16>(store_engine::inserted_id(query).toLongLong());
    return true;
}

// The vector is not const because write_stage puts the id of each inserted stage into it, ahead of
// the caller's commit. pos is stored as it stands in each stage; the order of the vector does not
// set it.
bool write_stages(const QSqlDatabase &db, const QVariant &method_id, std::vector<tavo::stage_t> &stages,
    const std::vector<tavo::stage_t> &removed)
{
    if (!removed.empty() && !delete_stages(db, removed))
        return false;
    for (tavo::stage_t &stage : stages) {
        if (!write_stage(db, method_id, stage))
            return false;
    }
    return true;
}

// stage_to_row has no st_descript, so write_stage leaves this text alone. A new stage has to be
// written first, as its id is needed here.
bool write_stage_description(const QSqlDatabase &db, const QVariant &stage_id, const QString &text)
{
    QSqlQuery query(db);
    return exec_in_trans(db, query, QStringLiteral("UPDATE t_stage SET st_descript = :descr WHERE id = :stage_id"),
        { { QStringLiteral(":descr"), text }, { QStringLiteral(":stage_id"), stage_id } });
}

// Commits its own level every time; a caller that has another level open still has to commit that
// one.
bool link_method(const QSqlDatabase &db, const QVariant &method_id, const QVariant &model_id)
{
    return begin_exec(db,
        QStringLiteral("INSERT INTO tl_model_method (id_model, id_method) VALUES (:id_model, :id_method)"),
        { { QStringLiteral(":id_model"), model_id }, { QStringLiteral(":id_method"), method_id } }, true);
}

bool delete_method_links(const QSqlDatabase &db, const QVariant &method_id, const QVariant &model_id)
{
    bool ok = false;
    // An unset id, 0 and text that is no number all end in the DELETE without a model.
    const uint model = model_id.toUInt(&ok);
    sql_params_t params { { QStringLiteral(":id_method"), method_id } };
    if (ok && model != 0) {
        params.insert(QStringLiteral(":id_model"), model);
        return begin_exec(db,
            QStringLiteral("DELETE FROM tl_model_method WHERE id_method = :id_method AND id_model = :id_model"), params,
            true);
    }
    return begin_exec(db, QStringLiteral("DELETE FROM tl_model_method WHERE id_method = :id_method"), params, true);
}

// Both statements use the same :id parameter, and || skips the model if removing its links fails.
// With commit false a single level stays open for the pair.
bool delete_model(const QSqlDatabase &db, const QVariant &id, bool commit)
{
    if (trans_begin(db) == 0)
        return false;
    QSqlQuery query(db);
    const sql_params_t params { { QStringLiteral(":id"), id } };
    if (!exec_in_trans(db, query, QStringLiteral("DELETE FROM tl_model_method WHERE id_model = :id"), params)
        || !exec_in_trans(db, query, QStringLiteral("DELETE FROM t_model WHERE id = :id"), params))
        return false;
    return commit ? trans_commit(db) : true;
}

bool delete_type(const QSqlDatabase &db, const QVariant &id, bool commit)
{
    return begin_exec(
        db, QStringLiteral("DELETE FROM t_akb_type WHERE id = :id"), { { QStringLiteral(":id"), id } }, commit);
}

// One level holds both DELETEs, so the stages are not lost when deleting the method fails.
bool delete_method(const QSqlDatabase &db, const QVariant &id)
{
    if (trans_begin(db) == 0)
        return false;
    QSqlQuery query(db);
    if (!exec_in_trans(db, query, QStringLiteral("DELETE FROM t_stage WHERE id_method = :id_method"),
            { { QStringLiteral(":id_method"), id } })
        || !exec_in_trans(
            db, query, QStringLiteral("DELETE FROM t_method WHERE id = :id"), { { QStringLiteral(":id"), id } }))
        return false;
    return trans_commit(db);
}

bool delete_stage(const QSqlDatabase &db, const QVariant &id)
{
    QSqlQuery query(db);
    return exec_in_trans(
        db, query, QStringLiteral("DELETE FROM t_stage WHERE id = :id"), { { QStringLiteral(":id"), id } });
}

bool delete_stages(const QSqlDatabase &db, const std::vector<tavo::stage_t> &stages)
{
    for (const tavo::stage_t &stage : stages) {
        if (!delete_stage(db, int(stage.id)))
            return false;
    }
    return true;
}
