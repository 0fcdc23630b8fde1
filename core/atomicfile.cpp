#include "atomicfile.h"

#include <QFileInfo>
#include <QSaveFile>

bool write_file_atomically(const QString &path, const QByteArray &bytes)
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
    // commit() does not notice a buffered write that fails when flushed (a full disk):
    // flush first, and without a commit the temporary file is dropped.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return file.commit();
}
