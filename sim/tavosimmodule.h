#pragma once
// A simulated module: its channels, the module side of the protocol (sessions, reads, writes, reports) and the
// simulated clock with the channel faults scheduled on it.
#include "frame.h"
#include "tavosimchannel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tavo {

// A channel fault that happens at a point of simulated time.
struct sim_channel_fault
{
    enum kind_t { error, overheat };

    kind_t kind = error;
    int channel = 1;
    quint32 code = 0; // error number, for kind error
    double at = 0; // simulated seconds since the module started
};

class TavoSimModule
{
public:
    TavoSimModule(const std::vector<sim_channel_config> &channels, double ambient, std::uint32_t seed);
    ~TavoSimModule();

    // Answers one frame from a host; reply frames are appended to out. link tells the module which host link the
    // frame came over, so that sessions opened over a link end with it.
    void handle_frame(const frame_view &frame, std::vector<std::uint8_t> &out, int link = 0);
    void link_closed(int link);

    // Moves simulated time on by dt seconds.
    void advance(double dt);
    double clock() const { return m_clock; }
    void schedule(const sim_channel_fault &fault);

    TavoSimChannel *channel(int number);
    const TavoSimChannel *channel(int number) const;
    std::vector<int> channel_numbers() const;

    std::uint64_t frames_handled() const { return m_frames_handled; }

private:
    void read_params(TavoSimChannel &ch, const frame_view &frame, std::vector<std::uint8_t> &out);
    void write_param(TavoSimChannel &ch, const frame_view &frame, std::vector<std::uint8_t> &out);
    void session(TavoSimChannel &ch, const frame_view &frame, std::vector<std::uint8_t> &out, int link);
    void append_session_reply(TavoSimChannel &ch, std::vector<std::uint8_t> &out);
    // One report frame per long value (methods, records), one for all the rest; always at least one frame.
    void append_reports(
        TavoSimChannel &ch, const std::vector<int> &codes, int requested, std::vector<std::uint8_t> &out, bool always);
    void append_report(TavoSimChannel &ch, const std::vector<std::uint8_t> &data, std::vector<std::uint8_t> &out);
    frame_header reply_header(const TavoSimChannel &ch, packet_type type);

    std::map<int, std::unique_ptr<TavoSimChannel>> m_channels;
    std::map<int, int> m_session_links; // channel → link that opened its session
    std::vector<sim_channel_fault> m_faults;
    double m_clock = 0;
    std::uint8_t m_sequence = 0;
    std::uint64_t m_frames_handled = 0;
};

} // namespace tavo
