#pragma once
// Method names as the modules store them: device-encoded bytes in a fixed
// 33-byte field.
#include "method_t.h"

#include <QByteArray>
#include <QString>

namespace tavo {

// Text in the device encoding, cut to at most max_bytes without splitting a
// character.
QByteArray encode_device_text(const QString &text, int max_bytes);

// Bytes up to the first zero (all max_bytes when there is none), decoded.
QString decode_device_text(const char *data, int max_bytes);

void set_method_name(method_t &method, const QString &name);
QString method_name(const method_t &method);

// Name of a method offered under a battery model: "model:method".
QString model_method_name(const QString &model, const QString &method);

} // namespace tavo
