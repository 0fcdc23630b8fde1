/*
 * Builds the SQL text for reading stored reports and runs nothing itself: the caller prepares the
 * statement, binds its named placeholders and reads columns by position. The order of each select
 * list is therefore part of the contract. The report list borrows its verdict columns and joins
 * from report_verdicts, so both must change together.
 */
#include "reportqueries.h"

#include "reportverdicts.h"

namespace report_sql {

QString report_list(bool with_period)
{
    // The ten columns before %1 put verdict at 8, percent at 9 and the borrowed columns from 10
    // on, as the header's constants say. %2 brings the FROM clause and ends in a space, so the
    // users join can follow directly.
    QString sql = QStringLiteral(
        "SELECT r.id, r.id_battery, r.id_user, CAST(r.dtm AS TEXT) AS dtm, u.short_fio, r.total_duration, "
        "r.total_energy, r.total_capacity, v.verdict AS verdict, v.percent AS percent, %1%2"
        "LEFT JOIN tusers u ON u.id = r.id_user WHERE r.id_battery = :id_battery")
                      .arg(report_verdicts::list_columns(), report_verdicts::list_joins());
    if (with_period)
        sql += QStringLiteral(" AND r.dtm BETWEEN :dtm_beg AND :dtm_end");
    return sql + QStringLiteral(" ORDER BY r.dtm ASC");
}

QString report_details()
{
    return QStringLiteral("SELECT stage_number, stage_duration, u_beg, i_beg, u_end, i_end, capacity "
                          "FROM treport_details WHERE id_report = :id_report ORDER BY stage_number");
}

QString report_header()
{
    return QStringLiteral(
        "SELECT r.id, bt.id AS id_akb_type, bt.name AS akb_type, bl.id AS id_akb_number, "
        "bl.serial_number AS akb_number, r.id_user, u.short_fio, CAST(r.dtm AS TEXT) AS dtm, r.total_duration, "
        "r.total_energy, r.total_capacity FROM treport r LEFT JOIN tusers u ON u.id = r.id_user "
        "LEFT JOIN tbattery_list bl ON bl.id = r.id_battery LEFT JOIN tbattery_types bt ON bt.id = bl.id_type "
        "WHERE r.id = :id");
}

QString report_stages()
{
    return QStringLiteral("SELECT stage_number, stage_duration, i_beg, i_end, u_beg, u_end, capacity "
                          "FROM treport_details WHERE id_report = :id ORDER BY stage_number");
}

QString report_sensors()
{
    return QStringLiteral("SELECT stage_number, sensor_number, t, u FROM treport_details_sensors "
                          "WHERE id_report = :id ORDER BY stage_number, sensor_number");
}

} // namespace report_sql
