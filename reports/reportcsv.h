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
