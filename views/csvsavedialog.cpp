/*
 * Asks where to save a CSV and in which dialect, then lets the caller's function produce the
 * content. The dialog turns the chosen name filter back into a dialect and passes it with the path
 * to write_csv_file(), which opens the file, runs the callback and commits. Failures come back as
 * text and are shown to the user.
 */
#include "csvsavedialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

QString csv_filter(runlog::csv_dialect dialect)
{
    return dialect == runlog::csv_dialect::russian_spreadsheet
        ? QObject::tr("CSV для таблиц на русском: точка с запятой, десятичная запятая (*.csv)")
        : QObject::tr("CSV обычный: запятая, десятичная точка (*.csv)");
}

bool write_csv_file(const QString &path, runlog::csv_dialect dialect,
    const std::function<bool(QIODevice *, runlog::csv_dialect)> &write, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (!write(&file, dialect)) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool save_csv_dialog(QWidget *parent, const QString &suggested_name,
    const std::function<bool(QIODevice *, runlog::csv_dialect)> &write)
{
    // Kept in variables because the choice is recognised below by comparing the filter's text.
    const QString russian = csv_filter(runlog::csv_dialect::russian_spreadsheet);
    const QString plain = csv_filter(runlog::csv_dialect::plain);
    QFileDialog dialog(parent, QObject::tr("Сохранить CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({ russian, plain });
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (parent)
        dialog.resize(parent->window()->size() * 0.8);
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(suggested_name);
    // Cancelling returns false as a failed write does, but without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const runlog::csv_dialect dialect
        = dialog.selectedNameFilter() == plain ? runlog::csv_dialect::plain : runlog::csv_dialect::russian_spreadsheet;
    QString error;
    if (!write_csv_file(dialog.selectedFiles().first(), dialect, write, &error)) {
        QMessageBox::warning(parent, QObject::tr("Сохранить CSV"),
            QObject::tr("Файл %1 не записан: %2").arg(dialog.selectedFiles().first(), error));
        return false;
    }
    return true;
}
