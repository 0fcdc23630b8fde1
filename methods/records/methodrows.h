#pragma once
// Method and stage records to and from library rows given as column name →
// value maps, so the SQL code only moves maps in and out of queries.
#include "method_t.h"
#include "stage_t.h"

#include <QString>
#include <QVariantMap>

namespace tavo {

// Header of a t_method row (id, c_name, n_volt_rate, n_current_rate,
// n_duration, n_cycle_count) for a battery of the given voltage and capacity.
method_t method_from_row(const QVariantMap &row, double battery_voltage, double battery_capacity);

// t_method columns c_name, n_volt_rate, n_current_rate, n_duration and
// n_cycle_count. The name is the full text from the editor, not the 33-byte
// field; the voltage rate is always 1 because a saved method's voltage is
// that of the battery it was edited for.
QVariantMap method_to_row(const method_t &method, const QString &name);

// A t_stage row; returns false and leaves the stage alone when its id is NULL.
// Other NULL columns read as 0.
bool stage_from_row(const QVariantMap &row, stage_t &stage);

// t_stage columns of a stage, without id_method and st_descript. An id of 0
// (not yet stored) becomes NULL so an insert gets the next id.
QVariantMap stage_to_row(const stage_t &stage);

} // namespace tavo
