/*
 * Runs the library's lookups and turns rows into records. Each lookup gets a QSqlQuery of its own,
 * executed at once and returned before its first row, so callers must call next() before reading.
 * The header and stage reads are built on these lookups: current_row maps a row by column name,
 * and the tavo functions make the record from that map.
 */
#include "methodqueries.h"

#include "methodrows.h"

#include <QSqlRecord>

namespace {

const QString method_columns = QStringLiteral("id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count");

// The result of exec_query is not passed on, and last_sql_error() does not learn of a failure. A
// failed lookup looks like one without rows until lastError() of the returned query is checked.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const sql_params_t &params = {})
{
    QSqlQuery query(db);
    exec_query(query, sql, params);
    return query;
}

} // namespace

QSqlQuery select_model_methods(const QSqlDatabase &db, const QVariant &model_id)
{
    // The LEFT JOIN keeps links whose method no longer exists; their rows have a null id, which
    // skip_null_key can pass over.
    return run(db,
        QStringLiteral("SELECT m.id, m.c_name, m.n_volt_rate, m.n_current_rate, m.n_duration, m.n_cycle_count "
                       "FROM tl_model_method l LEFT JOIN t_method m ON m.id = l.id_method "
                       "WHERE l.id_model = :model ORDER BY m.c_name"),
        { { QStringLiteral(":model"), model_id } });
}

QSqlQuery select_method(const QSqlDatabase &db, const QVariant &method_id)
{
    // A null id matches nothing, because a comparison with NULL is not true in SQL, so a method
    // not yet stored gives no row.
    return run(db,
        QStringLiteral("SELECT %1, n_user_volt, n_user_capacity FROM t_method WHERE id = :id").arg(method_columns),
        { { QStringLiteral(":id"), method_id } });
}

QSqlQuery select_all_methods(const QSqlDatabase &db)
{
    return run(db, QStringLiteral("SELECT %1, n_user_volt, n_user_capacity FROM t_method").arg(method_columns));
}

QSqlQuery select_stages(const QSqlDatabase &db, const QVariant &method_id)
{
    // The order by n_pos matters: read_method_stages appends rows as they come, so it sets the
    // order of the stages in the list.
    return run(db,
        QStringLiteral("SELECT id, id_type, n_pos, n_ch_volt_rate, n_ch_cur_rate, n_dis_volt_rate, n_dis_cur_rate, "
                       "n_ch_duration, n_dis_duration, n_finish_flags, n_finish_voltage_rate, n_finish_current_rate, "
                       "n_finish_capacity_rate, n_finish_delta_volt_rate, n_finish_temper, n_finish_duration, "
                       "n_finish_cell_volt, n_stage_flags, st_descript "
                       "FROM t_stage WHERE id_method = :method ORDER BY n_pos"),
        { { QStringLiteral(":method"), method_id } });
}

QVariant read_method_version(const QSqlDatabase &db, const QVariant &method_id)
{
    QSqlQuery query = run(db, QStringLiteral("SELECT n_version FROM t_method WHERE id = :id"),
        { { QStringLiteral(":id"), method_id } });
    // Null stands for a failed query as well as a missing method, and save_method skips its
    // version check on a null version.
    return query.next() ? query.value(0) : QVariant();
}

QSqlQuery select_stage_description(const QSqlDatabase &db, const QVariant &stage_id)
{
    return run(db, QStringLiteral("SELECT st_descript FROM t_stage WHERE id = :stage_id"),
        { { QStringLiteral(":stage_id"), stage_id } });
}

QString read_stage_description(const QSqlDatabase &db, const QVariant &stage_id)
{
    QSqlQuery query = select_stage_description(db, stage_id);
    return query.next() ? query.value(0).toString() : QString();
}

QSqlQuery select_types(const QSqlDatabase &db)
{
    return run(db, QStringLiteral("SELECT id, c_name FROM t_akb_type ORDER BY c_name"));
}

QSqlQuery select_type(const QSqlDatabase &db, const QVariant &type_id)
{
    return run(
        db, QStringLiteral("SELECT id, c_name FROM t_akb_type WHERE id = :id"), { { QStringLiteral(":id"), type_id } });
}

QSqlQuery select_type_models(const QSqlDatabase &db, const QVariant &type_id)
{
    // Only ids come back; name, voltage and capacity of a model need a select_model call, which
    // can run while this list is still being walked.
    return run(db, QStringLiteral("SELECT id FROM t_model WHERE id_type = :akb_type ORDER BY c_name"),
        { { QStringLiteral(":akb_type"), type_id } });
}

QSqlQuery select_model(const QSqlDatabase &db, const QVariant &model_id)
{
    return run(db, QStringLiteral("SELECT id, c_name, n_voltage, n_capacity FROM t_model WHERE id = :id"),
        { { QStringLiteral(":id"), model_id } });
}

// The query must stand on a row. Columns are keyed by the names in the SELECT, so renaming one
// there changes the key that the record builders look up.
QVariantMap current_row(const QSqlQuery &query)
{
    QVariantMap row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), query.value(i));
    return row;
}

bool read_method_header(
    const QSqlDatabase &db, const QVariant &method_id, tavo::method_t &out, double voltage, double capacity)
{
    // Reset first, so that a method not found leaves no values of an earlier read in out.
    out = tavo::method_t();
    QSqlQuery query = select_method(db, method_id);
    if (!skip_null_key(query))
        return false;
    out = tavo::method_from_row(current_row(query), voltage, capacity);
    return true;
}

void read_method_stages(const QSqlDatabase &db, const QVariant &method_id, std::vector<tavo::stage_t> &out)
{
    out.clear();
    QSqlQuery query = select_stages(db, method_id);
    while (query.next()) {
        tavo::stage_t stage;
        // A row that stage_from_row refuses is left out, so five stored rows with one refused give
        // four stages. A failed query leaves the list empty, just like a method without stages.
        if (tavo::stage_from_row(current_row(query), stage))
            out.push_back(stage);
    }
}
