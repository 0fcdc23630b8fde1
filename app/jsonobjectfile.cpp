/*
 * Reads a whole JSON object from disk and replaces one atomically, telling a file that cannot be
 * opened from one that holds no object.
 */
#include "jsonobjectfile.h"

#include "atomicfile.h"

#include <QFile>
#include <QJsonDocument>

JsonFileState read_json_object(const QString &path, QJsonObject *object)
{
    *object = QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return JsonFileState::Missing;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A top-level array ends here too, with the caller's object already emptied.
    if (!document.isObject())
        return JsonFileState::Invalid;
    *object = document.object();
    return JsonFileState::Read;
}

bool write_json_object(const QString &path, const QJsonObject &object)
{
    return write_file_atomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
}
