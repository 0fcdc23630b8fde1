#include "reportdesktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
class SystemDesktop : public ReportDesktop
{
public:
    QString save_file_name(QWidget *parent, const QString &caption, const QString &dir,
        const QString &filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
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
} // namespace

ReportDesktop &ReportDesktop::instance()
{
    return current ? *current : system_desktop;
}

void ReportDesktop::set(ReportDesktop *desktop)
{
    current = desktop;
}
