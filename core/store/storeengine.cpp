/*
 * Opens a store by name, either as a SQLite file in the data folder or as a schema of a PostgreSQL
 * database, and gives callers a QSqlDatabase in both cases. The chosen location is kept under a
 * mutex and copied out; open_store() uses it to pick the driver, configure and open the connection
 * and, on the server, create and select the schema. Failure shows only in the returned handle, so
 * callers check isOpen(). Further helpers level out the engines' differences in fetching a new
 * row's id and in recognizing a lost connection.
 */
#include "storeengine.h"

#include "logging.h"
#include "paths.h"

#include <QJsonValue>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace store_engine {

namespace {
QMutex location_mutex;
location &stored_location()
{
    static location where;
    return where;
}

const QString server_driver = QStringLiteral("QPSQL");

// Store names are the program's own fixed words; anything else never reaches a statement.
bool valid_schema_name(const QString &store)
{
    // The name is pasted into CREATE SCHEMA and SET search_path, because an identifier cannot be a
    // bound value. One letter and up to 62 more characters keep within PostgreSQL's limit of 63
    // bytes.
    static const QRegularExpression plain(QStringLiteral("^[a-z][a-z0-9_]{0,62}$"));
    return plain.match(store).hasMatch();
}

// libpq's conninfo value quoting: single quotes around, backslash before ' and \.
QString conninfo_value(const QString &value)
{
    QString v = value;
    // Backslashes go first; in the other order the ones just added before quotes would be doubled.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Qt's driver joins its options with spaces after turning ';' into ' ', so values must not hold either.
QString connect_options(const server_settings &s)
{
    QStringList options;
    // An unknown mode, like a service name with other characters below, is left out without a
    // message, and the connection is tried without it.
    if (ssl_modes().contains(s.sslmode))
        options << QStringLiteral("sslmode=") + s.sslmode;
    if (s.connect_timeout > 0)
        options << QStringLiteral("connect_timeout=%1").arg(s.connect_timeout);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!s.service.isEmpty() && plain.match(s.service).hasMatch())
        options << QStringLiteral("service=") + s.service;
    options << QStringLiteral("application_name=celvane");
    // A server that stops answering without refusing (a pulled cable) is given up within about half a minute,
    // idle or in the middle of a statement, instead of when the system's TCP gives up after many minutes.
    options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=%1").arg(keepalive::idle_s)
            << QStringLiteral("keepalives_interval=%1").arg(keepalive::interval_s)
            << QStringLiteral("keepalives_count=%1").arg(keepalive::count)
            << QStringLiteral("tcp_user_timeout=%1").arg(keepalive::unanswered_ms);
    return options.join(QLatin1Char(';'));
}

void configure_server(QSqlDatabase &db, const server_settings &s)
{
    // No password is set here; libpq then turns to its own sources, such as the PGPASSWORD
    // variable or the password file.
    db.setHostName(s.host);
    if (s.port > 0)
        db.setPort(s.port);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    db.setConnectOptions(connect_options(s));
}

// Creates the store's schema if needed and points this connection at it. search_path is set after
// the commit and lasts for the session, so later statements can use bare table names and
// current_schema() gives the store. On failure the connection is left open for the caller to
// close.
bool prepare_schema(QSqlDatabase &db, const QString &store)
{
    if (!valid_schema_name(store)) {
        qCWarning(lcApp) << "store name refused:" << store;
        return false;
    }
    QSqlQuery q(db);
    // Several stations may start at once; the schema is made under a lock held for this transaction only.
    const bool ok = db.transaction()
        && q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('celvane schema ' || '%1'))").arg(store))
        && q.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(store)) && db.commit()
        && q.exec(QStringLiteral("SET search_path TO %1").arg(store));
    if (!ok) {
        qCWarning(lcApp) << "server store not prepared:" << store << q.lastError().text();
        db.rollback();
    }
    return ok;
}
} // namespace

