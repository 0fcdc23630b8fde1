#pragma once
// A stored report as one CSV table: a row per stage, then a row per sensor reading, under one header row.
#include "csvwriter.h"

#include <QSqlDatabase>

class QIODevice;

// False when the report is not in the store or the device cannot be written.
bool write_report_csv(QSqlDatabase db, qint64 report_id, QIODevice *device, runlog::csv_dialect dialect);

// A text someone typed (a serial number, a type name, an operator), made safe for a spreadsheet: one that a
// spreadsheet would take for a formula gets a leading apostrophe, which shows it as the text it is.
QString report_csv_text(const QString &typed);

// The report's verdict as a last row: "заключение" in the row kind column, the verdict with the capacity against
// nominal in the stage column, the measured capacity in the capacity column. lead holds the cells before the row kind.
bool write_verdict_row(runlog::CsvWriter &w, const QSqlDatabase &db, qint64 report_id, const QStringList &lead);
