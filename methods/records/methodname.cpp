/*
 * Moves names between QString and the fixed byte field of a method header, using the codec from
 * name_codec in both directions.
 */
#include "methodname.h"

#include "devicecodec.h"

#include <QTextCodec>
#include <cstring>

namespace tavo {

namespace {

// Falls back to the locale's codec when device_codec gives none; callers use the result unchecked.
QTextCodec *name_codec()
{
    if (QTextCodec *codec = device_codec())
        return codec;
    return QTextCodec::codecForLocale();
}

} // namespace

QByteArray encode_device_text(const QString &text, int max_bytes)
{
    if (max_bytes <= 0)
        return QByteArray();
    QTextCodec *const codec = name_codec();
    QByteArray encoded = codec->fromUnicode(text);
    if (encoded.size() <= max_bytes)
        return encoded;

    // The fallback codec may be multi-byte: add whole characters while they fit.
    encoded.clear();
    // Stops at the first character that does not fit, so the result is a prefix: with two-byte
    // characters and 33 bytes, 16 are kept. A surrogate pair is encoded together, since its halves
    // mean nothing alone.
    for (int i = 0; i < text.size();) {
        const int units
            = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QByteArray bytes = codec->fromUnicode(text.constData() + i, units, nullptr);
        if (encoded.size() + bytes.size() > max_bytes)
            break;
        encoded += bytes;
        i += units;
    }
    return encoded;
}

QString decode_device_text(const char *data, int max_bytes)
{
    if (!data || max_bytes <= 0)
        return QString();
    const void *zero = std::memchr(data, 0, static_cast<size_t>(max_bytes));
    const int length = zero ? static_cast<int>(static_cast<const char *>(zero) - data) : max_bytes;
    return name_codec()->toUnicode(data, length);
}

void set_method_name(method_t &method, const QString &name)
{
    const QByteArray bytes = encode_device_text(name, method_t::name_size);
    // Clearing first wipes the tail of a longer old name. The copy cannot overrun, as the encoded
    // text is limited to the field's size.
    std::memset(method.name, 0, sizeof(method.name));
    std::memcpy(method.name, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString method_name(const method_t &method)
{
    return decode_device_text(method.name, method_t::name_size);
}

QString model_method_name(const QString &model, const QString &method)
{
    // Both strings go in one arg call, so a %2 inside the model name stays as text.
    return QStringLiteral("%1:%2").arg(model, method);
}

} // namespace tavo
