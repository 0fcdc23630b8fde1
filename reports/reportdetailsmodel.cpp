/*
 * Turns raw columns of two SQL results into the text a table view shows, and passes other roles on
 * to QSqlQueryModel. The stage rows have just their duration formatted. The report list rounds its
 * two totals and works out verdict and percentage from the row's stored record each time such a
 * cell is shown, so neither is cached and both follow a query that is run again.
 */
#include "reportdetailsmodel.h"

#include "reportdocument.h"
#include "reportqueries.h"
#include "reportverdicts.h"

#include <QSqlRecord>

#include <cmath>

QVariant ReportDetailsModel::data(const QModelIndex &item, int role) const
{
    if (item.column() == 1 && role == Qt::DisplayRole)
        return report_doc::duration_text(QSqlQueryModel::data(item, role).toLongLong());
    return QSqlQueryModel::data(item, role);
}

QString ReportListModel::total_text(double amp_hours)
{
    // Rounding to whole thousandths first turns -0.0000001 into an integer 0, which has no sign. A
    // real -0.004 stays -4 thousandths and would still print as "-0.00", so that text is replaced
    // as well.
    const QString text = QString::number(double(std::llround(amp_hours * 1000.0)) / 1000.0, 'f', 2);
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QVariant ReportListModel::data(const QModelIndex &item, int role) const
{
    const int column = item.column();
    const bool figure = column == energy_column || column == capacity_column
        || column == report_sql::list_percent_column;
    if (role == Qt::TextAlignmentRole && figure)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QSqlQueryModel::data(item, role);
    if (column == energy_column || column == capacity_column) {
        const QVariant total = QSqlQueryModel::data(item, Qt::EditRole);
        // No measured capacity is stored as NULL; the net charge is always there.
        if (total.isNull() && column == capacity_column)
            return QString();
        return total_text(total.toDouble());
    }
    if (column == report_sql::list_verdict_column || column == report_sql::list_percent_column) {
        // Reports stored before verdicts were kept are judged from their stored capacity, as the history does.
        const battery_verdict::verdict_t v
            = report_verdicts::from_record(record(item.row()), report_sql::list_verdict_inputs).verdict;
        if (column == report_sql::list_verdict_column)
            return battery_verdict::verdict_text(v.verdict);
        // The cell stays empty without a measured capacity or a nominal to compare it with.
        if (v.has_capacity && v.nominal > 0)
            return QStringLiteral("%1 %").arg(battery_verdict::shown_percent(v.percent));
        return QString();
    }
    return QSqlQueryModel::data(item, role);
}
