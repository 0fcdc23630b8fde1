/*
 * Writes run samples as CSV and reads such text back, with the dialect deciding the separator and
 * the decimal mark on both sides. A run goes through write_run_csv, which formats values into
 * cells, and write_row, which quotes them, joins them and sends UTF-8 bytes to the device. A write
 * failure is remembered in the writer. The reader must be given the dialect used for writing,
 * since it does not detect it.
 */
#include "csvwriter.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace runlog {

CsvWriter::CsvWriter(QIODevice *device, csv_dialect dialect)
    : m_device(device)
    , m_dialect(dialect)
{
}

QChar CsvWriter::separator() const
{
    return m_dialect == csv_dialect::russian_spreadsheet ? QLatin1Char(';') : QLatin1Char(',');
}

QString CsvWriter::number(double value, int decimals) const
{
    // NaN becomes an empty cell, which read_csv_number turns back into NaN.
    if (std::isnan(value))
        return QString();
    QString text = QString::number(value, 'f', decimals);
    // QString::number gives a point whatever the locale, so 3.5 with three places goes from 3.500
    // to 3,500.
    if (m_dialect == csv_dialect::russian_spreadsheet)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString CsvWriter::time(qint64 ms_since_epoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms_since_epoch);
    // Qt::ISODate prints no offset for plain local time, hence the conversion; it also drops
    // milliseconds, which the elapsed column still carries.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString CsvWriter::field(const QString &cell) const
{
    // The test depends on the dialect: 3,500 stays bare between semicolons but would be quoted
    // between commas. Inner quotes are doubled, so a"b is written as "a""b".
    const bool quote = cell.contains(separator()) || cell.contains(QLatin1Char('"'))
        || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'));
    if (!quote)
        return cell;
    QString inner = cell;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool CsvWriter::write_row(const QStringList &cells)
{
    QByteArray line;
    if (!m_started && m_dialect == csv_dialect::russian_spreadsheet)
        line = QByteArray("\xEF\xBB\xBF");
    m_started = true;
    QStringList fields;
    fields.reserve(cells.size());
    for (const QString &cell : cells)
        fields.append(field(cell));
    line += fields.join(separator()).toUtf8();
    line += "\r\n";
    // A short write counts as a failure, and m_ok never returns to true, so later rows report
    // false as well.
    if (m_device->write(line) != line.size())
        m_ok = false;
    return m_ok;
}

bool write_run_csv(QIODevice *device, csv_dialect dialect, const run_info &run, const samples_t &samples)
{
    CsvWriter w(device, dialect);
    // The result can be ignored here, because a failed header also makes the next row or the final
    // ok() return false.
    w.write_row({ QStringLiteral("Время"), QStringLiteral("Прошло, с"), QStringLiteral("Напряжение, В"),
        QStringLiteral("Ток, А"), QStringLiteral("Ёмкость, А·ч"), QStringLiteral("Температура, °C"),
        QStringLiteral("Этап"), QStringLiteral("Цикл"), QStringLiteral("Режим") });
    for (const sample &s : samples) {
        if (!w.write_row({ CsvWriter::time(s.t), w.number((s.t - run.started) / 1000.0, 3), w.number(s.voltage, 3),
                w.number(s.current, 3), w.number(s.capacity, 3), w.number(s.temperature, 1),
                QString::number(s.stage), QString::number(s.cycle), QString::number(s.mode) }))
            return false;
    }
    return w.ok();
}

QList<QStringList> read_csv(const QByteArray &data, csv_dialect dialect)
{
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QChar sep = dialect == csv_dialect::russian_spreadsheet ? QLatin1Char(';') : QLatin1Char(',');
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    // Tells whether the current row has begun, so text ending in a line break gains no extra empty
    // row, while a trailing separator still yields a last empty field.
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one character; a single one ends the
                // quoted part.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == sep) {
            row.append(cell);
            cell.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is taken as one break, otherwise it would add an empty row.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row.append(cell);
            rows.append(row);
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    if (any || !cell.isEmpty()) {
        row.append(cell);
        rows.append(row);
    }
    return rows;
}

double read_csv_number(const QString &field, csv_dialect dialect, bool *ok)
{
    if (field.isEmpty()) {
        if (ok)
            *ok = true;
        return std::numeric_limits<double>::quiet_NaN();
    }
    QString text = field;
    if (dialect == csv_dialect::russian_spreadsheet) {
        // number() writes no point in this dialect, so one is rejected rather than read as a
        // decimal mark.
        if (text.contains(QLatin1Char('.'))) {
            if (ok)
                *ok = false;
            return std::numeric_limits<double>::quiet_NaN();
        }
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    // Text that does not parse returns 0 rather than NaN, so the caller needs ok to notice it.
    return QLocale::c().toDouble(text, ok);
}

} // namespace runlog