// Writes the settings in conninfo form and leaves out an empty service or user, for example:
// host='db' port=5432 dbname='shop' sslmode=prefer.
QString server_settings::describe() const
{
    QStringList parts;
    if (!service.isEmpty())
        parts << QStringLiteral("service=") + conninfo_value(service);
    parts << QStringLiteral("host=") + conninfo_value(host) << QStringLiteral("port=%1").arg(port)
          << QStringLiteral("dbname=") + conninfo_value(database);
    if (!user.isEmpty())
        parts << QStringLiteral("user=") + conninfo_value(user);
    parts << QStringLiteral("sslmode=") + sslmode;
    return parts.join(QLatin1Char(' '));
}

bool server_settings::operator==(const server_settings &o) const
{
    return host == o.host && port == o.port && database == o.database && user == o.user && sslmode == o.sslmode
        && service == o.service && connect_timeout == o.connect_timeout;
}

QStringList ssl_modes()
{
    return { QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"), QStringLiteral("require"),
        QStringLiteral("verify-ca"), QStringLiteral("verify-full") };
}

// Falls back field by field, so a missing or unusable entry does not spoil the others: port 70000
// becomes the default port, an unknown sslmode the default mode. Any engine other than "server"
// means the local file.
location location::from_json(const QJsonObject &object)
{
    location where;
    const server_settings defaults;
    where.on_server = object.value(QStringLiteral("engine")).toString() == QLatin1String("server");
    server_settings &s = where.server;
    s.host = object.value(QStringLiteral("host")).toString(defaults.host);
    const int port = object.value(QStringLiteral("port")).toInt(defaults.port);
    s.port = port > 0 && port <= 65535 ? port : defaults.port;
    s.database = object.value(QStringLiteral("database")).toString(defaults.database);
    s.user = object.value(QStringLiteral("user")).toString();
    const QString mode = object.value(QStringLiteral("sslmode")).toString(defaults.sslmode);
    s.sslmode = ssl_modes().contains(mode) ? mode : defaults.sslmode;
    s.service = object.value(QStringLiteral("service")).toString();
    const int timeout = object.value(QStringLiteral("connect_timeout")).toInt(defaults.connect_timeout);
    s.connect_timeout = timeout > 0 ? timeout : defaults.connect_timeout;
    return where;
}

// The server's settings are written for a local store too, so they survive a switch to local and
// back.
QJsonObject location::to_json() const
{
    QJsonObject o;
    o.insert(QStringLiteral("engine"), on_server ? QStringLiteral("server") : QStringLiteral("local"));
    o.insert(QStringLiteral("host"), server.host);
    o.insert(QStringLiteral("port"), server.port);
    o.insert(QStringLiteral("database"), server.database);
    o.insert(QStringLiteral("user"), server.user);
    o.insert(QStringLiteral("sslmode"), server.sslmode);
    o.insert(QStringLiteral("service"), server.service);
    o.insert(QStringLiteral("connect_timeout"), server.connect_timeout);
    return o;
}

void set_location(const location &where)
{
    QMutexLocker lock(&location_mutex);
    stored_location() = where;
}

location current_location()
{
    QMutexLocker lock(&location_mutex);
    return stored_location();
}

QSqlDatabase open_store(const QString &store, const QString &connection_name)
{
    return open_store(store, connection_name, current_location());
}

namespace {
// Connections whose last opening failed: a server away is logged when it goes and when it is back, not on every
// try (the views try on every click, the outbox on every pass).
QMutex unopened_mutex;
QSet<QString> unopened;

// Whether the connection's opening changed from the last try's: worth a line in the log.
bool opening_changed(const QString &connection_name, bool opened)
{
    QMutexLocker lock(&unopened_mutex);
    // remove() tells whether the name was in the set, so a connection that opens at its first try
    // logs nothing.
    if (opened)
        return unopened.remove(connection_name);
    if (unopened.contains(connection_name))
        return false;
    unopened.insert(connection_name);
    return true;
}
} // namespace

