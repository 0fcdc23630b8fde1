#include "servercopystores.h"
#include "reportdatabase.h"
#include "reportmigrations.h"
#include "schemamigrations.h"
#include "storeengine.h"
namespace server_copy {
bool prepare_store(QSqlDatabase &db, const QString &store)
{
    if (store == ReportDatabase::connection_name)
        return report_migrations::apply(db);
    return !store_engine::is_server(db);
}
bool store_is_newer(const QSqlDatabase &db, const QString &store)
{
    Q_UNUSED(store)
    return schema_migrations::current_version(db) > schema_migrations::known_version(report_migrations::builtin_folder());
}
}
