/*
 * Runs several library writes as one unit: the public functions note the transaction depth at
 * entry, write for as long as the steps succeed, then let finish commit down to that depth or roll
 * back. A rollback undoes the whole real transaction, including what a caller wrote before the
 * call. save_method also checks a stored method's version before writing and puts the caller's ids
 * back on failure.
 */
#include "methodcomposite.h"

#include "methodqueries.h"
#include "methodwrites.h"

#include <QSqlQuery>

namespace {

// Inside a caller's transaction (outer > 0) the caller commits.
bool finish(const QSqlDatabase &db, int outer, bool ok)
{
    if (ok && trans_commit_to(db, outer))
        return true;
    trans_rollback(db);
    return false;
}

// Raises the version only when it is still the one the editor read. On the server the row stays locked to the
// end of the transaction, so a second station applying at once waits and then finds the version moved on.
bool claim_version(const QSqlDatabase &db, const QVariant &method_id, const QVariant &version, bool &conflict)
{
    QSqlQuery query(db);
    if (!exec_in_trans(db, query,
            QStringLiteral("UPDATE t_method SET n_version = n_version + 1 WHERE id = :id AND n_version = :version"),
            { { QStringLiteral(":id"), method_id }, { QStringLiteral(":version"), version } }))
        return false;
    // With version 4 read and 4 stored, one row changes and becomes 5; a second save still holding
    // 4 matches no row. A method deleted meanwhile matches none either, so it counts as a conflict
    // too.
    conflict = query.numRowsAffected() != 1;
    return !conflict;
}

} // namespace

bool save_method(const QSqlDatabase &db, method_save_t &save)
{
    const QVariant old_method_id = save.method_id;
    const QVariant old_version = save.version;
    const std::vector<tavo::stage_t> old_stages = save.stages;
    save.conflict = false;

    const int outer = trans_depth(db);
    if (trans_begin(db) == 0)
        return false;
    bool ok = true;
    // A failure here must skip the later writes: a failed statement has already rolled back, and
    // another one would begin a new transaction.
    if (id_present(save.method_id) && !save.version.isNull() && (save.write_header || save.write_stages))
        ok = claim_version(db, save.method_id, save.version, save.conflict);
    if (ok && save.write_header) {
        const bool header = write_method_header(db, save.method_id, save.name, save.method);
        const bool user
            = header && write_user_volt_capacity(db, save.method_id, save.user_voltage, save.user_capacity, false);
        ok = header && user;
    }
    if (ok && save.write_stages) {
        ok = trans_begin(db) != 0 && write_stages(db, save.method_id, save.stages, save.removed);
        for (size_t i = 0; ok && i < save.stages.size(); ++i) {
            // With three stages and two descriptions, the third stage is stored with an empty
            // text.
            const QString text = int(i) < save.descriptions.size() ? save.descriptions.at(int(i)) : QString();
            ok = write_stage_description(db, int(save.stages[i].id), text);
        }
    }
    // Read before the commit, so it is the version this transaction leaves and not one raised
    // later by another station.
    if (ok)
        save.version = read_method_version(db, save.method_id);
    if (finish(db, outer, ok))
        return true;
    save.method_id = old_method_id;
    save.version = old_version;
    save.stages = old_stages;
    return false;
}

bool delete_type_with_models(const QSqlDatabase &db, const QVariant &type_id, const QVariantList &model_ids)
{
    const int outer = trans_depth(db);
    if (trans_begin(db) == 0)
        return false;
    bool ok = true;
    for (const QVariant &model : model_ids) {
        ok = delete_model(db, model, false);
        if (!ok)
            break;
    }
    return finish(db, outer, ok && delete_type(db, type_id, true));
}

bool store_user_volt_capacity(const QSqlDatabase &db, const std::vector<user_values_t> &values)
{
    // Without this an empty list would fail: nothing would have begun a transaction, and
    // trans_commit returns false at depth 0.
    if (values.empty())
        return true;
    const int outer = trans_depth(db);
    bool ok = true;
    for (const user_values_t &v : values) {
        ok = write_user_volt_capacity(db, v.method_id, v.voltage, v.capacity, false);
        if (!ok)
            break;
    }
    return finish(db, outer, ok);
}
