#pragma once
// Where the program's files live. A program whose own folder it may write (a build folder) keeps its JSON
// files beside itself and its databases in a data folder there; an installed program keeps them under the
// user's configuration and data folders instead. Every file path comes from here.
#include <QString>

// "<config folder>/<application name><suffix>.json"; the folder is created when missing.
QString app_file_path(const QString &suffix);

// Path of data/<name>.db3, copied out of the embedded ":/data/<name>.db3"
// when the file is missing. A failed copy is not reported: the caller's open
// of the database reports it.
QString data_file_path(const QString &name);

// The folder holding the databases, created when missing.
QString data_dir();

// Copies every embedded database that the data folder lacks; an installed station does this at start, so
// the user's folders hold its files from the first run.
void copy_missing_databases();

// True while the files live beside the program: its folder is writable and is not an installed
// program's "bin" folder (one with a "share" folder beside it), which stays the system's even for root.
bool files_beside_program();

// The program's folder: the executable's folder unless a test has pointed it
// elsewhere.
QString app_dir();
void set_app_dir(const QString &dir);
