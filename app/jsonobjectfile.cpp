#include "jsonobjectfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

JsonFileState read_json_object(const QString &path, QJsonObject *object)
{
    *object = QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return JsonFileState::Missing;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return JsonFileState::Invalid;
    *object = document.object();
    return JsonFileState::Read;
}

bool write_json_object(const QString &path, const QJsonObject &object)
{
    const QFileInfo info(path);
    // A rename would replace even a file nobody may write, and root may write anything:
    // the permission bits are what mark a file as not to be touched.
    const auto write_bits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (info.exists() && (!info.isWritable() || !(info.permissions() & write_bits)))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // commit() does not notice a buffered write that fails when flushed (a full disk):
    // flush first, and without a commit the temporary file is dropped.
    if (file.write(text) != text.size() || !file.flush())
        return false;
    return file.commit();
}
