#pragma once
// Stands in for the desktop: answers save dialogs and questions as told and records what was asked of it.
#include "reportdesktop.h"

#include <QDir>
#include <QStringList>

namespace report_testing {

class FakeDesktop : public ReportDesktop
{
public:
    FakeDesktop() { ReportDesktop::set(this); }
    ~FakeDesktop() override { ReportDesktop::set(nullptr); }

    // A relative file_name is taken in the folder the dialog offers, as a user who only types a name.
    QString save_file_name(QWidget *, const QString &caption, const QString &dir, const QString &filter) override
    {
        captions << caption;
        filters << filter;
        dirs << dir;
        return file_name.isEmpty() || QDir::isAbsolutePath(file_name) ? file_name : QDir(dir).filePath(file_name);
    }
    void open_file(const QString &path) override { opened << path; }
    void inform(QWidget *, const QString &title, const QString &text) override { messages << title + ": " + text; }
    bool ask(QWidget *, const QString &title, const QString &text) override
    {
        questions << title + ": " + text;
        return answer_yes;
    }

    QString file_name;
    bool answer_yes = false;
    QStringList captions, filters, dirs, opened, messages, questions;
};

} // namespace report_testing
