#pragma once
// How the copy brings each store it touches to this station's schema: through the stores' own upgrade steps.
#include <QSqlDatabase>
#include <QString>

namespace server_copy {

// The store (report store or a method library, by its name) upgraded as its own code does when it opens it.
bool prepare_store(QSqlDatabase &db, const QString &store);
// Whether the store carries a schema newer than this station knows.
bool store_is_newer(const QSqlDatabase &db, const QString &store);

} // namespace server_copy
