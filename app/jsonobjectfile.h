#pragma once
// A JSON object kept in a file: read it whole, or replace it atomically.
#include <QJsonObject>
#include <QString>

enum class JsonFileState {
    Missing, // no file, or it cannot be opened
    Invalid, // empty, unparsable, or not an object
    Read,
};

// Fills object with the file's top-level object; empty unless the state is Read.
JsonFileState read_json_object(const QString &path, QJsonObject *object);

// Writes the object, indented, to a temporary file that then replaces the old one, so a failed
// write leaves the old file whole. A file marked read-only is left alone. False on any failure.
bool write_json_object(const QString &path, const QJsonObject &object);
