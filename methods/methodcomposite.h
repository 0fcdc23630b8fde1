#pragma once
// The multi-step saves and deletions of the editors. Each runs as one
// transaction, or joins the caller's when one is open and leaves its commit to
// the caller: on any failure everything is rolled back, the result is false
// and the ids the caller passed in are as they were before the call, so rows
// that were rolled back leave no ids behind.
#include "method_t.h"
#include "methoddb.h"
#include "stage_t.h"

#include <QStringList>
#include <vector>

// What the stages editor saves for one method.
struct method_save_t
{
    bool write_header = true;
    bool write_stages = true;
    QVariant method_id; // null for a new method; receives the new id
    QString name; // full name from the editor, not the 33-byte field
    tavo::method_t method;
    double user_voltage = 0.0;
    double user_capacity = 0.0;
    std::vector<tavo::stage_t> stages; // new stages (id 0) receive their ids
    std::vector<tavo::stage_t> removed;
    QStringList descriptions; // one per stage, in list order
    // The method's version when it was read for editing: a stored method whose version has moved on since is
    // not written (conflict is set). Null skips the check. Receives the version the save leaves.
    QVariant version;
    bool conflict = false;
};
bool save_method(const QSqlDatabase &db, method_save_t &save);

// Deletes the models (with their links) and then the type.
bool delete_type_with_models(const QSqlDatabase &db, const QVariant &type_id, const QVariantList &model_ids);

// User voltage and capacity typed for a method in the all-methods list.
struct user_values_t
{
    QVariant method_id;
    double voltage = 0.0;
    double capacity = 0.0;
};
// All or nothing: true only when every method's values were stored.
bool store_user_volt_capacity(const QSqlDatabase &db, const std::vector<user_values_t> &values);
