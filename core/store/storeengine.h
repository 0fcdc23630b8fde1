#pragma once
// Where the station's stores live: the embedded SQLite files in the data folder (the default), or one
// PostgreSQL database shared by the shop's stations, each store in a schema of its own name. This is the one
// place that knows how a store is reached; the few dialect differences its callers meet are the helpers below.
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace store_engine {

// No password here: libpq takes it from its password file (~/.pgpass, PGPASSFILE), a service file
// (PGSERVICEFILE) or the environment, so the settings file never holds one.
struct server_settings
{
    QString host = QStringLiteral("localhost");
    int port = 5432;
    QString database = QStringLiteral("celvane");
    QString user; // empty: libpq's default (PGUSER, else the login name)
    // libpq's names: disable, allow, prefer, require, verify-ca, verify-full.
    QString sslmode = QStringLiteral("prefer");
    // A service of the libpq service file; when set, it supplies what the fields above leave empty.
    QString service;
    int connect_timeout = 5; // seconds

    // "host=… port=… …" as libpq reads it, minus the password; for messages and logs.
    QString describe() const;
    bool operator==(const server_settings &o) const;
    bool operator!=(const server_settings &o) const { return !(*this == o); }
};

QStringList ssl_modes();

// How a server connection notices a peer that went silent: probes after idle_s of quiet, every interval_s,
// given up after count unanswered; data sent and not acknowledged for unanswered_ms ends the connection too.
namespace keepalive {
constexpr int idle_s = 10;
constexpr int interval_s = 5;
constexpr int count = 3;
constexpr int unanswered_ms = 20000;
} // namespace keepalive

struct location
{
    bool on_server = false;
    server_settings server;

    // The "store" object of the settings file: {"engine": "local"|"server", "host", "port", "database",
    // "user", "sslmode", "service"}. Unknown or missing values fall back to the defaults.
    static location from_json(const QJsonObject &object);
    QJsonObject to_json() const;
    bool operator==(const location &o) const { return on_server == o.on_server && server == o.server; }
    bool operator!=(const location &o) const { return !(*this == o); }
};

// Set once at start from the settings (and by tests); stores opened afterwards follow it.
void set_location(const location &where);
location current_location();

// The store's connection under connection_name, opened: data/<store>.db3 locally, or the server database
// with the schema <store> created when missing and made the connection's search path. An unopened database
// (see lastError()) when it cannot be reached. An existing open connection of that name is returned as it is.
QSqlDatabase open_store(const QString &store, const QString &connection_name);
// The same, for a location other than the current one (the one-time copy to a server, tests).
QSqlDatabase open_store(const QString &store, const QString &connection_name, const location &where);

bool is_server(const QSqlDatabase &db);

// What "Проверить" reports: the server's version, or libpq's exact error.
struct probe_result
{
    bool ok = false;
    QString version; // e.g. "PostgreSQL 15.10 (Debian 15.10-0+deb12u1) on x86_64-pc-linux-gnu, …"
    QString error;
};
probe_result probe(const server_settings &server);

// Inserts: append returning_id(db) to an INSERT's text, then read the new row's id with inserted_id() after
// exec(). The server's driver has no last insert id for tables without OIDs.
QString returning_id(const QSqlDatabase &db);
QVariant inserted_id(QSqlQuery &query);

// Whether an error says the server went away (connection lost or refused) rather than the statement failing.
bool is_connection_error(const QSqlDatabase &db, const QSqlQuery *query = nullptr);

} // namespace store_engine
