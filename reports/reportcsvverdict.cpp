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
    QStringList row = lead;
    row << QStringLiteral("заключение") << text;
    while (row.size() < 11)
        row << QString();
    row << w.number(v.has_capacity ? v.capacity : std::numeric_limits<double>::quiet_NaN(), 3);
    while (row.size() < 15)
        row << QString();
    return w.write_row(row);
}
