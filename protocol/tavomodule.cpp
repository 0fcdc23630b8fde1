/*
 * Keeps what one channel's module has reported and which of it is news. handle_packet is the way
 * in: a session reply wipes the held values and stores the new session, and a params report is
 * parsed only if it carries that session. Entries are decoded by kind into methods, cells, results
 * or plain values, and what changed is put on a list that the owner reads and clears. The same
 * object holds the codes to poll and the countdown to the next poll. Nothing here takes a lock, so
 * the owner must serialise calls.
 */
#include "tavomodule.h"

#include "logging.h"
#include "method_wire.h"
#include "param_code.h"
#include "param_entry_walker.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace tavo {

namespace {

// How much of a value decides whether it changed.
constexpr std::size_t compared_bytes = 8;

bool differs(const param_variant &held, const param_variant &incoming)
{
    return held.size != incoming.size || std::memcmp(held.value, incoming.value, compared_bytes) != 0;
}

} // namespace

TavoModule::TavoModule(quint16 channel, int mode)
    : m_channel(channel)
    , m_method(fresh_method())
    , m_eprom_method(fresh_method())
    , m_mode(mode)
{
    m_poll_codes.reserve(64);
}

TavoModule::~TavoModule() = default;

// Returns how many changes are waiting in all, not how many this frame brought; an ignored frame
// returns that number too.
int TavoModule::handle_packet(const frame_view &frame)
{
    if (frame.is_null())
        return m_changed.size();
    const packet_type type = frame.type();
    if (is_session_reply(type)) {
        accept_session_reply(frame);
    } else if (type == packet_type::params_report) {
        // The upper half of the session value is the id a report must carry: with 0x022B0001 held,
        // only reports of session 0x022B, which is 555, are parsed.
        if (frame.session() == session_value() >> 16 && frame.data_length() != 0)
            parse_entries(frame.data(), frame.data_length());
    }
    return m_changed.size();
}

void TavoModule::accept_session_reply(const frame_view &frame)
{
    constexpr std::size_t session_bytes = 4;
    if (frame.data_length() < session_bytes) {
        qCDebug(lcProtocol) << "channel" << m_channel << "session reply of" << frame.data_length() << "bytes ignored";
        return;
    }
    // With the old values gone, what the new session reports counts as changed, and the zero
    // countdown makes the next poll due at once. Clearing comes before set_value, or the session's
    // own change mark would be lost.
    m_changed.clear();
    m_values.clear();
    m_poll_countdown = 0;
    param_variant session;
    session.assign(frame.data(), int(session_bytes));
    set_value(param_session, session);
}

void TavoModule::set_value(int code, const param_variant &value)
{
    if (value.size > param_variant::capacity)
        return;
    const auto held = m_values.constFind(code);
    const param_variant old = held == m_values.constEnd() ? param_variant {} : *held;
    if (!differs(old, value))
        return;
    m_values.insert(code, value);
    m_changed.insert(code, value);
    if (code == param_state && old.is_valid())
        m_prev_state = old.to_u16();
    // take_cells fills no more records than this makes room for, so the count has to arrive before
    // the cells.
    if (code == param_cell_count)
        m_cells.resize(value.to_u16());
}

// Forgets only the session and the pending changes; unlike accept_session_reply it leaves the
// other values readable.
void TavoModule::reset_session()
{
    m_values.remove(param_session);
    m_prev_state = 0;
    m_changed.clear();
    m_poll_countdown = 0;
}

// Counts down by the time passed: with 50 ms left and 100 elapsed, left is -50, so the poll is due
// and a full period starts, the overrun not carried over. The 64-bit subtraction cannot overflow.
bool TavoModule::poll_due(int elapsed_ms)
{
    const qint64 left = qint64(m_poll_countdown) - elapsed_ms;
    if (left > 0) {
        m_poll_countdown = int(left);
        return false;
    }
    m_poll_countdown = m_poll_period;
    return true;
}

// Keeps the list sorted and free of duplicates, which the binary searches rely on: adding 5 to 3
// and 7 puts it before the 7.
void TavoModule::add_poll_code(quint8 code)
{
    const auto at = std::lower_bound(m_poll_codes.begin(), m_poll_codes.end(), code);
    if (at == m_poll_codes.end() || *at != code)
        m_poll_codes.insert(at, code);
}

void TavoModule::remove_poll_code(quint8 code)
{
    const auto at = std::lower_bound(m_poll_codes.begin(), m_poll_codes.end(), code);
    if (at == m_poll_codes.end() || *at != code)
        return;
    m_poll_codes.erase(at);
    // A code no longer polled would leave a stale value behind, so its value and pending change go
    // too.
    m_values.remove(code);
    m_changed.remove(code);
}

void TavoModule::add_poll_codes(const std::vector<quint8> &codes)
{
    m_poll_codes.insert(m_poll_codes.end(), codes.begin(), codes.end());
    std::sort(m_poll_codes.begin(), m_poll_codes.end());
    m_poll_codes.erase(std::unique(m_poll_codes.begin(), m_poll_codes.end()), m_poll_codes.end());
}

void TavoModule::remove_poll_codes(const std::vector<quint8> &codes)
{
    for (quint8 code : codes)
        remove_poll_code(code);
}

