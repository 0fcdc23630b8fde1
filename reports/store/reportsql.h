#pragma once
// The few places where the report store's SQL differs between the embedded files and the shop's server. Every
// other statement of the report code is written once for both.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace report_dialect {

// A time as the store keeps it: local time, ISO 8601 with milliseconds, compared as text. Bound as a string
// on both engines (the server's driver would otherwise write a timestamp of its own form).
QString stored_time(const QDateTime &at);
QVariant time_value(const QDateTime &at);

// " RETURNING id" on the server, to append to an INSERT; read the id with inserted_id() after exec().
QString returning_id(const QSqlDatabase &db);
QVariant inserted_id(QSqlQuery &query);

// "lower(<column>) LIKE lower(<pattern>)": case-insensitive on both engines (the server's LIKE is not).
QString like_ci(const QString &column, const QString &pattern);

// A number as an SQL literal that reads back as the same double or integer on both engines.
QString literal(double value);
QString literal(qint64 value);

// Whether a failed statement failed because the server could not be reached.
bool lost_connection(const QSqlDatabase &db, const QSqlQuery *query = nullptr);

// A session that reads but never writes: every write is refused by the engine itself.
bool set_read_only(QSqlDatabase &db);

} // namespace report_dialect
