/*
 * Builds the service report as one HTML string and converts stage and sensor data to the forms it
 * needs. Stages come from result records through stage_rows() or from stored values through
 * stored_stage(); both give a stage_row, so the rest need not know the source. add_totals() has to
 * fill the head before document() writes it, since document() prints the head's totals without
 * working them out from the stages. Sensor readings travel as two signed thousandths in one 32-bit
 * word, which regroup() packs and sensor_tables() unpacks.
 */
#include "reportdocument.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace report_doc {

namespace {
QString tr(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString fixed2(double v)
{
    return QString::number(v, 'f', 2);
}

// Thousandths in the shortest form that keeps the value: 25500 gives "25.5" and 12000 gives "12".
QString sensor_text(std::int16_t v)
{
    return QString::number(v / 1000.0, 'g', QLocale::FloatingPointShortest);
}

QStringList stage_table(const char *context, const QVector<stage_row> &stages)
{
    QStringList lines;
    lines << QStringLiteral("<table width=600 border=1><caption><h3>%1</h3></caption>")
                 .arg(tr(context, "Результаты этапов"));
    lines << QStringLiteral("<tr align=center><td>%1</td> <td>%2</td> <td>%3</td> <td>%4</td> <td>%5</td> "
                            "<td>%6</td> <td>%7</td></tr>")
                 .arg(tr(context, "Этап"), tr(context, "I нач"), tr(context, "I кон"), tr(context, "U нач"),
                     tr(context, "U кон"), tr(context, "Ёмкость"), tr(context, "Время"));
    for (const stage_row &s : stages) {
        const QString time = QStringLiteral("%1:%2:%3").arg(two(s.hours), two(s.minutes), two(s.seconds));
        lines << QStringLiteral("<tr align=center><td>%1</td> <td style=\"text-align: right;\">%2 A</td> "
                                "<td style=\"text-align: right;\">%3 А</td> <td style=\"text-align: right;\">%4 "
                                "В</td> <td style=\"text-align: right;\">%5 В</td> <td style=\"text-align: "
                                "right;\">%6 А*Ч</td><td>%7</td></tr>")
                     .arg(QString::number(s.number), fixed2(s.i_beg), fixed2(s.i_end), fixed2(s.u_beg),
                         fixed2(s.u_end), fixed2(s.capacity), time);
    }
    lines << QStringLiteral("</table>\n");
    return lines;
}

// Writes the temperature tables first, then the voltage tables, ten sensors to a table: 23
// readings give columns 1-10, 11-20 and 21-23. The first series sets the number of columns.
QStringList sensor_tables(const char *context, const tavo::result_series_list_t &series)
{
    QStringList lines;
    if (series.empty() || series.front().values.empty())
        return lines;
    const int n = int(series.front().values.size());
    for (const bool temperature : { true, false }) {
        for (int first = 0; first < n; first += 10) {
            const int last = std::min(first + 10, n);
            const QString caption = temperature ? tr(context, "Показания датчиков температуры %1 - %2")
                                                : tr(context, "Показания датчиков напряжения %1 - %2");
            lines << QStringLiteral("<table width=600 border=1><caption><h3>%1</h3></caption>")
                         .arg(caption.arg(first + 1).arg(last));
            QString heading = QStringLiteral("<tr align=center><td>%1</td>").arg(tr(context, "Этап"));
            for (int i = first; i < last; ++i)
                heading += (temperature ? QStringLiteral("<td>T%1 ℃</td>") : QStringLiteral("<td>U%1 В</td>"))
                               .arg(i + 1);
            lines << heading + QStringLiteral("</tr>");
            for (const tavo::result_series_t &s : series) {
                QString row = QStringLiteral("<tr align=center><td>%1</td>").arg(s.index);
                // A series shorter than the first gets a shorter row; without the second test the
                // index would run past its values.
                for (int i = first; i < last && i < int(s.values.size()); ++i) {
                    // Temperature sits in the low 16 bits and voltage in the high 16: 0x2EE061A8
                    // holds 25000 and 12000, shown as 25 and 12. The signed casts bring back
                    // negative readings, so a half of 0xFFFF is -1 and shows as -0.001.
                    const std::uint32_t v = s.values[std::size_t(i)];
                    row += QStringLiteral("<td style=\"text-align: right;\">%1</td>")
                               .arg(sensor_text(temperature ? std::int16_t(v & 0xFFFF) : std::int16_t(v >> 16)));
                }
                lines << row + QStringLiteral("</tr>");
            }
            lines << QStringLiteral("</table>\n");
        }
    }
    return lines;
}
} // namespace

QVector<stage_row> stage_rows(const tavo::result_records_t &results)
{
    QVector<stage_row> out;
    out.reserve(int(results.size()));
    for (const tavo::result_record_t &r : results) {
        stage_row s;
        s.number = r.stage_number();
        s.flags = r.flags();
        // The record counts in thousandths, so 12600 becomes 12.6; the time comes already split.
        s.i_beg = r.current_begin() / 1000.0;
        s.i_end = r.current_end() / 1000.0;
        s.u_beg = r.voltage_begin() / 1000.0;
        s.u_end = r.voltage_end() / 1000.0;
        s.capacity = r.capacity() / 1000.0;
        s.hours = r.hours();
        s.minutes = r.minutes();
        s.seconds = r.seconds();
        out << s;
    }
    return out;
}

stage_row stored_stage(int number, qint64 duration, double i_beg, double i_end, double u_beg, double u_end,
    double capacity)
{
    // flags stays 0, so add_totals() finds no measured capacity in these rows unless the caller
    // sets the flag.
    stage_row s;
    s.number = number;
    s.i_beg = i_beg;
    s.i_end = i_end;
    s.u_beg = u_beg;
    s.u_end = u_end;
    s.capacity = capacity;
    // 90061 seconds become 25 h, 1 min and 1 s.
    s.hours = int(duration / 3600);
    s.minutes = int(duration % 3600 / 60);
    s.seconds = int(duration % 60);
    return s;
}

QString duration_text(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString long_duration_text(qint64 seconds)
{
    // 3725 seconds read "001:02:05"; the width is a minimum, so 1000 hours or more are shown in
    // full.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 3, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString title(const char *context, const QDate &date)
{
    return tr(context, "Отчет об обслуживании АКБ от %1").arg(date.toString(QStringLiteral("dd-MM-yyyy")));
}

// Adds to the head's seconds but overwrites its energy and capacity, so the head must come in with
// seconds at 0. A stage of -10.5 with flag bit 0 set and one of +11.2 without it give an energy of
// 0.7 and a capacity of 10.5.
void add_totals(head &h, const QVector<stage_row> &stages)
{
    double largest = 0;
    // Whole mA·h: a sum of thousandths in floating point leaves a residue that can flip the sign of a zero total.
    qint64 milli = 0;
    for (const stage_row &s : stages) {
        h.seconds += s.duration();
        milli += std::llround(s.capacity * 1000.0);
        if (s.flags & 1)
            largest = std::max(largest, std::fabs(s.capacity));
    }
    h.energy = double(milli) / 1000.0;
    // A largest value of zero counts as nothing measured, and document() then leaves the capacity
    // row out.
    h.has_capacity = largest > 1e-12;
    h.capacity = largest;
}

QString document(const char *context, const head &h, bool details, const QVector<stage_row> &stages,
    const tavo::result_series_list_t &series)
{
    QStringList lines;
    lines << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">");
    lines << QStringLiteral("<html><head>");
    lines << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    lines << QStringLiteral("<title>%1</title>").arg(h.title.toHtmlEscaped());
    // Table cells keep to one line, but for the head's values: a long verdict or rule must wrap within the page.
    lines << QStringLiteral("<style type=\"text/css\"> td { white-space: nowrap; } table.head td + td { white-space: "
                            "normal; } </style>");
    lines << QStringLiteral("</head><body><header><h2>%1</h2></header>").arg(h.title.toHtmlEscaped());
    lines << QStringLiteral("<table class=\"head\" cellpadding=\"8\">");
    // One arg() call with several values replaces the markers in a single pass, so a "%1" typed
    // into a name is printed as it is and not filled in.
    lines << QStringLiteral("<tr><td>%1</td> <td>%2 № %3</td></tr>")
                 .arg(tr(context, "Тип АКБ"), h.type.toHtmlEscaped(), h.number.toHtmlEscaped());
    lines << QStringLiteral("<tr><td>%1</td> <td>%2</td></tr>")
                 .arg(tr(context, "Ответственный"), h.maker.toHtmlEscaped());
    if (!h.method.isEmpty())
        lines << QStringLiteral("<tr><td>%1</td> <td>%2</td></tr>").arg(tr(context, "Метод"), h.method.toHtmlEscaped());
    if (!h.channel.isEmpty())
        lines << QStringLiteral("<tr><td>%1</td> <td>%2</td></tr>").arg(tr(context, "Канал"), h.channel.toHtmlEscaped());
    if (h.has_capacity)
        lines << QStringLiteral("<tr><td>%1</td> <td>%2 А*Ч</td></tr>")
                     .arg(tr(context, "Ёмкость АКБ"), fixed2(h.capacity));
    // The sign chooses the label and is then dropped from the number: -3.5 is written as 3.50
    // taken from the battery.
    lines << QStringLiteral("<tr><td>%1</td> <td>%2 А*Ч</td></tr>")
                 .arg(h.energy < 0 ? tr(context, "Из АКБ потреблено") : tr(context, "в АКБ передано"),
                     fixed2(std::fabs(h.energy)));
    lines << QStringLiteral("<tr><td>%1</td> <td>%2</td></tr>")
                 .arg(tr(context, "Время выполнения"), duration_text(h.seconds));
    lines << verdict_rows(context, h);
    lines << QStringLiteral("</table>");
    if (details) {
        lines << stage_table(context, stages);
        lines << sensor_tables(context, series);
    }
    lines << QStringLiteral("</body></html>");
    return lines.join(QLatin1Char('\n'));
}

// A new series begins whenever the stage differs from the previous row's, so the rows of one stage
// must be adjacent or that stage is split in two.
tavo::result_series_list_t regroup(const QVector<stored_sensor> &rows)
{
    tavo::result_series_list_t out;
    for (const stored_sensor &r : rows) {
        if (out.empty() || out.back().index != quint8(r.stage)) {
            out.emplace_back();
            out.back().index = quint8(r.stage);
        }
        // Nearest thousandth, so a reading comes back exactly as it was saved.
        const auto t = std::uint16_t(std::int16_t(std::lround(r.t * 1000.0)));
        // Each half passes through an unsigned 16-bit type: -1.5 becomes -1500, kept as 0xFA24.
        // Widened straight from the signed type, a negative temperature would set all the voltage
        // bits.
        const auto u = std::uint16_t(std::int16_t(std::lround(r.u * 1000.0)));
        out.back().values.push_back(std::uint32_t(t) | (std::uint32_t(u) << 16));
    }
    return out;
}

} // namespace report_doc
