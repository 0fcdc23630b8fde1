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
// A consistent copy of the open library, under its own file name, in folder.
export_result export_library(int kind, const QString &folder);

// Replaces the working library of a kind by a copy of source. The source is
// copied beside the working file first; only a complete copy replaces it, so
// a failed import leaves the old library in place. Every holder of the
// connection is told to let go before the swap, and the connection is
// registered again afterwards whatever the outcome.
bool import_library(int kind, const QString &source);
