#pragma once
// Write side of the method library. Functions that begin a transaction raise
// the nesting depth and lower it again only when told to commit, so callers
// can join several of them into one real transaction. A failed statement has
// already rolled everything back.
#include "method_t.h"
#include "methoddb.h"
#include "stage_t.h"

#include <vector>

// Updates the row when id names one, otherwise inserts and puts the new id
// into id.
bool write_type(const QSqlDatabase &db, QVariant &id, const QString &name); // commits unless nested
bool write_model(const QSqlDatabase &db, const QVariant &type_id, QVariant &id, const QString &name, double voltage,
    double capacity, bool commit = true);
// name is the full text; the 33-byte field of the header is not used.
bool write_method_header(const QSqlDatabase &db, QVariant &id, const QString &name, const tavo::method_t &method);
// False at once for an id that names no row.
bool write_user_volt_capacity(
    const QSqlDatabase &db, const QVariant &method_id, double volt, double capacity, bool commit = true);
// Inserts a stage with id 0 (and stores its new id), updates any other.
bool write_stage(const QSqlDatabase &db, const QVariant &method_id, tavo::stage_t &stage);
// Deletes the removed stages, then writes the others in order; stops at the
// first failure.
bool write_stages(const QSqlDatabase &db, const QVariant &method_id, std::vector<tavo::stage_t> &stages,
    const std::vector<tavo::stage_t> &removed = {});
bool write_stage_description(const QSqlDatabase &db, const QVariant &stage_id, const QString &text);

bool link_method(const QSqlDatabase &db, const QVariant &method_id, const QVariant &model_id);
// Without a model (0 or nothing) the method is unlinked from every model.
bool delete_method_links(const QSqlDatabase &db, const QVariant &method_id, const QVariant &model_id = {});
// The model's links go first, then the model.
bool delete_model(const QSqlDatabase &db, const QVariant &id, bool commit = true);
// The type only: its models keep a dangling type id.
bool delete_type(const QSqlDatabase &db, const QVariant &id, bool commit = true);
// The method's stages, then the method, in one transaction.
bool delete_method(const QSqlDatabase &db, const QVariant &id);
bool delete_stage(const QSqlDatabase &db, const QVariant &id);
bool delete_stages(const QSqlDatabase &db, const std::vector<tavo::stage_t> &stages);
