/*
 * Puts dialogs around export_library and import_library and turns each of their outcomes into one
 * message box. Export asks for a folder and then copies out; import first checks import_refusal,
 * then asks for a file and hands it over. A cancelled chooser ends either call silently, before
 * any library file is touched.
 */
#include "libraryfiledialogs.h"

#include "libraryfiles.h"
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// Free functions have no class to give them a translation context, so it is named here; without a
// matching entry the source text is shown.
QString tr(const char *text)
{
    return QCoreApplication::translate("library_files", text);
}

} // namespace

void unload_library_file(int kind)
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, tr("Выберите папку для файла"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    switch (export_library(kind, folder)) {
    case export_result::exists:
        QMessageBox::warning(
            nullptr, tr("Внимание!"), tr("Файл уже существует.\nНе удалось выгрузить файл."), QMessageBox::Ok);
        break;
    case export_result::done:
        QMessageBox::information(
            nullptr, tr("Выгрузка"), tr("Файл %1 успешно выгружен").arg(library_file_name(kind)), QMessageBox::Ok);
        break;
    case export_result::failed:
        QMessageBox::information(nullptr, tr("Выгрузка"), tr("Не удалось выгрузить файл"), QMessageBox::Ok);
        break;
    }
}

void load_library_file(int kind)
{
    // Asked before the chooser opens, so the operator does not pick a file for an import that
    // cannot go ahead.
    const QString refusal_now = import_refusal();
    if (!refusal_now.isEmpty()) {
        QMessageBox::warning(nullptr, tr("Загрузка"), refusal_now, QMessageBox::Ok);
        return;
    }
    const QString source = QFileDialog::getOpenFileName(
        nullptr, tr("Выберите файл с методами"), data_dir(), QStringLiteral("DB (*.db3)"));
    if (source.isEmpty())
        return;
    // Tells the two kinds of failure apart: a filled text is shown as the reason, an empty one
    // leads to the general message.
    QString refusal;
    if (import_library(kind, source, &refusal)) {
        QMessageBox::information(
            nullptr, tr("Загрузка"), tr("Файл %1 успешно загружен").arg(library_file_name(kind)), QMessageBox::Ok);
    } else if (!refusal.isEmpty()) {
        // Both values go into one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        QMessageBox::warning(nullptr, tr("Загрузка"),
            tr("Файл %1 не загружен.\n%2\nБиблиотека методов осталась прежней.")
                .arg(QDir::toNativeSeparators(source), refusal),
            QMessageBox::Ok);
    } else {
        QMessageBox::information(nullptr, tr("Загрузка"), tr("Не удалось загрузить файл"), QMessageBox::Ok);
    }
}
