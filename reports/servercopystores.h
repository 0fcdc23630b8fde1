#pragma once
// How the copy brings each store it touches to this station's schema: through the stores' own upgrade steps.
#include <QSqlDatabase>
#include <QString>

namespace server_copy {

// The store (the report store or a method library, by its name) upgraded as its own code does when it opens
// it. False when that failed; newer then tells a store a newer station upgraded, which this one must not write.
bool prepare_store(QSqlDatabase &db, const QString &store, bool &newer);

} // namespace server_copy
