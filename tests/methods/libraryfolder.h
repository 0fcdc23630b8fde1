#pragma once
// A temporary program folder whose data folder holds method libraries made
// for one test; the library connections are dropped when it goes.
#include "libraryfiles.h"
#include "methoddb.h"
#include "paths.h"
#include "stagekinds.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class LibraryFolder
{
public:
    LibraryFolder()
    {
        set_app_dir(dir_.path());
        QDir(dir_.path()).mkpath(QStringLiteral("data"));
    }
    ~LibraryFolder()
    {
        release_method_library(tavo::library_charger);
        release_method_library(tavo::library_source);
        set_app_dir(QString());
    }
    LibraryFolder(const LibraryFolder &) = delete;
    LibraryFolder &operator=(const LibraryFolder &) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

    // An empty library with the shipped schema at path.
    static bool create_empty(const QString &path)
    {
        QFile script(QStringLiteral(CELVANE_METHODS_SCHEMA));
        if (!script.open(QIODevice::ReadOnly))
            return false;
        const QString name = QStringLiteral("schema-") + path;
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ok = db.open();
            const QStringList statements = QString::fromUtf8(script.readAll()).split(QLatin1Char(';'));
            for (const QString &statement : statements) {
                if (ok && statement.contains(QLatin1String("CREATE")))
                    ok = QSqlQuery(db).exec(statement);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    // The working library of a kind, empty.
    bool create_working(int kind) const { return create_empty(library_working_path(kind)); }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir dir_;
};

// Runs a statement on the library and returns the first column of each row as text.
inline QStringList column(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    QStringList values;
    if (!q.exec(sql))
        qWarning() << sql << q.lastError().text();
    while (q.next())
        values << q.value(0).toString();
    return values;
}

inline int count_rows(const QSqlDatabase &db, const QString &table, const QString &where = QString())
{
    const QStringList v = column(db,
        QStringLiteral("SELECT count(*) FROM %1%2")
            .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    return v.isEmpty() ? -1 : v.first().toInt();
}
