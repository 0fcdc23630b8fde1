#include "reportmigrations.h"

#include "logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <map>

// The scripts live in this library's own resources; a static library needs them pulled in by name.
static void init_migration_resources()
{
    Q_INIT_RESOURCE(report_migrations);
}

namespace report_migrations {

namespace {
// Statements of a script: comment lines dropped, split at semicolons (the scripts hold no triggers).
QStringList statements(const QString &script)
{
    QStringList kept;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            kept << line;
    }
    QStringList out;
    const QStringList parts = kept.join(QLatin1Char('\n')).split(QLatin1Char(';'));
    for (const QString &p : parts) {
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    }
    return out;
}

bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qCDebug(lcReports) << "schema change failed:" << q.lastError().text() << sql;
    return false;
}
} // namespace

QString builtin_folder()
{
    init_migration_resources();
    return QStringLiteral(":/report_migrations");
}

int current_version(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool apply(QSqlDatabase db, const QString &folder)
{
    if (!db.isOpen())
        return false;
    const QRegularExpression numbered(QStringLiteral("^(\\d{3})-.+\\.sql$"));
    std::map<int, QString> scripts;
    const QStringList names = QDir(folder).entryList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = numbered.match(name);
        if (m.hasMatch())
            scripts.emplace(m.captured(1).toInt(), name);
    }
    if (!run(db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY NOT NULL, "
                           "name TEXT NOT NULL, applied TEXT NOT NULL)")))
        return false;
    const int version = current_version(db);
    for (const auto &[number, name] : scripts) {
        if (number <= version)
            continue;
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcReports) << "schema script not readable:" << file.fileName();
            return false;
        }
        const QStringList sql = statements(QString::fromUtf8(file.readAll()));
        if (!db.transaction())
            return false;
        bool ok = true;
        for (const QString &s : sql) {
            if (!(ok = run(db, s)))
                break;
        }
        if (ok) {
            QSqlQuery record(db);
            ok = record.prepare(QStringLiteral(
                     "INSERT INTO schema_version (version, name, applied) VALUES (:version, :name, :applied)"));
            record.bindValue(QStringLiteral(":version"), number);
            record.bindValue(QStringLiteral(":name"), name);
            record.bindValue(QStringLiteral(":applied"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
            ok = ok && record.exec();
        }
        if (!ok || !db.commit()) {
            qCDebug(lcReports) << "schema script rolled back:" << name << db.lastError().text();
            db.rollback();
            return false;
        }
    }
    return true;
}

} // namespace report_migrations
