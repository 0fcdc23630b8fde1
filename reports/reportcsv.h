#pragma once
// A stored report as one CSV table: a row per stage, then a row per sensor reading, under one header row.
#include "csvwriter.h"

#include <QSqlDatabase>

class QIODevice;

// False when the report is not in the store or the device cannot be written.
bool write_report_csv(QSqlDatabase db, qint64 report_id, QIODevice *device, runlog::csv_dialect dialect);

// The report's verdict as a last row: "заключение" in the row kind column, the verdict with the capacity against
// nominal in the stage column, the measured capacity in the capacity column. lead holds the first three cells.
bool write_verdict_row(runlog::CsvWriter &w, const QSqlDatabase &db, qint64 report_id, const QStringList &lead);
