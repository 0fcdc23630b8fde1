#include "reportdesktop.h"

#include "reportdatabase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

namespace {
class SystemDesktop : public ReportDesktop
{
public:
    QString save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        QFileDialog dialog(parent, caption, dir, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets the filter's, and the overwrite question is asked for that name.
        const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
        if (suffix.hasMatch())
            dialog.setDefaultSuffix(suffix.captured(1));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    }
    void open_file(const QString &path) override { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
    void inform(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    }
    bool ask(QWidget *parent, const QString &title, const QString &text) override
    {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
            == QMessageBox::Yes;
    }
};

SystemDesktop system_desktop;
ReportDesktop *current = nullptr;

// What the report store has to tell the user (a store it must not write) is shown over the active window.
const bool store_notices_shown = [] {
    ReportDatabase::set_notice([](const QString &text) {
        ReportDesktop::instance().inform(
            QApplication::activeWindow(), QCoreApplication::translate("ReportDesktop", "Хранилище отчётов"), text);
    });
    return true;
}();
} // namespace

ReportDesktop &ReportDesktop::instance()
{
    return current ? *current : system_desktop;
}

void ReportDesktop::set(ReportDesktop *desktop)
{
    current = desktop;
}