void TavoModule::clear_results()
{
    m_results.clear();
    set_value(param_results, param_variant {});
    m_result_series.clear();
    set_value(param_result_series, param_variant {});
}

void TavoModule::clear_method()
{
    m_method = fresh_method();
    set_value(param_method, param_variant::from_u32(0));
}

void TavoModule::set_method(const method_full_t &method)
{
    // The argument must not refer to m_method itself, which is reset before the argument is read.
    m_method = fresh_method();
    m_method.method = method.method;
    m_method.method.marker = method_t::marker_value;
    if (m_method.method.id == method_t::no_id)
        m_method.method.id = 0;
    m_method.stages = method.stages;
    m_method.method.stages_count = static_cast<quint8>(m_method.stages.size());
    // A new method is news even when it has as many stages as the one it replaces.
    const param_variant count = param_variant::from_u32(quint32(m_method.stages.size()));
    m_values.insert(param_method, count);
    m_changed.insert(param_method, count);
}

quint32 TavoModule::session_value() const
{
    const auto held = m_values.constFind(param_session);
    if (held == m_values.constEnd() || !held->is_valid())
        return no_session_value;
    return held->to_u32();
}

void TavoModule::parse_entries(const std::uint8_t *data, std::size_t length)
{
    param_entry_walker walker(data, length);
    param_entry entry;
    while (walker.next(entry)) {
        if (entry.declared_length == 0)
            continue;
        switch (entry.code) {
        // The session changes only through a session reply; taken from a report, it could alter
        // the id that reports are checked against.
        case param_session:
            break;
        case param_method:
            take_method(param_method, m_method, entry);
            break;
        case param_eprom_method:
            take_method(param_eprom_method, m_eprom_method, entry);
            break;
        case param_cells:
            take_cells(entry);
            break;
        case param_results:
            take_results(entry);
            break;
        case param_result_series:
            take_result_series(entry);
            break;
        default:
            take_plain(entry);
            break;
        }
    }
    if (walker.cut_short())
        qCDebug(lcProtocol) << "channel" << m_channel << "report entry at offset" << walker.position()
                            << "runs past the data of" << length << "bytes; rest dropped";
}

void TavoModule::take_method(int code, method_full_t &target, const param_entry &entry)
{
    target = fresh_method();
    // Zero goes in first so that a new method with the same stage count is still marked: with 3
    // held and 3 decoded, the count goes 3, 0, 3, and both steps differ.
    set_value(code, param_variant::from_u32(0));
    const std::size_t stages = method_from_wire(entry.value, entry.size, target);
    set_value(code, param_variant::from_u32(quint32(stages)));
}

void TavoModule::take_cells(const param_entry &entry)
{
    // The division drops a partial record at the end. Ten whole records for 8 cells fill 8; before
    // any cell count is known, none are taken.
    const std::size_t received = entry.size / cell_record_t::wire_size;
    const std::size_t n = std::min(received, m_cells.size());
    if (n < received)
        qCDebug(lcProtocol) << "channel" << m_channel << received << "cell records for" << m_cells.size()
                            << "cells; the surplus is ignored";
    for (std::size_t i = 0; i < n; ++i)
        m_cells[i] = cell_record_t::read(entry.value + i * cell_record_t::wire_size);
    // Only the count is marked: the records themselves are read through cells().
    qToLittleEndian(quint32(n), m_changed[param_cells].value);
}

void TavoModule::take_results(const param_entry &entry)
{
    const std::size_t count = entry.size / result_record_t::wire_size;
    for (std::size_t i = 0; i < count; ++i) {
        const result_record_t record = result_record_t::read(entry.value + i * result_record_t::wire_size);
        // The list stays sorted by key, and a record whose key is already held is skipped, so
        // repeated reports add nothing.
        const auto at = std::lower_bound(m_results.begin(), m_results.end(), record.key(),
            [](const result_record_t &held, quint8 key) { return held.key() < key; });
        if (at == m_results.end() || at->key() != record.key())
            m_results.insert(at, record);
    }
    set_value(param_results, param_variant::from_u32(quint32(m_results.size())));
}

void TavoModule::take_result_series(const param_entry &entry)
{
    result_series_t series;
    if (!result_series_t::read(entry.value, entry.size, series)) {
        qCDebug(lcProtocol) << "channel" << m_channel << "result series entry of" << entry.size
                            << "bytes does not hold its values; skipped";
        return;
    }
    // Series count from 1: with 2 held, index 2 is a repeat and is dropped, while index 3 is
    // appended.
    if (series.index > m_result_series.size())
        m_result_series.push_back(std::move(series));
    set_value(param_result_series, param_variant::from_u32(quint32(m_result_series.size())));
}

void TavoModule::take_plain(const param_entry &entry)
{
    param_variant value;
    if (!value.assign(entry.value, int(entry.size))) {
        qCDebug(lcProtocol) << "channel" << m_channel << "value of code" << entry.code << "with" << entry.size
                            << "bytes is longer than" << param_variant::capacity << "bytes; skipped";
        return;
    }
    set_value(entry.code, value);
}

} // namespace tavo
