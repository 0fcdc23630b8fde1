#pragma once
// Where a method library lives and how it is kept current: the local file, or a schema of its own on the
// shop's server. This is the one place of the library that knows the two engines apart: schema upgrades, the
// shipped content of a new server library, and the local copy the station falls back on while the server is away.
#include <QSqlDatabase>
#include <QString>

namespace library_store {

// The library's numbered schema scripts.
QString migrations_folder();

// Registers and opens the library of a kind under its connection name, brings its schema up to date and, on
// the server, refreshes the local copy. With the server away the last copy is opened instead, read-only. A
// library whose schema is newer than this station knows is opened read-only too. False when nothing opened.
bool open(int kind);

// The schema steps for a library connection: on a new server schema the shipped content is loaded first.
// Returns the migration outcome as schema_migrations::apply does (ok(), newer…).
bool prepare(QSqlDatabase db, int kind, bool *newer = nullptr);

// data/<kind>-server-copy.db3: the library as last read from the server.
QString server_copy_path(int kind);

// Writes every row of the library db into a new SQLite library file at path, replacing it in one rename only
// when complete. The file carries this station's schema.
bool write_copy(const QSqlDatabase &db, int kind, const QString &path);

// Writes the server copy again when it is older than max_age_ms, so other stations' changes reach it too. A copy
// is a whole read of the library, hence the limit.
bool refresh_copy(const QSqlDatabase &db, int kind, qint64 max_age_ms = 60000);

// The engine's part of a write transaction on a library connection: right after its real begin, right before
// its real commit, and after the commit went through (on the server the local copy is written again, so it
// holds every change this station made).
void changes_begun(const QSqlDatabase &db);
void changes_ending(const QSqlDatabase &db);
void changes_committed(const QSqlDatabase &db);

// The library kind a connection serves, by its name; -1 for any other connection.
int kind_of(const QSqlDatabase &db);

// Why writes to this connection are refused, or empty when they are not.
QString read_only_reason(const QSqlDatabase &db);
// Marks a connection read-only (empty reason: writable again).
void set_read_only(const QSqlDatabase &db, const QString &reason);

} // namespace library_store
