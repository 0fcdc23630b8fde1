#pragma once
// Frames and entries a module sends, built with the codec, for feeding a TavoModule.
#include "method_full_t.h"
#include "tavomodule.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>

#include <cstdint>
#include <vector>

namespace module_testing {

constexpr std::uint8_t session_number = 0x2B;

using frame_bytes = std::vector<std::uint8_t>;
// Parameter code to the value bytes held for it.
using value_map = QMap<int, QByteArray>;

frame_bytes report_frame(const QByteArray &data, std::uint8_t session = session_number);
frame_bytes session_reply_frame(const QByteArray &data, std::uint8_t type = 16);

// An entry as the codec writes it (length byte 0xFF from 255 bytes on).
QByteArray entry(std::uint8_t code, const QByteArray &value);
// An entry with whatever length byte the case needs, true or not.
QByteArray raw_entry(std::uint8_t code, std::uint8_t length_byte, const QByteArray &value);

QByteArray u16_bytes(quint16 v);
QByteArray u32_bytes(quint32 v);
QByteArray to_bytes(const frame_bytes &bytes);

int feed(tavo::TavoModule &module, const frame_bytes &frame);
// Opens the session 0x2B with state 1 and forgets the changes that made.
void open_session(tavo::TavoModule &module);

// Values held by the module, the session value left out.
value_map held_values(const tavo::TavoModule &module);

// A method of a few stages whose fields all differ, stages numbered 1..stage_count.
tavo::method_full_t sample_method(int stage_count);
bool same_stage(const tavo::stage_t &a, const tavo::stage_t &b);

} // namespace module_testing

Q_DECLARE_METATYPE(module_testing::value_map)
