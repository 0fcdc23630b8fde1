#pragma once
// One parameter value: up to 128 bytes exactly as they travel, numbers
// little-endian, held inline so a value copies without the heap.
#include <QByteArray>
#include <QMetaType>
#include <QVector>
#include <QtGlobal>
#include <array>

namespace tavo {

using hms_t = std::array<quint8, 3>; // [seconds, minutes, hours]

struct param_variant
{
    static constexpr quint32 capacity = 128;

    quint32 size = 0; // valid bytes of value; 0 = no value
    alignas(8) quint8 value[capacity] = {};

    // False, and nothing changed, for a length above capacity or below 0.
    bool assign(const void *data, int length);
    static param_variant from_bytes(const QByteArray &bytes, bool *ok = nullptr);
    static param_variant from_u8(quint8 v);
    static param_variant from_u16(quint16 v);
    static param_variant from_u32(quint32 v);
    static param_variant from_i32(qint32 v);

    bool is_valid() const { return size > 0 && size <= capacity; }
    // The valid bytes; empty when there is no value or size is out of range.
    QByteArray bytes() const;

    // Numbers read from the first bytes; a shorter value is zero-extended.
    quint8 to_u8() const;
    quint16 to_u16() const;
    quint32 to_u32() const;
    // Thousandths as a signed integer of 1, 2, 4 or 8 bytes, in units;
    // any other size gives 0.0.
    double to_fixed() const;
    // Signed 32-bit numbers, as many as the value holds whole.
    QVector<qint32> to_i32_list() const;
    std::array<qint8, 3> to_triple() const;
    hms_t to_hms() const;

    friend bool operator==(const param_variant &a, const param_variant &b);
    friend bool operator!=(const param_variant &a, const param_variant &b) { return !(a == b); }

private:
    quint32 valid_size() const { return size <= capacity ? size : 0; }
    quint64 read_unsigned(quint32 width) const;
};

} // namespace tavo

Q_DECLARE_METATYPE(tavo::param_variant)
