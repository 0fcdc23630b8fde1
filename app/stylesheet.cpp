/*
 * Reads the file as bytes and cuts them at the first NUL before decoding UTF-8; a failed open
 * gives an empty string.
 */
#include "stylesheet.h"

#include <QDebug>
#include <QFile>

QString read_stylesheet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qDebug() << "Cannot open stylesheet file celvane.qss";
    QByteArray bytes = file.isOpen() ? file.readAll() : QByteArray();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}
