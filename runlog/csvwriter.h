#pragma once
// CSV files in two dialects: for spreadsheets set up for Russian (semicolon, decimal comma, UTF-8 with a byte
// order mark) and plain (comma, decimal point, quoting as RFC 4180). Both end lines with CR LF.
#include "runlogtypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QStringList>

namespace runlog {

enum class csv_dialect { russian_spreadsheet, plain };

class CsvWriter
{
public:
    CsvWriter(QIODevice *device, csv_dialect dialect);

    QChar separator() const;
    // A number with `decimals` places in the dialect's form; empty for NaN.
    QString number(double value, int decimals) const;
    // ISO 8601 local time with its offset from UTC.
    static QString time(qint64 ms_since_epoch);

    // The byte order mark goes before the first row.
    bool write_row(const QStringList &cells);
    bool ok() const { return m_ok; }

private:
    QString field(const QString &cell) const;

    QIODevice *m_device;
    csv_dialect m_dialect;
    bool m_started = false;
    bool m_ok = true;
};

// One run: its header row with units, then a row per sample (local time, elapsed seconds, values).
bool write_run_csv(QIODevice *device, csv_dialect dialect, const run_info &run, const samples_t &samples);

// Splits CSV text of either dialect back into rows of fields (byte order mark and quoting undone).
QList<QStringList> read_csv(const QByteArray &data, csv_dialect dialect);
// A number written by CsvWriter in that dialect; NaN for an empty field.
double read_csv_number(const QString &field, csv_dialect dialect, bool *ok = nullptr);

} // namespace runlog
