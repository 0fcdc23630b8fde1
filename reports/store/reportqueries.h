#pragma once
// The statements that read stored reports back, shared by the browser, the report dialog and the benchmarks.
#include <QString>

namespace report_sql {

// id, id_battery, id_user, dtm (as text), short_fio, total_duration, total_energy, total_capacity of one
// battery's reports (":id_battery"), oldest first; with_period adds ":dtm_beg" <= dtm <= ":dtm_end".
// Then the stored verdict and percent (list_verdict_column, NULL for reports made before verdicts were kept)
// and, from list_verdict_inputs on, the columns report_verdicts::from_record reads.
QString report_list(bool with_period);
constexpr int list_verdict_column = 8;
constexpr int list_percent_column = 9;
constexpr int list_verdict_inputs = 10;
// stage_number, stage_duration, u_beg, i_beg, u_end, i_end, capacity of ":id_report".
QString report_details();
// One report's header (":id") with its battery type, serial number and operator.
QString report_header();
// stage_number, stage_duration, i_beg, i_end, u_beg, u_end, capacity of ":id".
QString report_stages();
// stage_number, sensor_number, t, u of ":id", in stage and sensor order.
QString report_sensors();

} // namespace report_sql
