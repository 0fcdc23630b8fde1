// Frames from a module whose session is open, through the frame assembler and into a channel's TavoModule, with
// the module's own promises checked after every frame.
//
// Input: [form][bytes...]. Form bit 0 clear: the bytes are a raw received stream, cut into chunks of up to
// 1 + (form >> 1) bytes. Bit 0 set: the bytes are frame bodies [session][type][length u16][data], the length cut
// to what remains, which the harness wraps with start byte, channel and checksum, so that reports get past
// reassembly without the fuzzer having to find checksums.
#include "frame.h"
#include "frame_assembler.h"
#include "fuzzinput.h"
#include "param_code.h"
#include "tavomodule.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tavo;

namespace {

constexpr std::uint8_t channel = 1;

void check(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "module reports: %s\n", what);
    std::abort();
}

// What the module promises whatever arrives.
void check_module(const TavoModule &module, int returned)
{
    const params_list_t changed = module.changed();
    check(returned == changed.size(), "handle_packet count differs from the change set");
    const params_list_t values = module.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        check(it->size <= param_variant::capacity, "value longer than a parameter holds");
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        check(it->size <= param_variant::capacity, "change longer than a parameter holds");

    const auto count_of = [&](int code, std::size_t held) {
        const auto v = values.constFind(code);
        if (v != values.constEnd() && v->size == 4)
            check(v->to_u32() == held, "stored count differs from the records held");
    };
    count_of(param_results, module.results().size());
    count_of(param_result_series, module.result_series().size());
    count_of(param_method, module.method().stages.size());
    count_of(param_eprom_method, module.eprom_method().stages.size());

    const auto cell_count = values.constFind(param_cell_count);
    const std::size_t cells = cell_count == values.constEnd() ? module.cells().size() : cell_count->to_u16();
    check(module.cells().size() == cells, "cell list differs from the cell count");

    const result_records_t results = module.results();
    for (std::size_t i = 1; i < results.size(); ++i)
        check(results[i - 1].key() < results[i].key(), "results not sorted by unique key");
    for (const method_full_t &m : { module.method(), module.eprom_method() }) {
        for (std::size_t i = 1; i < m.stages.size(); ++i)
            check(m.stages[i - 1].pos <= m.stages[i].pos, "stages not sorted by pos");
    }
}

void deliver(frame_assembler &assembler, TavoModule &module, const std::uint8_t *bytes, std::size_t length)
{
    assembler.feed(bytes, length, [&](const frame_view &frame) {
        if (frame.channel() == channel)
            check_module(module, module.handle_packet(frame));
    });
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

    TavoModule module(channel, 1);
    frame_assembler assembler(start_from_module);
    std::vector<std::uint8_t> opening;
    frame_header reply;
    reply.start = start_from_module;
    reply.channel = channel;
    reply.type = packet_type::session_reply;
    const std::uint8_t session[] = { 0x01, 0x00, 0x2B, 0x00 };
    append_frame(opening, reply, session, sizeof session);
    deliver(assembler, module, opening.data(), opening.size());
    check(module.session_value() == 0x002B0001u, "session did not open");

    if (form & 1) {
        frame_header base;
        base.start = start_from_module;
        base.channel = channel;
        const std::vector<std::uint8_t> stream = wrap_bodies(data, size, base, &frame_header::session);
        deliver(assembler, module, stream.data(), stream.size());
    } else {
        in_chunks(data, size, 1 + (form >> 1),
            [&](const std::uint8_t *bytes, std::size_t length) { deliver(assembler, module, bytes, length); });
    }
    return 0;
}
