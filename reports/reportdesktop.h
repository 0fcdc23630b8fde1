#pragma once
// What the report views ask of the desktop: a file name to save to, the saved file opened with the desktop's
// default application, and message boxes. Tests put their own in place, so nothing is launched or shown.
#include <QString>

class QWidget;

class ReportDesktop
{
public:
    virtual ~ReportDesktop() = default;

    // Empty when the user chose nothing.
    virtual QString save_file_name(QWidget *parent, const QString &caption, const QString &dir,
        const QString &filter) = 0;
    // Started without waiting for it.
    virtual void open_file(const QString &path) = 0;
    virtual void inform(QWidget *parent, const QString &title, const QString &text) = 0;
    // A yes/no question; true for yes.
    virtual bool ask(QWidget *parent, const QString &title, const QString &text) = 0;

    // The one in use: the system's unless replaced. set() takes no ownership; null restores the system's.
    static ReportDesktop &instance();
    static void set(ReportDesktop *desktop);
};
