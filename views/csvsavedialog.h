#pragma once
// Asking where to save a CSV file and in which of the two dialects, and writing it whole or not at all.
#include "csvwriter.h"

#include <QString>
#include <functional>

class QWidget;

// The two choices the save dialog offers, in its order.
QString csv_filter(runlog::csv_dialect dialect);

// Asks for a file (the dialect follows the chosen filter) and writes it through `write`; a failure is shown.
// False when cancelled or failed.
bool save_csv_dialog(QWidget *parent, const QString &suggested_name,
    const std::function<bool(QIODevice *, runlog::csv_dialect)> &write);

// Writes into path atomically; false (and the old file kept) on failure.
bool write_csv_file(const QString &path, runlog::csv_dialect dialect,
    const std::function<bool(QIODevice *, runlog::csv_dialect)> &write, QString *error);
