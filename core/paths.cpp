#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString &app_dir_override()
{
    static QString dir;
    return dir;
}
} // namespace

QString app_dir()
{
    const QString &dir = app_dir_override();
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

void set_app_dir(const QString &dir)
{
    app_dir_override() = dir;
}

QString app_file_path(const QString &suffix)
{
    return QStringLiteral("%1/%2%3.json").arg(app_dir(), QCoreApplication::applicationName(), suffix);
}

QString data_file_path(const QString &name)
{
    const QString base = QFileInfo(app_dir()).absoluteFilePath();
    QDir(base).mkpath(QStringLiteral("data"));
    const QString file_name = QStringLiteral("%1.%2").arg(name, QStringLiteral("db3"));
    const QString path = QStringLiteral("%1/%2/%3").arg(base, QStringLiteral("data"), file_name);
    if (!QFile::exists(path))
        QFile::copy(QStringLiteral(":/data/%1").arg(file_name), path);
    // Resource copies come out read-only; the library must be writable.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                    | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                    | QFileDevice::ReadOther | QFileDevice::WriteOther);
    return path;
}
