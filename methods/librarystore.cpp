/*
 * Opens the method library of a kind from a local SQLite file or the server, brings its schema up
 * to date and keeps a local copy of a server library. When the server cannot be reached, open()
 * falls back to that copy, read-only. Copies are built from the same schema scripts as new
 * libraries, but without the shipped content, and then filled table by table. The read-only state
 * is a reason text stored on the connection's driver, so handles to the same connection share it.
 * Writers call changes_begun and changes_ending around their changes, and changes_committed
 * afterwards to renew the copy.
 */
#include "librarystore.h"

#include "logging.h"
#include "methoddb.h"
#include "paths.h"
#include "schemamigrations.h"
#include "stagekinds.h"
#include "storeengine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QUuid>

#include <cstdio>

// Stays outside the namespace because Q_INIT_RESOURCE declares a global function and does not work
// inside one. Calling it repeatedly is harmless.
static void init_library_resources()
{
    Q_INIT_RESOURCE(method_library);
}

namespace library_store {

namespace {

const char *const read_only_property = "library_read_only";
const QString resources = QStringLiteral(":/method_library/");

QString tr(const char *text)
{
    return QCoreApplication::translate("library_store", text);
}

// Children before the rows they name a version of: stages and links first, so copying them does not raise the
// versions the methods bring along.
const char *const copy_order[] = { "t_akb_type", "t_model", "t_stage", "tl_model_method", "t_method" };

// A file that cannot be read comes back as empty text, the same as an empty file.
QString read_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The shipped scripts carry their own BEGIN/COMMIT for the build's sqlite3; inside a schema step they would end
// the step's transaction early.
QStringList script_statements(const QString &name)
{
    QStringList out;
    for (const QString &s : schema_migrations::statements(read_text(resources + name))) {
        // The whole statement is compared, ignoring case and outer spaces: begin is dropped, but a
        // longer form such as BEGIN IMMEDIATE would stay.
        const QString word = s.trimmed().toUpper();
        if (word != QLatin1String("BEGIN") && word != QLatin1String("COMMIT"))
            out << s;
    }
    return out;
}

// What a new, empty library of a kind is made of on this engine: the tables, and with content the shipped
// types, models and methods a new station has.
bool write_base_script(QTemporaryFile &file, int kind, bool server, bool content)
{
    // The order matters: the tables come first, then the views over them, then the rows, and last
    // the server's id script, which is added only when rows were.
    QStringList sql = script_statements(server ? QStringLiteral("pg/methods_schema.sql")
                                               : QStringLiteral("methods_schema.sql"));
    if (kind == tavo::library_source)
        sql << script_statements(QStringLiteral("pmethods_views.sql"));
    if (content) {
        sql << script_statements(tavo::library_name(kind) + QStringLiteral("_data.sql"));
        if (server)
            sql << script_statements(QStringLiteral("pg/methods_ids.sql"));
    }
    if (!file.open())
        return false;
    // The statements are joined with their separators put back, including one after the last.
    const QByteArray bytes = (sql.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8();
    // Flushed and checked here because the migration step reads the file by its name, not through
    // this object.
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    // Closing keeps the temporary file on disk; it disappears with the QTemporaryFile, so the
    // caller's object must outlive the use of its name.
    file.close();
    return ok;
}

schema_migrations::result apply_with_base(QSqlDatabase db, int kind, bool content)
{
    init_library_resources();
    QTemporaryFile base;
    if (!write_base_script(base, kind, store_engine::is_server(db), content)) {
        qCWarning(lcMethods) << "library base script not written:" << base.errorString();
        return {};
    }
    return schema_migrations::apply(db, migrations_folder(), base.fileName());
}

QStringList columns_of(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    QStringList names;
    // The condition is never true, so no rows are read, yet the result still describes the
    // columns. A missing table gives an empty list, which makes copy_table fail.
    if (!q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)))
        return names;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

// Copies the columns both sides have, so the two schemas may differ. With id, gid, a in the source
// and id, gid, b in the target, it inserts id and gid with two placeholders and leaves b to its
// default.
bool copy_table(const QSqlDatabase &from, const QSqlDatabase &to, const QString &table)
{
    const QStringList target = columns_of(to, table);
    QStringList columns;
    for (const QString &c : columns_of(from, table)) {
        if (target.contains(c))
            columns << c;
    }
    // Nothing in common, or a table missing on either side, fails the copy instead of passing for
    // an empty table.
    if (columns.isEmpty())
        return false;
    QSqlQuery read(from);
    // Rows are read once in order, so the driver need not cache the whole table.
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table))) {
        qCWarning(lcMethods) << "library copy: reading" << table << read.lastError().text();
        return false;
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery write(to);
    if (!write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        return false;
    while (read.next()) {
        // Both statements were built from the same column list, so position i means the same
        // column in each.
        for (int i = 0; i < columns.size(); ++i)
            write.bindValue(i, read.value(i));
        if (!write.exec()) {
            qCWarning(lcMethods) << "library copy: writing" << table << write.lastError().text();
            return false;
        }
    }
    return true;
}

void remove_with_journals(const QString &path)
{
    QFile::remove(path);
    for (const char *suffix : { "-journal", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

bool open_server_copy(int kind)
{
    // The copy is registered under the library's usual connection name, so lookups by name and
    // kind_of treat it like the library itself.
    const QString name = tavo::library_name(kind);
    const QString path = server_copy_path(kind);
    if (!QFileInfo(path).isFile())
        return false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(path);
        if (db.open()) {
            // The server was tried just now.
            db.driver()->setProperty("server_tried_at", QDateTime::currentMSecsSinceEpoch());
            set_read_only(db,
                tr("Сервер недоступен: библиотека методов открыта из последней копии, изменения не сохраняются."));
            qCWarning(lcMethods) << "server away: library" << name << "opened from" << path;
            return true;
        }
        qCWarning(lcMethods) << "server copy not opened:" << path << db.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return false;
}

} // namespace

QString migrations_folder()
{
    // Loaded here too, since the path may be asked for before any library has been prepared.
    init_library_resources();
    return resources + QStringLiteral("migrations");
}

bool prepare(QSqlDatabase db, int kind, bool *newer)
{
    // An empty library gets the shipped content here, unlike the copies made by write_copy.
    const schema_migrations::result r = apply_with_base(db, kind, true);
    if (newer)
        *newer = r.what == schema_migrations::outcome::newer;
    if (r.what == schema_migrations::outcome::newer) {
        set_read_only(db,
            tr("Библиотека методов обновлена более новой версией программы (схема %1, эта станция знает %2): "
               "изменения не сохраняются.")
                .arg(r.version)
                .arg(r.known));
    } else if (!r.ok()) {
        // The library stays open for reading after a failed update; only the reason set here marks
        // it as not writable.
        set_read_only(db, tr("Библиотеку методов не удалось обновить: изменения не сохраняются."));
    }
    return r.ok();
}

bool open(int kind)
{
    const QString name = tavo::library_name(kind);
    // An existing registration is reported as it is, not reopened, so a closed connection must be
    // removed before this can try again.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false).isOpen();
    const store_engine::location where = store_engine::current_location();
    {
        QSqlDatabase db = store_engine::open_store(name, name, where);
        if (db.isOpen()) {
            // The copy is written only after a successful prepare, so a failed update does not
            // replace the last good one. A copy that cannot be written is logged and does not fail
            // the opening.
            if (prepare(db, kind) && where.on_server && !write_copy(db, kind, server_copy_path(kind)))
                qCWarning(lcMethods) << "server copy of" << name << "not written";
            return true;
        }
        qCWarning(lcMethods) << "library" << name << "not opened:" << db.lastError().text();
    }
    // Frees the name once the handle above is gone, because open_server_copy registers its
    // connection under the same one.
    QSqlDatabase::removeDatabase(name);
    return where.on_server && open_server_copy(kind);
}

QString server_copy_path(int kind)
{
    // The name differs from the working file's, so a server copy does not overwrite a local
    // library.
    return QStringLiteral("%1/%2-server-copy.db3").arg(data_dir(), tavo::library_name(kind));
}

bool write_copy(const QSqlDatabase &db, int kind, const QString &path)
{
    if (!db.isOpen())
        return false;
    // The new file grows under a side name, so the existing copy stays usable until the rename,
    // and also when any step fails.
    const QString part = path + QStringLiteral(".part");
    remove_with_journals(part);
    const QString name = QStringLiteral("library-copy-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase out = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        out.setDatabaseName(part);
        // The base is made without content because the shipped rows would clash with the copied
        // ones. The transaction starts after the schema steps, which run their own, and makes the
        // rows of all tables appear together.
        ok = out.open() && apply_with_base(out, kind, false).ok() && out.transaction();
        for (const char *table : copy_order) {
            if (ok)
                ok = copy_table(db, out, QLatin1String(table));
        }
        ok = ok && out.commit();
        if (!ok)
            out.rollback();
        // Closed before the rename so that SQLite has finished with the file and its journals
        // under the side name.
        out.close();
    }
    QSqlDatabase::removeDatabase(name);
    // rename(2) replaces the old copy in one step: a reader sees the old file or the new one, never a part.
    ok = ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        remove_with_journals(part);
    return ok;
}

bool refresh_copy(const QSqlDatabase &db, int kind, qint64 max_age_ms)
{
    const QFileInfo copy(server_copy_path(kind));
    // A copy changed 30000 ms ago with a limit of 60000 is kept and counts as success; with a
    // limit of 0 that same copy is written again.
    if (copy.exists() && copy.lastModified().msecsTo(QDateTime::currentDateTime()) < max_age_ms)
        return true;
    return write_copy(db, kind, copy.filePath());
}

void changes_begun(const QSqlDatabase &db)
{
    // The method version triggers step a method once per token (see the schema scripts); the server has its
    // own transaction ids. A library without the token table (a file of an older schema) has nothing to step.
    if (store_engine::is_server(db))
        return;
    QSqlQuery q(db);
    // The result is not checked, which lets a library without this table pass.
    q.exec(QStringLiteral("INSERT INTO t_version_tx (n_tx) VALUES (random())"));
}

void changes_ending(const QSqlDatabase &db)
{
    if (store_engine::is_server(db))
        return;
    QSqlQuery q(db);
    // Clears the whole table, so a token from an earlier change does not linger into the next.
    q.exec(QStringLiteral("DELETE FROM t_version_tx"));
}

void changes_committed(const QSqlDatabase &db)
{
    const int kind = kind_of(db);
    // Skips connections that are not libraries and local files. A server copy opened offline is
    // SQLite as well, so it is never rewritten from itself.
    if (kind < 0 || !store_engine::is_server(db))
        return;
    if (!write_copy(db, kind, server_copy_path(kind)))
        qCWarning(lcMethods) << "server copy of" << db.connectionName() << "not written after a change";
}

int kind_of(const QSqlDatabase &db)
{
    // Goes by connection name alone, so the temporary connections of write_copy give -1.
    for (const int kind : { tavo::library_source, tavo::library_charger }) {
        if (db.connectionName() == tavo::library_name(kind))
            return kind;
    }
    return -1;
}

QString read_only_reason(const QSqlDatabase &db)
{
    return db.isValid() && db.driver() ? db.driver()->property(read_only_property).toString() : QString();
}

void set_read_only(const QSqlDatabase &db, const QString &reason)
{
    // The property belongs to the driver, so a const handle is enough to set it and it goes away
    // with the connection. An empty reason makes the library count as writable again.
    if (db.isValid() && db.driver())
        db.driver()->setProperty(read_only_property, reason);
}

} // namespace library_store
