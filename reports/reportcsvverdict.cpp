/*
 * Builds the closing verdict row of the report table, padding with empty cells so that the
 * capacity falls under the same heading as in the stage rows.
 */
#include "reportcsv.h"

#include "reportverdicts.h"

#include <limits>

bool write_verdict_row(runlog::CsvWriter &w, const QSqlDatabase &db, qint64 report_id, const QStringList &lead)
{
    using namespace battery_verdict;
    const verdict_t v = report_verdicts::read_verdict(db, report_id).verdict;
    QString text = QStringLiteral("%1: %2").arg(verdict_text(v.verdict), capacity_text(v));
    const QString why = reason_text(v);
    if (!why.isEmpty())
        text += QStringLiteral(" (%1)").arg(why);
    if (v.cells > 0)
        text += QStringLiteral("; %1: %2").arg(QStringLiteral("слабые элементы"), weak_cells_text(v));
    // After the lead: row kind, stage, six stage figures, the capacity, then the three sensor columns.
    const int capacity_column = lead.size() + 8;
    // With the four lead cells capacity_column is 12: two texts make six cells, six blanks follow,
    // and three after the capacity complete sixteen.
    QStringList row = lead;
    row << QStringLiteral("заключение") << text;
    while (row.size() < capacity_column)
        row << QString();
    // NaN marks a capacity that was not measured, which 0 would pass off as a reading.
    row << w.number(v.has_capacity ? v.capacity : std::numeric_limits<double>::quiet_NaN(), 3);
    while (row.size() < capacity_column + 4)
        row << QString();
    return w.write_row(row);
}
