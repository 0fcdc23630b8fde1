/*
 * Converts between the three time bytes and colon-separated text, reversing the order both ways:
 * the bytes start with seconds, the text with hours.
 */
#include "hms.h"

#include <QStringList>

namespace tavo {

QString hms_to_text(const hms_t &hms)
{
    const QChar zero(u'0');
    return QStringLiteral("%1:%2:%3")
        .arg(uint(hms[2]), 3, 10, zero)
        .arg(uint(hms[1]), 2, 10, zero)
        .arg(uint(hms[0]), 2, 10, zero);
}

hms_t text_to_hms(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    quint8 read[3] = { 0, 0, 0 }; // hours, minutes, seconds
    // "300:05:07" keeps 300 & 0xFF = 44 hours and returns { 7, 5, 44 }.
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        read[i] = static_cast<quint8>(parts.at(i).trimmed().toUInt());
    return { read[2], read[1], read[0] };
}

} // namespace tavo
