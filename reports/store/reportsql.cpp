/*
 * Hides the differences between the embedded store and the server behind one set of calls. Most
 * functions ask store_engine which engine the connection uses and pick a statement or hand the
 * work on. Nothing is kept between calls. Failures come back as false or an invalid QVariant, so
 * callers must check the result.
 */
#include "reportsql.h"

#include "storeengine.h"

#include "logging.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

namespace report_dialect {

QString stored_time(const QDateTime &at)
{
    return at.toString(Qt::ISODateWithMs);
}

QVariant time_value(const QDateTime &at)
{
    // An invalid time becomes a null of string type, so the column gets NULL and not an empty
    // text.
    return at.isValid() ? QVariant(stored_time(at)) : QVariant(QVariant::String);
}

QString returning_id(const QSqlDatabase &db)
{
    return store_engine::returning_id(db);
}

QVariant inserted_id(QSqlQuery &query)
{
    return store_engine::inserted_id(query);
}

QVariant reserved_id(const QSqlDatabase &db, const QString &table)
{
    if (!store_engine::is_server(db))
        return QVariant();
    QSqlQuery q(db);
    // The table name is bound as a value, as pg_get_serial_sequence takes it as text. nextval uses
    // up the id even if the row is never written, so gaps in the ids are normal.
    if (!q.prepare(QStringLiteral("SELECT nextval(pg_get_serial_sequence(:table, 'id'))")))
        return QVariant();
    q.bindValue(QStringLiteral(":table"), table);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

QString like_ci(const QString &column, const QString &pattern)
{
    return QStringLiteral("lower(%1) LIKE lower(%2)").arg(column, pattern);
}

QString literal(double value)
{
    // The shortest text that reads back as exactly this double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString literal(qint64 value)
{
    return QString::number(value);
}

namespace {
bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qCDebug(lcReports) << q.lastError().text();
    return false;
}
} // namespace

bool insert_number_rows(QSqlDatabase &db, const QString &table, const QVector<number_column> &columns)
{
    // Nothing to insert counts as success. Only the first column is checked, as its length stands
    // for all.
    if (columns.isEmpty() || columns.first().values.isEmpty())
        return true;
    QStringList names;
    for (const number_column &c : columns)
        names << c.name;
    const QString head = QStringLiteral("INSERT INTO %1 (%2) ").arg(table, names.join(QStringLiteral(", ")));
    if (store_engine::is_server(db)) {
        QStringList arrays;
        // Values 1, 2 and 3 of a bigint column become '{1,2,3}'::bigint[]. They go into the text
        // unquoted, so they must be plain number literals.
        for (const number_column &c : columns)
            arrays << QStringLiteral("'{%1}'::%2[]").arg(c.values.join(QLatin1Char(',')), c.server_type);
        return run(db, head + QStringLiteral("SELECT * FROM unnest(%1)").arg(arrays.join(QStringLiteral(", "))));
    }
    constexpr int rows_per_insert = 1000;
    const int rows = columns.first().values.size();
    // 2500 rows make three statements: 0 to 999, 1000 to 1999 and 2000 to 2499. A failure stops
    // the loop but does not undo earlier batches; that is left to a transaction of the caller.
    for (int first = 0; first < rows; first += rows_per_insert) {
        QStringList tuples;
        for (int r = first; r < std::min(rows, first + rows_per_insert); ++r) {
            QStringList row;
            for (const number_column &c : columns)
                row << c.values.at(r);
            tuples << QLatin1Char('(') + row.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        if (!run(db, head + QStringLiteral("VALUES ") + tuples.join(QLatin1Char(','))))
            return false;
    }
    return true;
}

bool lost_connection(const QSqlDatabase &db, const QSqlQuery *query)
{
    return store_engine::is_connection_error(db, query);
}

bool set_read_only(QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(store_engine::is_server(db) ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
                                              : QStringLiteral("PRAGMA query_only = ON"));
}

} // namespace report_dialect
