#pragma once
// Read side of the method library: the lookup queries and the record reads.
// A query that fails to prepare or run is returned inactive (no rows) and
// keeps its error.
#include "method_t.h"
#include "methoddb.h"
#include "stage_t.h"

#include <QSqlQuery>
#include <vector>

// id, c_name, n_volt_rate, n_current_rate, n_duration, n_cycle_count of the
// methods linked to a model, by name.
QSqlQuery select_model_methods(const QSqlDatabase &db, const QVariant &model_id);
// The same columns plus n_user_volt, n_user_capacity of one method.
QSqlQuery select_method(const QSqlDatabase &db, const QVariant &method_id);
// Those eight columns of every method, in storage order.
QSqlQuery select_all_methods(const QSqlDatabase &db);
// Every stage column (as t_stage names them) of a method, by n_pos.
QSqlQuery select_stages(const QSqlDatabase &db, const QVariant &method_id);
QSqlQuery select_stage_description(const QSqlDatabase &db, const QVariant &stage_id);
// n_version of a method: it rises with every change of the method, its stages
// or its links. Null when the method is not found.
QVariant read_method_version(const QSqlDatabase &db, const QVariant &method_id);
// Empty when the query fails or finds no row.
QString read_stage_description(const QSqlDatabase &db, const QVariant &stage_id);

// Lookups of the methods tree.
QSqlQuery select_types(const QSqlDatabase &db); // id, c_name by name
QSqlQuery select_type(const QSqlDatabase &db, const QVariant &type_id); // id, c_name
QSqlQuery select_type_models(const QSqlDatabase &db, const QVariant &type_id); // id by name
QSqlQuery select_model(const QSqlDatabase &db, const QVariant &model_id); // id, c_name, n_voltage, n_capacity

// A header for a battery of the given voltage and capacity; a fresh header
// and false when the method is not found. stages_count is left 0.
bool read_method_header(
    const QSqlDatabase &db, const QVariant &method_id, tavo::method_t &out, double voltage, double capacity);
// The stages of a method in position order.
void read_method_stages(const QSqlDatabase &db, const QVariant &method_id, std::vector<tavo::stage_t> &out);

// The current row as column name → value.
QVariantMap current_row(const QSqlQuery &query);
