/*
 * Stores a parameter value as raw little-endian bytes and turns it into numbers on request. The
 * makers fill the array and its size together; the readers go through valid_size, which counts an
 * out-of-range size as 0, so a corrupt size never leads them past the array. No type is kept with
 * the bytes, so the caller must pick the reader that fits the parameter.
 */
#include "param_variant.h"

#include <QtEndian>
#include <cstring>

namespace tavo {

bool param_variant::assign(const void *data, int length)
{
    if (length < 0 || quint32(length) > capacity || (length > 0 && !data))
        return false;
    // Clears what a longer earlier value left behind. The source must not lie inside this array,
    // as it is wiped before the copy.
    std::memset(value, 0, capacity);
    if (length > 0)
        std::memcpy(value, data, static_cast<size_t>(length));
    size = quint32(length);
    return true;
}

param_variant param_variant::from_bytes(const QByteArray &bytes, bool *ok)
{
    // Stays empty when assign refuses the bytes, so without ok a refusal looks the same as empty
    // input.
    param_variant v;
    const bool assigned = v.assign(bytes.constData(), bytes.size());
    if (ok)
        *ok = assigned;
    return v;
}

param_variant param_variant::from_u8(quint8 v)
{
    return from_bytes(QByteArray(1, char(v)));
}

param_variant param_variant::from_u16(quint16 v)
{
    param_variant p;
    qToLittleEndian(v, p.value);
    p.size = sizeof(v);
    return p;
}

param_variant param_variant::from_u32(quint32 v)
{
    param_variant p;
    qToLittleEndian(v, p.value);
    p.size = sizeof(v);
    return p;
}

param_variant param_variant::from_i32(qint32 v)
{
    return from_u32(quint32(v));
}

QByteArray param_variant::bytes() const
{
    return QByteArray(reinterpret_cast<const char *>(value), int(valid_size()));
}

quint64 param_variant::read_unsigned(quint32 width) const
{
    // Bytes 34 12 read with width 4 give 0x1234. A width above 8 would shift past the 64-bit
    // result.
    const quint32 n = qMin(width, valid_size());
    quint64 v = 0;
    for (quint32 i = 0; i < n; ++i)
        v |= quint64(value[i]) << (8 * i);
    return v;
}

quint8 param_variant::to_u8() const
{
    return quint8(read_unsigned(1));
}

quint16 param_variant::to_u16() const
{
    return quint16(read_unsigned(2));
}

quint32 param_variant::to_u32() const
{
    return quint32(read_unsigned(4));
}

double param_variant::to_fixed() const
{
    qint64 v = 0;
    // The size picks the signed type, so the sign bit is found in the right byte: 2E FB is -1234
    // and gives -1.234.
    switch (valid_size()) {
    case 1:
        v = qint8(value[0]);
        break;
    case 2:
        v = qFromLittleEndian<qint16>(value);
        break;
    case 4:
        v = qFromLittleEndian<qint32>(value);
        break;
    case 8:
        v = qFromLittleEndian<qint64>(value);
        break;
    default:
        return 0.0;
    }
    // Past 2^53 a double cannot hold the count itself: whole units and
    // thousandths are then converted apart so the fraction survives.
    constexpr qint64 exact = qint64(1) << 53;
    if (v > -exact && v < exact)
        return double(v) / 1000.0;
    return double(v / 1000) + double(v % 1000) / 1000.0;
}

QVector<qint32> param_variant::to_i32_list() const
{
    // Ten bytes give two numbers; the odd two at the end are left out.
    const quint32 n = valid_size() / 4;
    QVector<qint32> list;
    list.reserve(int(n));
    for (quint32 i = 0; i < n; ++i)
        list.append(qFromLittleEndian<qint32>(value + 4 * i));
    return list;
}

std::array<qint8, 3> param_variant::to_triple() const
{
    const quint64 v = read_unsigned(3);
    return { qint8(v & 0xFF), qint8((v >> 8) & 0xFF), qint8((v >> 16) & 0xFF) };
}

hms_t param_variant::to_hms() const
{
    const quint64 v = read_unsigned(3);
    return { quint8(v & 0xFF), quint8((v >> 8) & 0xFF), quint8((v >> 16) & 0xFF) };
}

bool operator==(const param_variant &a, const param_variant &b)
{
    return a.size == b.size && std::memcmp(a.value, b.value, a.valid_size()) == 0;
}

} // namespace tavo
