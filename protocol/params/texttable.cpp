/*
 * Parses a device line by line into a map from number to trimmed text, reading from its current
 * position to the end.
 */
#include "texttable.h"

#include <QIODevice>

namespace tavo {

text_table_t read_text_table(QIODevice &device)
{
    text_table_t table;
    while (!device.atEnd()) {
        QByteArray bytes = device.readLine();
        // Text from the first zero byte on is dropped, before the line is decoded.
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        // fromUtf8 drops a leading byte order mark.
        const QString line = QString::fromUtf8(bytes);

        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        const uint number = parts.at(0).trimmed().toUInt();
        if (table.contains(number))
            continue;
        table.insert(number, parts.at(1).trimmed());
    }
    return table;
}

} // namespace tavo
