#pragma once
// Whole library files: export of the working library into a folder and
// import of a file as the working library of a kind. The choosers and
// message boxes sit with the editor that offers these actions.
#include <QString>

// "cmethods.db3" or "pmethods.db3".
QString library_file_name(int kind);
// <program folder>/data/<file name>.
QString library_working_path(int kind);

enum class export_result {
    done,
    exists, // an existing file is never overwritten
    failed,
};
// A consistent copy of the open library, under its own file name, in folder;
// from the server, a library file with the same rows.
export_result export_library(int kind, const QString &folder);

// Where the library a kind had before the last import is kept.
QString library_backup_path(int kind);

// Why a file cannot serve as the library of a kind, or empty when it can: it
// must open as SQLite, pass the integrity check, hold every library table
// with its columns, and not be the library of the other kind. The file is
// only read.
QString check_library_file(int kind, const QString &path);

// Why no file can be imported now, or empty: a library kept on the server is
// the whole shop's, and a file never replaces it from one station.
QString import_refusal();

// Replaces the working library of a kind by a consistent copy of source,
// after check_library_file accepts it (otherwise refusal receives the reason
// and nothing changes). The copy is made beside the working file first; only
// a complete copy replaces it, and the replaced library is kept as the backup
// (one generation). Every holder of the connection is told to let go before
// the swap, and the connection is registered again afterwards whatever the
// outcome.
bool import_library(int kind, const QString &source, QString *refusal = nullptr);
