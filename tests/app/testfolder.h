/*
 * Calls set_app_dir() with a temporary directory on construction and once more on destruction,
 * before dir_ removes the directory and its contents.
 */
#pragma once
// A fresh empty folder that the program takes as its own for one test.
#include "paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFolder
{
public:
    TestFolder() { set_app_dir(dir_.path()); }
    ~TestFolder() { set_app_dir(QString()); }
    TestFolder(const TestFolder &) = delete;
    TestFolder &operator=(const TestFolder &) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

    // A file that cannot be opened gives the same empty result as an empty file.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A partial write counts as failure.
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir dir_;
};