QSqlDatabase open_store(const QString &store, const QString &connection_name, const location &where)
{
    const QString driver = where.on_server ? server_driver : QStringLiteral("QSQLITE");
    // The false keeps database() from opening the connection before it has been configured below.
    QSqlDatabase db = QSqlDatabase::contains(connection_name) ? QSqlDatabase::database(connection_name, false)
                                                              : QSqlDatabase::addDatabase(driver, connection_name);
    // An open connection is returned without a look at where, so a new location takes effect only
    // once the connection has been closed.
    if (db.isOpen())
        return db;
    // The driver is fixed when a connection is added. To switch engines the name must first be
    // removed from QSqlDatabase; until then the caller gets the closed handle.
    if (db.driverName() != driver) {
        qCWarning(lcApp) << "connection" << connection_name << "is registered for another engine";
        return db;
    }
    if (where.on_server)
        configure_server(db, where.server);
    else
        db.setDatabaseName(data_file_path(store));
    if (!db.open()) {
        if (opening_changed(connection_name, false))
            qCWarning(lcApp) << "store not opened:" << store << db.lastError().text();
        return db;
    }
    if (opening_changed(connection_name, true))
        qCInfo(lcApp) << "store opened again:" << store;
    // Without its schema selected the connection would send bare table names to whatever
    // search_path the server gives it, so it is closed and counts as not opened.
    if (where.on_server && !prepare_schema(db, store))
        db.close();
    return db;
}

bool is_server(const QSqlDatabase &db)
{
    return db.driverName() == server_driver;
}

// Tries the settings on a connection of its own with a unique name, so open stores are not
// disturbed and two probes cannot collide.
probe_result probe(const server_settings &server)
{
    probe_result result;
    const QString name = QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(server_driver, name);
        // Not valid here means that the QPSQL driver could not be loaded.
        if (!db.isValid()) {
            result.error = db.lastError().text();
        } else {
            configure_server(db, server);
            if (!db.open()) {
                result.error = db.lastError().databaseText().trimmed();
                if (result.error.isEmpty())
                    result.error = db.lastError().text();
            } else {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT version()")) && q.next()) {
                    result.ok = true;
                    result.version = q.value(0).toString();
                } else {
                    result.error = q.lastError().text();
                }
                db.close();
            }
        }
    }
    // The block above has ended the lifetime of db and its query; removing a connection still in
    // use makes Qt warn and leaves those objects unusable.
    QSqlDatabase::removeDatabase(name);
    return result;
}

QString returning_id(const QSqlDatabase &db)
{
    return is_server(db) ? QStringLiteral(" RETURNING id") : QString();
}

// Works together with returning_id(): on PostgreSQL the id is a result row of the INSERT, so the
// statement must have been built with that suffix and already executed. next() consumes the row,
// so call this once per insert. Without a row the result is an invalid QVariant.
QVariant inserted_id(QSqlQuery &query)
{
    if (query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        return query.next() ? query.value(0) : QVariant();
    return query.lastInsertId();
}

// Tells a lost server from a statement that failed for its own reasons, going from the handle's
// state over the driver's error type and the SQLSTATE to the message text. A SQLite store gives
// false. Without a query the connection's own last error is examined.
bool is_connection_error(const QSqlDatabase &db, const QSqlQuery *query)
{
    if (!is_server(db))
        return false;
    if (!db.isOpen())
        return true;
    const QSqlError error = query ? query->lastError() : db.lastError();
    if (error.type() == QSqlError::ConnectionError)
        return true;
    // SQLSTATE class 08 is a connection exception; 57P01-57P03 mean the server is shutting down or starting.
    const QString code = error.nativeErrorCode();
    // 57P01 matches; 23505, a unique violation, goes on to the text check.
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")))
        return true;
    // libpq reports a dropped connection without a state.
    const QString text = error.databaseText();
    return text.contains(QLatin1String("server closed the connection"))
        || text.contains(QLatin1String("no connection to the server"))
        || text.contains(QLatin1String("terminating connection"));
}

} // namespace store_engine
