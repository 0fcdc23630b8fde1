#pragma once
// The operators', types' and numbers' lists as last read from the shop's server, kept in data/reports-lists-copy.db3
// so that a station whose server is away (or was away when it started) can still name the operator and the battery
// of a report: the outbox stores the report later under the server's own ids, which the copy keeps.
// Used by the lists on the GUI thread only.
#include <QSqlDatabase>
#include <QString>

namespace report_list_copy {

// "data/reports-lists-copy.db3".
QString path();

// The whole table as the server has it now, replacing the copy's in one transaction. Skipped while the copy
// was written less than a moment ago and nothing was written to the table since (the lists are read again on
// every click). The copy remembers which server it came from.
bool save(const QSqlDatabase &server, const QString &table);
// A row of the table was written: the next save copies it however recent the last one was.
void stale(const QString &table);

// The copy of this station's current server, opened; an invalid database when there is none (never read, or
// read from another server).
QSqlDatabase open();
// Closes the copy's connection (tests, and the end of the station).
void close();

} // namespace report_list_copy
