#pragma once
// Where the program's files live: JSON files beside the executable and the
// databases in its data folder.
#include <QString>

// "<dir>/<application name><suffix>.json"
QString app_file_path(const QString &suffix);

// Path of data/<name>.db3, copied out of the embedded ":/data/<name>.db3"
// when the file is missing. A failed copy is not reported: the caller's open
// of the database reports it.
QString data_file_path(const QString &name);

// The folder the two functions above work in: the executable's folder unless
// a test has pointed it elsewhere.
QString app_dir();
void set_app_dir(const QString &dir);
