/*
 * Checks, exports and imports whole method library files, working through SQLite connections
 * rather than raw file copies. An import passes the server refusal and the file check, is copied
 * to a side file by VACUUM INTO, and then swaps places with the working file while the library
 * connection is released. The swap keeps the old file as the backup and puts it back if the new
 * one cannot be moved in. Reasons travel as text, and an empty string means no objection.
 */
#include "libraryfiles.h"

#include "librarystore.h"
#include "methoddb.h"
#include "methodlibraryevents.h"
#include "paths.h"
#include "stagekinds.h"
#include "storeengine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {

// The old file and any journal left beside it by an interrupted session: a
// stale journal would be played back into the imported file.
void remove_journals(const QString &path)
{
    // These are the names SQLite gives its side files. Removing one that does not exist just
    // returns false, so no test is needed first.
    for (const char *suffix : { "-journal", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

// The working file becomes the backup (replacing an older one) and the
// replacement takes its place; on failure the working file is put back.
bool replace_file(const QString &replacement, const QString &target, const QString &backup)
{
    const bool had_target = QFile::exists(target);
    if (had_target) {
        // QFile::rename does not overwrite, so the older backup has to go first. Its journals go
        // with it, or they would end up beside the file that takes the backup name.
        QFile::remove(backup);
        remove_journals(backup);
        if (!QFile::rename(target, backup))
            return false;
    }
    if (!QFile::rename(replacement, target)) {
        // Without an earlier working file nothing was moved away, so there is nothing to put back.
        if (had_target)
            QFile::rename(backup, target);
        return false;
    }
    // Renaming the old file left its journals under the working name. They are removed only after
    // the swap succeeds, so a file that was put back still has its own.
    remove_journals(target);
    return true;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("library_files", text);
}

// Every table and column the program reads or writes.
const struct
{
    const char *table;
    // Column names are separated by single spaces, and check_open_file splits them there.
    const char *columns;
} library_tables[] = {
    { "t_akb_type", "id gid c_name" },
    { "t_model", "id gid c_name id_type n_voltage n_capacity" },
    { "t_method", "id gid c_name n_volt_rate n_current_rate n_duration n_cycle_count n_user_volt n_user_capacity" },
    { "t_stage",
        "id id_method gid id_type n_pos n_ch_volt_rate n_dis_volt_rate n_ch_cur_rate n_dis_cur_rate n_ch_duration "
        "n_dis_duration n_finish_flags n_finish_voltage_rate n_finish_current_rate n_finish_capacity_rate "
        "n_finish_delta_volt_rate n_finish_temper n_finish_duration n_finish_cell_volt n_stage_flags st_descript" },
    { "tl_model_method", "id_model id_method" },
};

// Views only the power-source library carries.
const char *const source_views[] = { "v_models", "v_method" };

QString check_open_file(int kind, const QSqlDatabase &db)
{
    // SQLite reads the header lazily, so a file of another format can open without error and fails
    // only at this first statement. A sound file yields one row with the text ok; otherwise the
    // first row describes a problem.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next())
        return tr("Файл не является базой данных SQLite или повреждён.");
    const QString integrity = query.value(0).toString();
    if (integrity != QLatin1String("ok"))
        return tr("Файл повреждён: %1").arg(integrity);

    const QStringList tables = db.tables(QSql::Tables);
    for (const auto &t : library_tables) {
        const QString table = QLatin1String(t.table);
        if (!tables.contains(table))
            return tr("В файле нет таблицы %1: это не библиотека методов.").arg(table);
        // Tables and columns beyond the list are accepted; only a missing one rejects the file.
        const QSqlRecord record = db.record(table);
        const QStringList columns = QString::fromLatin1(t.columns).split(QLatin1Char(' '));
        for (const QString &column : columns) {
            if (!record.contains(column))
                return tr("В таблице %1 нет столбца %2.").arg(table, column);
        }
    }
    if (kind != tavo::library_source) {
        const QStringList views = db.tables(QSql::Views);
        for (const char *view : source_views) {
            if (views.contains(QLatin1String(view)))
                return tr("Это библиотека методов для источников (%1), а не для зарядных устройств.")
                    .arg(library_file_name(tavo::library_source));
        }
    }
    return QString();
}

// A read-only connection of its own on a file, dropped with this object.
class ReadOnlyFile
{
public:
    // The random name keeps this connection apart from the registered libraries and from another
    // check running at the same time.
    explicit ReadOnlyFile(const QString &path)
        : name_(QStringLiteral("check-") + QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(path);
        open_ = QFileInfo(path).isFile() && db.open();
    }
    ~ReadOnlyFile()
    {
        {
            // This handle lives in an inner block because removeDatabase expects no handle on the
            // connection to remain. The false argument keeps the lookup from opening a closed
            // connection.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // A copy would close and remove the same named connection a second time.
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool is_open() const { return open_; }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    bool open_ = false;
};

} // namespace

QString library_file_name(int kind)
{
    return QStringLiteral("%1.%2").arg(tavo::library_name(kind), QStringLiteral("db3"));
}

QString library_backup_path(int kind)
{
    // Cuts the four characters of .db3, so cmethods.db3 becomes cmethods.backup.db3 in the same
    // folder.
    const QString working = library_working_path(kind);
    return working.left(working.size() - 4) + QStringLiteral(".backup.db3");
}

QString check_library_file(int kind, const QString &path)
{
    const int other = kind != tavo::library_source ? tavo::library_source : tavo::library_charger;
    // The dot ends the name, so with pmethods as the other kind, PMETHODS.DB3 and
    // pmethods.backup.db3 are refused, while pmethods-server-copy.db3 goes on to the content
    // check.
    const QString other_name = tavo::library_name(other) + QLatin1Char('.');
    if (QFileInfo(path).fileName().startsWith(other_name, Qt::CaseInsensitive)) {
        return tr("Это библиотека методов другого вида (%1), а нужна %2.")
            .arg(library_file_name(other), library_file_name(kind));
    }
    const ReadOnlyFile file(path);
    if (!file.is_open())
        return tr("Файл не открывается.");
    return check_open_file(kind, file.db());
}

QString library_working_path(int kind)
{
    return QStringLiteral("%1/%2").arg(data_dir(), library_file_name(kind));
}

export_result export_library(int kind, const QString &folder)
{
    const QString destination = QStringLiteral("%1/%2").arg(folder, library_file_name(kind));
    // Tested before either branch, because write_copy finishes with a rename that would replace an
    // existing file.
    if (QFileInfo::exists(destination))
        return export_result::exists;
    const QSqlDatabase db = method_library(kind);
    // VACUUM INTO exists only in SQLite, so a server library is copied row by row into a new file.
    if (store_engine::is_server(db))
        return library_store::write_copy(db, kind, destination) ? export_result::done : export_result::failed;
    QSqlQuery query(db);
    if (!db.isOpen()
        || !exec_query(query, QStringLiteral("VACUUM INTO :file"), { { QStringLiteral(":file"), destination } })) {
        qDebug() << query.lastError().text();
        return export_result::failed;
    }
    return export_result::done;
}

QString import_refusal()
{
    if (!store_engine::current_location().on_server)
        return QString();
    return tr("Библиотека методов хранится на сервере и общая для всех станций: файл не может её заменить.");
}

bool import_library(int kind, const QString &source, QString *refusal)
{
    QString reason = import_refusal();
    if (reason.isEmpty())
        reason = check_library_file(kind, source);
    // Written on acceptance too, as an empty string. False with an empty refusal therefore means
    // that the copy or the swap failed.
    if (refusal)
        *refusal = reason;
    if (!reason.isEmpty())
        return false;

    const QString working = library_working_path(kind);
    // Lies in the same folder as the working file, so the later swap is a plain rename.
    const QString incoming = working + QStringLiteral(".import");
    QDir().mkpath(QFileInfo(working).absolutePath());
    // VACUUM INTO refuses a target that already has content, such as one left by an interrupted
    // import.
    QFile::remove(incoming);
    bool ok = false;
    {
        // Through SQLite rather than a file copy: a library still open in
        // another program is copied as of one consistent moment.
        const ReadOnlyFile file(source);
        // Declared after file, so the query is destroyed before the connection it uses is removed.
        QSqlQuery query(file.db());
        ok = file.is_open()
            && exec_query(query, QStringLiteral("VACUUM INTO :file"), { { QStringLiteral(":file"), incoming } });
        if (!ok)
            qDebug() << query.lastError().text();
    }
    if (ok) {
        // The connection must let go before the rename; otherwise it would hold on to the file
        // that is becoming the backup.
        release_method_library(kind);
        ok = replace_file(incoming, working, library_backup_path(kind));
    }
    QFile::remove(incoming);
    open_method_library(kind);
    // Sent after a failed import as well, so it does not mean that the content was replaced.
    emit MethodLibraryEvents::instance()->library_reopened(kind);
    return ok;
}
