#include "reportmigrations.h"

#include "storeengine.h"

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
    return upgrade(db, folder).ok();
}

schema_migrations::result upgrade(QSqlDatabase db, const QString &folder)
{
    // The shipped empty store has the base tables already; a server schema starts empty.
    return schema_migrations::apply(db, folder, store_engine::is_server(db) ? server_base_script() : QString());
}

QString server_base_script()
{
    init_migration_resources();
    return QStringLiteral(":/report_schema/svcreports_schema.sql");
}

} // namespace report_migrations
