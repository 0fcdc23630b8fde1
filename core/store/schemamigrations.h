#pragma once
// Numbered schema scripts of a store ("NNN-what.sql"), each applied once in a transaction of its own and
// recorded in schema_version, so a store made by any earlier version is brought up to date when opened.
// A script meant for one engine only is named "NNN-what.pg.sql" or "NNN-what.sqlite.sql" and takes the place of
// a common script of its number on that engine. On the server, stations that start together take turns.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <map>

namespace schema_migrations {

enum class outcome {
    current, // nothing to do
    upgraded,
    newer, // the store was upgraded by a newer station: nothing was changed, and it must not be written
    failed, // a script failed; its changes were rolled back
};

struct result
{
    outcome what = outcome::failed;
    int version = 0; // the store's version afterwards
    int known = 0; // the highest version the scripts reach
    bool ok() const { return what == outcome::current || what == outcome::upgraded; }
};

// The scripts of folder for one engine, by number.
std::map<int, QString> scripts(const QString &folder, bool server);
// The highest script number in folder; 0 without scripts.
int known_version(const QString &folder);
// The highest version recorded; 0 for a store no script has touched yet.
int current_version(const QSqlDatabase &db);
// Statements of a script: "--" comment lines dropped, split at semicolons outside quotes and $$ bodies.
QStringList statements(const QString &script);

// Applies, in number order, every script of folder above the store's version. base_script, when given, is run
// first on a store that holds no table at all (a new server schema). Stops at the first failing script.
result apply(QSqlDatabase db, const QString &folder, const QString &base_script = QString());

} // namespace schema_migrations
