#pragma once
// Numbered schema scripts of the report store ("NNN-what.sql"), each applied once in a transaction of its own
// and recorded in schema_version, so a store made by any earlier version is brought up to date when opened.
#include "schemamigrations.h"

#include <QSqlDatabase>
#include <QString>

namespace report_migrations {

// The scripts the program carries.
QString builtin_folder();
// The highest version recorded; 0 for a store no script has touched yet.
int current_version(const QSqlDatabase &db);
// Applies, in number order, every script of folder above the current version. Stops at the first failing
// script, whose changes are rolled back; false then.
bool apply(QSqlDatabase db, const QString &folder = builtin_folder());
// The same, telling a store upgraded by a newer station apart. A new server schema first gets the base tables.
schema_migrations::result upgrade(QSqlDatabase db, const QString &folder = builtin_folder());
// The tables a new server schema starts from, twins of those of the shipped empty store.
QString server_base_script();

} // namespace report_migrations
