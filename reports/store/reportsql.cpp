#include "reportsql.h"

#include "storeengine.h"

#include <QLocale>
#include <QSqlQuery>

namespace report_dialect {

QString stored_time(const QDateTime &at)
{
    return at.toString(Qt::ISODateWithMs);
}

QVariant time_value(const QDateTime &at)
{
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

bool lost_connection(const QSqlDatabase &db, const QSqlQuery *query)
{
    return store_engine::is_connection_error(db, query);
}

bool set_read_only(QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(store_engine::is_server(db)
            ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")
            : QStringLiteral("PRAGMA query_only = ON"));
}

} // namespace report_dialect
