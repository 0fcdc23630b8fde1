#include "reportmigrations.h"

#include "schemamigrations.h"

// The scripts live in this library's own resources; a static library needs them pulled in by name.
static void init_migration_resources()
{
    Q_INIT_RESOURCE(report_migrations);
}

namespace report_migrations {

QString builtin_folder()
{
    init_migration_resources();
    return QStringLiteral(":/report_migrations");
}

int current_version(const QSqlDatabase &db)
{
    return schema_migrations::current_version(db);
}

bool apply(QSqlDatabase db, const QString &folder)
{
    return schema_migrations::apply(db, folder).ok();
}

} // namespace report_migrations
