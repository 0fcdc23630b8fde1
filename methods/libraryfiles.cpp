#include "libraryfiles.h"

#include "methoddb.h"
#include "methodlibraryevents.h"
#include "paths.h"
#include "stagekinds.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

// The old file and any journal left beside it by an interrupted session: a
// stale journal would be played back into the imported file.
void remove_journals(const QString &path)
{
    for (const char *suffix : { "-journal", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

bool replace_file(const QString &replacement, const QString &target)
{
    const QString backup = target + QStringLiteral(".old");
    QFile::remove(backup);
    const bool had_target = QFile::exists(target);
    if (had_target && !QFile::rename(target, backup))
        return false;
    if (!QFile::rename(replacement, target)) {
        if (had_target)
            QFile::rename(backup, target);
        return false;
    }
    QFile::remove(backup);
    remove_journals(target);
    return true;
}

} // namespace

QString library_file_name(int kind)
{
    return QStringLiteral("%1.%2").arg(tavo::library_name(kind), QStringLiteral("db3"));
}

QString library_working_path(int kind)
{
    return QStringLiteral("%1/%2").arg(data_dir(), library_file_name(kind));
}

export_result export_library(int kind, const QString &folder)
{
    const QString destination = QStringLiteral("%1/%2").arg(folder, library_file_name(kind));
    if (QFileInfo::exists(destination))
        return export_result::exists;
    const QSqlDatabase db = method_library(kind);
    QSqlQuery query(db);
    if (!db.isOpen()
        || !exec_query(query, QStringLiteral("VACUUM INTO :file"), { { QStringLiteral(":file"), destination } })) {
        qDebug() << query.lastError().text();
        return export_result::failed;
    }
    return export_result::done;
}

bool import_library(int kind, const QString &source)
{
    const QString working = library_working_path(kind);
    const QString incoming = working + QStringLiteral(".import");
    QDir().mkpath(QFileInfo(working).absolutePath());
    QFile::remove(incoming);
    bool ok = QFile::copy(source, incoming);
    if (ok) {
        release_method_library(kind);
        ok = replace_file(incoming, working);
    }
    QFile::remove(incoming);
    open_method_library(kind);
    emit MethodLibraryEvents::instance()->library_reopened(kind);
    return ok;
}
