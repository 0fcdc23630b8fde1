/*
 * Answers host frames for a set of channels and moves them through simulated time. A frame is
 * matched to a channel, handled by its type, and answered with frames appended to the caller's
 * buffer; reads and writes need an open session. Channels hold the device state, while this class
 * keeps the reply sequence, the link behind each session, the clock and the pending faults. Time
 * moves only in advance(), which also applies the faults.
 */
#include "tavosimmodule.h"

#include "logging.h"
#include "param_code.h"
#include "param_entry_walker.h"

#include <QtEndian>

#include <algorithm>

namespace tavo {

namespace {

// Values that go in a report frame of their own, last, so that one longer than a length byte can say may run to
// the end of the frame.
bool travels_alone(int code, std::size_t size)
{
    // The first test is on size: a value of 254 bytes can still share a frame, one of 255 cannot.
    // The listed codes go alone even when short.
    return size >= 0xFF || code == param_method || code == param_eprom_method || code == param_results;
}

} // namespace

TavoSimModule::TavoSimModule(const std::vector<sim_channel_config> &channels, double ambient, std::uint32_t seed)
{
    std::uint32_t channel_seed = seed;
    for (const sim_channel_config &config : channels) {
        // Each channel draws from its own stream, so adding a channel does not change the others.
        channel_seed = channel_seed * 1664525u + 1013904223u;
        // Channels are keyed by number, so a repeated number replaces the channel made before it.
        m_channels[config.number]
            = std::make_unique<TavoSimChannel>(config, ambient, channel_seed ^ quint32(config.number));
    }
}

TavoSimModule::~TavoSimModule() = default;

TavoSimChannel *TavoSimModule::channel(int number)
{
    const auto it = m_channels.find(number);
    return it == m_channels.end() ? nullptr : it->second.get();
}

const TavoSimChannel *TavoSimModule::channel(int number) const
{
    const auto it = m_channels.find(number);
    return it == m_channels.end() ? nullptr : it->second.get();
}

std::vector<int> TavoSimModule::channel_numbers() const
{
    std::vector<int> out;
    for (const auto &c : m_channels)
        out.push_back(c.first);
    return out;
}

frame_header TavoSimModule::reply_header(const TavoSimChannel &ch, packet_type type)
{
    frame_header h;
    h.start = start_from_module;
    h.channel = quint8(ch.number());
    h.session = ch.session_byte();
    // One counter serves the replies of all channels. The first reply carries 1, and 255 is
    // followed by 0.
    h.sequence = ++m_sequence;
    h.type = type;
    return h;
}

void TavoSimModule::handle_frame(const frame_view &frame, std::vector<std::uint8_t> &out, int link)
{
    if (frame.is_null() || frame.start() != start_to_module)
        return;
    // Counted before the channel and type are checked, so frames that get no answer for those
    // reasons are included.
    ++m_frames_handled;
    // Frames carry the low byte of the channel number.
    TavoSimChannel *ch = nullptr;
    for (auto &c : m_channels) {
        // Numbers 1 and 257 share a low byte; the map is walked in ascending order, so 1 would get
        // the frame.
        if (quint8(c.first) == frame.channel()) {
            ch = c.second.get();
            break;
        }
    }
    if (!ch)
        return;
    switch (frame.type()) {
    case packet_type::session:
        session(*ch, frame, out, link);
        break;
    case packet_type::read_params:
        read_params(*ch, frame, out);
        break;
    case packet_type::write_param:
        write_param(*ch, frame, out);
        break;
    default:
        break;
    }
}

void TavoSimModule::session(TavoSimChannel &ch, const frame_view &frame, std::vector<std::uint8_t> &out, int link)
{
    if (frame.data_length() < 1)
        return;
    if (frame.data()[0] != 0) {
        ch.open_session();
        // The latest link to ask for the session takes it over, so closing an earlier link no
        // longer ends it.
        m_session_links[ch.number()] = link;
    } else {
        ch.close_session();
        m_session_links.erase(ch.number());
    }
    // Sent after the change, so both the header's session byte and the value show the new state.
    append_session_reply(ch, out);
}

void TavoSimModule::append_session_reply(TavoSimChannel &ch, std::vector<std::uint8_t> &out)
{
    std::uint8_t value[4];
    qToLittleEndian(ch.session_value(), value);
    append_frame(out, reply_header(ch, packet_type::session_reply), value, sizeof value);
}

void TavoSimModule::link_closed(int link)
{
    for (auto it = m_session_links.begin(); it != m_session_links.end();) {
        if (it->second == link) {
            if (TavoSimChannel *ch = channel(it->first))
                ch->close_session();
            // erase() returns the next entry; the erased iterator must not be advanced.
            it = m_session_links.erase(it);
        } else {
            ++it;
        }
    }
}

void TavoSimModule::read_params(TavoSimChannel &ch, const frame_view &frame, std::vector<std::uint8_t> &out)
{
    // Without a session the module says so instead of reporting, and the host asks for one.
    if (!ch.session_open()) {
        append_session_reply(ch, out);
        return;
    }
    std::vector<int> codes;
    // The codes start at the second data byte. A frame without any still gets an empty report,
    // because always is true below.
    for (std::size_t i = 1; i < frame.data_length(); ++i)
        codes.push_back(frame.data()[i]);
    append_reports(ch, codes, -1, out, true);
}

void TavoSimModule::write_param(TavoSimChannel &ch, const frame_view &frame, std::vector<std::uint8_t> &out)
{
    if (!ch.session_open())
        return;
    param_entry_walker walker(frame.data(), frame.data_length());
    param_entry entry;
    // Only the first entry of the frame is applied; an unreadable or empty one ends the call
    // without a reply.
    if (!walker.next(entry) || entry.size == 0)
        return;
    std::vector<int> report;
    int requested = -1;
    ch.write(entry.code, entry.value, entry.size, report, requested);
    append_reports(ch, report, requested, out, false);
}

// Collects short values into one frame, which goes out after the frames of the values that travel
// alone. Unknown codes are skipped. With always set, a request that yields nothing still gets one
// empty report; a write that yields nothing gets no frame.
void TavoSimModule::append_reports(
    TavoSimChannel &ch, const std::vector<int> &codes, int requested, std::vector<std::uint8_t> &out, bool always)
{
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> value;
    std::vector<std::uint8_t> alone;
    bool sent = false;
    for (int code : codes) {
        bool known = false;
        if (code == param_eprom_method)
            known = ch.memory_method(requested, value);
        else if (code == param_result_series)
            known = ch.result_series(requested, value);
        else
            known = ch.value_of(code, value);
        if (!known)
            continue;
        if (travels_alone(code, value.size())) {
            alone.clear();
            append_param_entry(alone, quint8(code), value.data(), value.size());
            append_report(ch, alone, out);
            sent = true;
        } else {
            append_param_entry(plain, quint8(code), value.data(), value.size());
        }
    }
    if (!plain.empty() || (always && !sent))
        append_report(ch, plain, out);
}

void TavoSimModule::append_report(
    TavoSimChannel &ch, const std::vector<std::uint8_t> &data, std::vector<std::uint8_t> &out)
{
    append_frame(out, reply_header(ch, packet_type::params_report), data.data(), data.size());
}

// Faults may be added in any order, since advance() sorts them. One whose time has already passed
// is applied at the next step with a positive dt.
void TavoSimModule::schedule(const sim_channel_fault &fault)
{
    m_faults.push_back(fault);
}

// Splits the step at each fault due. With the clock at 10, dt 5 and faults at 12 and 14, the
// channels advance by 2, 2 and 1. Faults at the same time keep the order in which they were
// scheduled.
void TavoSimModule::advance(double dt)
{
    if (dt <= 0)
        return;
    const double until = m_clock + dt;
    // Faults due within the step happen at their time: run up to each, apply it, go on.
    std::stable_sort(m_faults.begin(), m_faults.end(),
        [](const sim_channel_fault &a, const sim_channel_fault &b) { return a.at < b.at; });
    while (!m_faults.empty() && m_faults.front().at <= until) {
        // Copied, because the erase below would leave a reference to the front element invalid.
        const sim_channel_fault fault = m_faults.front();
        m_faults.erase(m_faults.begin());
        const double lead = fault.at - m_clock;
        if (lead > 0) {
            // Every channel moves up to the fault's time, not just the one it hits, so they all
            // stay on the same clock.
            for (auto &c : m_channels)
                c.second->advance(lead);
            m_clock = fault.at;
        }
        // A fault for a channel number the module does not have is dropped.
        if (TavoSimChannel *ch = channel(fault.channel)) {
            if (fault.kind == sim_channel_fault::overheat)
                ch->start_overheat();
            else
                ch->raise_error(fault.code);
        }
    }
    const double rest = until - m_clock;
    if (rest > 0) {
        for (auto &c : m_channels)
            c.second->advance(rest);
    }
    m_clock = until;
}

} // namespace tavo
