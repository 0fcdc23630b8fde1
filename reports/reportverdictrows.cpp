/*
 * Writes the verdict part of the report head as table rows, which document() places inside the
 * table it has open; without a verdict the list is empty.
 */
#include "reportdocument.h"

#include <QCoreApplication>

namespace report_doc {

QStringList verdict_rows(const char *context, const head &h)
{
    QStringList lines;
    if (!h.has_verdict)
        return lines;
    using namespace battery_verdict;
    const verdict_t &v = h.verdict;
    const auto tr = [context](const char *text) { return QCoreApplication::translate(context, text); };
    const auto row = [&lines](const QString &label, const QString &value) {
        lines << QStringLiteral("<tr><td>%1</td> <td>%2</td></tr>").arg(label, value);
    };
    row(tr("Ёмкость"), capacity_text(v).toHtmlEscaped());
    // Indexed by the verdict's enum value, so the order and number of colours must follow the
    // enum.
    static const char *const colours[] = { "#7a5a00", "#006400", "#b00000" };
    QString verdict = QStringLiteral("<b><font color=\"%1\">%2</font></b>")
                          .arg(QLatin1String(colours[int(v.verdict)]), verdict_text(v.verdict));
    // A reason takes the place of the threshold note, so the brackets hold one or the other.
    const QString why = reason_text(v);
    verdict += why.isEmpty() ? tr(" (порог %1 % номинала)").arg(short_number(v.threshold))
                             : QStringLiteral(" (%1)").arg(why.toHtmlEscaped());
    row(tr("Заключение"), verdict);
    if (v.cells > 0)
        row(tr("Слабые элементы"), QStringLiteral("%1 <small>(%2)</small>").arg(weak_cells_text(v), weak_cells_rule()));
    return lines;
}

} // namespace report_doc
