// What a host sends to the simulator, through the module's frame assembler into TavoSimModule, with the module's
// replies and state checked after every frame.
//
// Input: [form][bytes...]. Form bit 0 clear: the bytes are a raw received stream, cut into chunks of up to
// 1 + (form >> 2) bytes. Bit 0 set: the bytes are frame bodies [channel][type][length u16][data], the length cut to
// what remains, wrapped with start byte and checksum so that they reach the module. Bit 1 set: simulated time moves
// on by a minute after each chunk or frame, so that methods written and started run.
#include "frame.h"
#include "frame_assembler.h"
#include "fuzzinput.h"
#include "param_code.h"
#include "tavosimconfig.h"
#include "tavosimmodule.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tavo;

namespace {

void check(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "sim receive: %s\n", what);
    std::abort();
}

// Replies are whole frames from the module side with good checksums, for a configured channel.
void check_replies(const std::vector<std::uint8_t> &out, const TavoSimModule &module)
{
    frame_assembler host(start_from_module);
    std::size_t frames = 0;
    host.feed(out.data(), out.size(), [&](const frame_view &f) {
        ++frames;
        const TavoSimChannel *ch = module.channel(f.channel());
        check(ch != nullptr, "reply for a channel the module does not have");
        check(f.session() == ch->session_byte(), "reply without the channel's session byte");
        const auto type = f.type();
        check(type == packet_type::params_report || is_session_reply(type), "reply of an unknown type");
    });
    check(host.buffered() == 0, "reply bytes that are not whole frames");
    if (!out.empty())
        check(frames > 0, "reply bytes without a frame");
}

void check_module(const TavoSimModule &module)
{
    for (int number : module.channel_numbers()) {
        const TavoSimChannel &ch = *module.channel(number);
        check(!(ch.running() && ch.paused()), "running and paused at once");
        check(ch.results().size() == ch.series().size(), "a record without its series");
        check(ch.results().size() <= 255, "more records than a byte numbers");
        check(ch.memory().size() <= std::size_t(TavoSimChannel::max_memory_methods), "memory overfilled");
        const quint16 state = ch.state_word();
        check(((state & state_running) != 0) == ch.running(), "state word disagrees with the run");
        check(((state & state_reset_error) != 0) == (ch.error_code() != 0), "state word disagrees with the error");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t form = 0;
    if (!take_form(data, size, form))
        return 0;
    const bool run_time = form & 2;

    static const std::vector<sim_channel_config> channels = sim_config::default_channels();
    TavoSimModule module(channels, 25.0, 1);
    frame_assembler assembler(start_to_module);
    std::vector<std::uint8_t> out;
    const auto deliver = [&](const std::uint8_t *bytes, std::size_t length) {
        assembler.feed(bytes, length, [&](const frame_view &frame) {
            out.clear();
            module.handle_frame(frame, out, 1);
            check_replies(out, module);
            check_module(module);
            if (run_time)
                module.advance(60.0);
        });
        check(assembler.capacity() <= max_frame, "receive buffer beyond one frame");
    };

    if (form & 1) {
        frame_header base;
        base.start = start_to_module;
        base.session = 0x2B;
        const std::vector<std::uint8_t> stream = wrap_bodies(data, size, base, &frame_header::channel);
        deliver(stream.data(), stream.size());
    } else {
        in_chunks(data, size, 1 + (form >> 2), deliver);
    }
    module.link_closed(1);
    check_module(module);
    return 0;
}
