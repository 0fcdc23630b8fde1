#pragma once
// The method library's battery models offered as report types, so a shop types a model's name, nominal voltage
// and capacity once; and the model a channel's method was made for.
#include "method_t.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace library_types {

struct model
{
    QString name;
    double voltage = 0; // V
    double capacity = 0; // A·h
};

// The models of one library, by name.
QVector<model> models_of(const QSqlDatabase &library);
// The models of both libraries, each name once.
QVector<model> library_models();

// The model a channel's method was made for: a method chosen under a model is named "model:method". A known
// model of that name gives its values; otherwise the method header's battery values do. Empty name: none.
model model_of_method(const tavo::method_t &method, const QVector<model> &known);

// The report type of that name: added from the model when missing, restored when marked deleted. -1 on failure.
qint64 ensure_type(const QSqlDatabase &store, const model &m);
// Adds the models no report type is named after; the number added.
int add_missing_types(const QSqlDatabase &store, const QVector<model> &models);

} // namespace library_types
