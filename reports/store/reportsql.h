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

// The id a new row of a list will have, taken before the row is written: the server's driver cannot tell a list
// model the id of the row it inserted, so the row is written with its id. Invalid on the embedded store, where
// the model learns the id by itself.
QVariant reserved_id(const QSqlDatabase &db, const QString &table);

// "lower(<column>) LIKE lower(<pattern>)": case-insensitive on both engines (the server's LIKE is not).
QString like_ci(const QString &column, const QString &pattern);

// A column of numbers to insert: its name, its type on the server, and one literal() per row.
struct number_column
{
    QString name;
    QString server_type; // "bigint", "integer", "double precision"
    QStringList values;
};
// Rows of numbers, thousands at a time: on the server as arrays the statement unnests (a multi-row VALUES list
// of thousands of rows takes the server longer to parse than to store), on the embedded store as multi-row
// VALUES. Every column holds as many values as the first.
bool insert_number_rows(QSqlDatabase &db, const QString &table, const QVector<number_column> &columns);

// A number as an SQL literal that reads back as the same double or integer on both engines.
QString literal(double value);
QString literal(qint64 value);

// Whether a failed statement failed because the server could not be reached.
bool lost_connection(const QSqlDatabase &db, const QSqlQuery *query = nullptr);

// A session that reads but never writes: every write is refused by the engine itself.
bool set_read_only(QSqlDatabase &db);

} // namespace report_dialect
