/*
 * Plays the module's side of the conversation, so that a TavoModule can be tested without a
 * device. Entries are built first, joined into the data of a frame, wrapped in a module header and
 * handed to handle_packet() as raw bytes. A test that sends reports normally calls open_session()
 * first, since reports carry that session's number by default. The held values can then be read
 * back as plain bytes for comparison.
 */
#include "module_frames.h"

#include "frame.h"
#include "param_code.h"

#include <QtEndian>

#include <cstring>

using namespace tavo;

namespace module_testing {

namespace {

// Channel 1 and sequence 7 are fixed, so frames differ only in type, session and data.
frame_bytes from_module(packet_type type, std::uint8_t session, const QByteArray &data)
{
    frame_bytes frame;
    frame_header header;
    header.start = start_from_module;
    header.channel = 1;
    header.session = session;
    header.sequence = 7;
    header.type = type;
    append_frame(frame, header, data.constData(), std::size_t(data.size()));
    return frame;
}

} // namespace

frame_bytes report_frame(const QByteArray &data, std::uint8_t session)
{
    return from_module(packet_type::params_report, session, data);
}

// The header carries session 0; the number of the new session travels in the data. The type is a
// plain byte so that a test can also pass one that is not a session reply.
frame_bytes session_reply_frame(const QByteArray &data, std::uint8_t type)
{
    return from_module(static_cast<packet_type>(type), 0, data);
}

QByteArray entry(std::uint8_t code, const QByteArray &value)
{
    frame_bytes out;
    append_param_entry(out, code, value.constData(), std::size_t(value.size()));
    return to_bytes(out);
}

QByteArray raw_entry(std::uint8_t code, std::uint8_t length_byte, const QByteArray &value)
{
    QByteArray bytes;
    bytes.append(char(code));
    bytes.append(char(length_byte));
    return bytes + value;
}

QByteArray u16_bytes(quint16 v)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(v, bytes.data());
    return bytes;
}

QByteArray u32_bytes(quint32 v)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(v, bytes.data());
    return bytes;
}

QByteArray to_bytes(const frame_bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

int feed(TavoModule &module, const frame_bytes &frame)
{
    return module.handle_packet(frame_view(frame.data()));
}

void open_session(TavoModule &module)
{
    // The data holds state 1 and session 0x2B, which must stay equal to session_number or default
    // report frames would name another session.
    feed(module, session_reply_frame(QByteArray::fromHex("01002b00")));
    module.clear_changed();
}

value_map held_values(const TavoModule &module)
{
    value_map held;
    const params_list_t values = module.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() != param_session)
            held.insert(it.key(), it->bytes());
    }
    return held;
}

method_full_t sample_method(int stage_count)
{
    method_full_t m;
    // Copies the 13 characters without a terminator; the rest of the name keeps what a new
    // method_full_t holds.
    std::memcpy(m.method.name, "Sample method", 13);
    m.method.current = 12.5;
    m.method.voltage = 28.8;
    m.method.capacity = 100.0;
    m.method.hours = 1;
    m.method.minutes = 2;
    m.method.seconds = 3;
    m.method.cycles = 4;
    m.method.stages_count = quint8(stage_count);
    m.method.id = 42;
    for (int i = 1; i <= stage_count; ++i) {
        stage_t s;
        // Types run 1, 2, 3 and then 0 for the fourth stage.
        s.type = quint8(i % 4);
        s.finish_flags = quint8(0x01 | (i << 1));
        s.ch_cur_rate = quint16(1000 * i);
        s.ch_volt_rate = quint16(10000 + i);
        s.dis_cur_rate = quint16(500 + i);
        s.dis_volt_rate = quint16(9000 + i);
        s.ch_duration = quint8(10 + i);
        s.dis_duration = quint8(20 + i);
        s.finish_current_rate = quint16(100 + i);
        s.finish_voltage_rate = quint16(12000 + i);
        s.finish_delta_volt_rate = quint16(30 + i);
        s.finish_temper = quint16(4500 + i);
        s.finish_capacity_rate = quint16(8000 + i);
        s.finish_hours = quint8(i);
        s.finish_minutes = quint8(30 + i);
        s.finish_seconds = quint8(40 + i);
        s.pos = quint8(i);
        s.stage_flags = quint8(i & 3);
        // Differs from the method id 42 on purpose of comparison: the encoder's replacement of
        // stage ids shows up.
        s.id = quint16(700 + i);
        s.finish_cell_volt = quint16(250 + i);
        m.stages.push_back(s);
    }
    return m;
}

bool same_stage(const stage_t &a, const stage_t &b)
{
    return std::memcmp(&a, &b, sizeof(stage_t)) == 0;
}

} // namespace module_testing
