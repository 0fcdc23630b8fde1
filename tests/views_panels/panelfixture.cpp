/*
 * Builds report values as little-endian bytes whatever the host's byte order, and joins each
 * cell's voltage and temperature into an eight-byte record.
 */
#include "panelfixture.h"

#include <QtEndian>

namespace panels_testing {

QByteArray u16_le(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray u32_le(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray i32_le(qint32 v)
{
    return u32_le(quint32(v));
}

QByteArray cell_records(const QList<quint32> &millivolts, const QList<qint32> &millidegrees)
{
    QByteArray bytes;
    // value(i) gives 0 where the temperature list is shorter, while at(i) would assert.
    for (int i = 0; i < millivolts.size(); ++i)
        bytes += u32_le(millivolts.at(i)) + i32_le(millidegrees.value(i));
    return bytes;
}

} // namespace panels_testing
