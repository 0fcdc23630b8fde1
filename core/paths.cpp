/*
 * Works out where settings and databases live by asking whether the program may keep files in its
 * own folder. The answer is computed afresh on each call, so a change through set_app_dir() shows
 * in the next path asked for. Settings and database paths branch on it separately and create their
 * folder before they return. The override is a plain static without a lock, so set it before other
 * threads ask for paths.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &app_dir_override()
{
    static QString dir;
    return dir;
}

// The per-user folder of one kind, named after the station whatever the executable is called.
QString user_folder(QStandardPaths::StandardLocation location)
{
    return QStringLiteral("%1/%2").arg(QStandardPaths::writableLocation(location), QStringLiteral("celvane"));
}

QString config_dir()
{
    return files_beside_program() ? QFileInfo(app_dir()).absoluteFilePath()
                                  : user_folder(QStandardPaths::GenericConfigLocation);
}
} // namespace

QString app_dir()
{
    // An empty override counts as none, so set_app_dir() with an empty string brings back the
    // executable's folder.
    const QString &dir = app_dir_override();
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

void set_app_dir(const QString &dir)
{
    app_dir_override() = dir;
}

bool files_beside_program()
{
    const QFileInfo dir(app_dir());
    // absolutePath() leaves off the last component: for /opt/x/bin the folder looked for is
    // /opt/x/share.
    const bool installed = dir.fileName() == QLatin1String("bin")
        && QFileInfo(QStringLiteral("%1/share").arg(dir.absolutePath())).isDir();
    return !installed && dir.isWritable();
}

QString app_file_path(const QString &suffix)
{
    const QString dir = config_dir();
    QDir().mkpath(dir);
    return QStringLiteral("%1/%2%3.json").arg(dir, QCoreApplication::applicationName(), suffix);
}

QString data_dir()
{
    const QString base = files_beside_program() ? QFileInfo(app_dir()).absoluteFilePath()
                                                : user_folder(QStandardPaths::GenericDataLocation);
    const QString dir = QStringLiteral("%1/%2").arg(base, QStringLiteral("data"));
    QDir().mkpath(dir);
    return dir;
}

QString data_file_path(const QString &name)
{
    const QString file_name = QStringLiteral("%1.%2").arg(name, QStringLiteral("db3"));
    const QString path = QStringLiteral("%1/%2").arg(data_dir(), file_name);
    // Resource copies come out read-only; the user's own copy must be writable by its owner only.
    // An existing file is the user's, permissions included.
    if (!QFile::exists(path) && QFile::copy(QStringLiteral(":/data/%1").arg(file_name), path))
        QFile::setPermissions(path,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return path;
}

void copy_missing_databases()
{
    // Called for the copying that data_file_path() does on the way. completeBaseName() drops only
    // the last suffix, so a.b.db3 becomes a.b and leads back to the same file.
    const QStringList names = QDir(QStringLiteral(":/data")).entryList({ QStringLiteral("*.db3") }, QDir::Files);
    for (const QString &name : names)
        data_file_path(QFileInfo(name).completeBaseName());
}
