/*
 * Upgrades one store, picked by name: the report store runs its migrations, while another name is
 * prepared as a library, kind 0 on a match and kind 1 otherwise.
 */
#include "servercopystores.h"

#include "librarystore.h"
#include "reportdatabase.h"
#include "reportmigrations.h"
#include "schemamigrations.h"
#include "stagekinds.h"

namespace server_copy {

bool prepare_store(QSqlDatabase &db, const QString &store, bool &newer)
{
    newer = false;
    if (store == ReportDatabase::connection_name) {
        const schema_migrations::result r = report_migrations::upgrade(db);
        newer = r.what == schema_migrations::outcome::newer;
        return r.ok();
    }
    return library_store::prepare(db, store == tavo::library_name(0) ? 0 : 1, &newer);
}

} // namespace server_copy
