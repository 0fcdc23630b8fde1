// Arbitrary received byte streams through a connection's receive path into its channel modules, with sessions
// open on some channels so reports are parsed, and the engine's promises checked after every chunk.
//
// Input: [form][bytes...]. Form bit 0 clear: the bytes are a raw received stream, cut into chunks of up to
// 1 + (form >> 1) bytes. Bit 0 set: the bytes are frame bodies [channel][session][type][length u16][data], the
// length cut to what remains, which the harness wraps with start byte and checksum so that reports get past
// reassembly without the fuzzer having to find checksums. Every 16th body removes its channel instead.
#include "frame.h"
#include "fuzzinput.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

using namespace tavo;

namespace {

constexpr std::uint8_t session = 0x2B;
constexpr quint16 channels[] = { 1, 2, 3, 200 };

void check(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "engine receive: %s\n", what);
    std::abort();
}

std::vector<std::uint8_t> frame(
    std::uint8_t channel, std::uint8_t session_byte, packet_type type, const std::uint8_t *data, std::size_t length)
{
    frame_header header;
    header.start = start_from_module;
    header.channel = channel;
    header.session = session_byte;
    header.type = type;
    std::vector<std::uint8_t> bytes;
    append_frame(bytes, header, data, length);
    return bytes;
}

QByteArray to_bytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

struct harness
{
    TavoConnectivity engine;
    std::set<quint16> configured;
    std::set<quint16> removed;
    int changes = 0;

    harness()
    {
        for (const quint16 ch : channels) {
            engine.add_channel(ch, ch & 1);
            engine.add_poll_code(ch, param_state);
            engine.add_poll_code(ch, param_voltage);
            configured.insert(ch);
        }
        QObject::connect(
            &engine, &TavoConnectivity::sig_channel_change, &engine,
            [this](uint channel, const params_list_t &list) { on_change(channel, list); }, Qt::DirectConnection);
        // Channel 200 is left without a session.
        const std::uint8_t value[] = { 0x01, 0x00, session, 0x00 };
        for (const quint16 ch : { 1, 2, 3 })
            feed(to_bytes(frame(std::uint8_t(ch), 0, packet_type::session_reply, value, sizeof value)));
        for (const quint16 ch : { 1, 2, 3 })
            check(engine.session_value(ch) == 0x002B0001u, "session did not open");
    }

    void on_change(uint channel, const params_list_t &list)
    {
        ++changes;
        check(configured.count(quint16(channel)) || removed.count(quint16(channel)), "change for an unknown channel");
        for (auto it = list.cbegin(); it != list.cend(); ++it)
            check(it->size <= param_variant::capacity, "changed value longer than a parameter holds");
    }

    void feed(const QByteArray &chunk)
    {
        engine.handle_received(chunk);
        // No link is open: nothing may have been queued to send.
        check(engine.queued_frames().isEmpty(), "frame queued without a link");
        for (const quint16 ch : configured) {
            const params_list_t values = engine.channel_params(ch);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                check(it->size <= param_variant::capacity, "value longer than a parameter holds");
            const auto cells = values.constFind(param_cell_count);
            if (cells != values.constEnd())
                check(engine.cell_records(ch).size() == cells->to_u16(), "cell list differs from the cell count");
            const result_records_t results = engine.result_records(ch);
            for (std::size_t i = 1; i < results.size(); ++i)
                check(results[i - 1].key() < results[i].key(), "results not sorted by unique key");
            engine.is_running(ch);
            engine.param_value(ch, param_voltage);
        }
    }

    void feed_bodies(const std::uint8_t *data, std::size_t size)
    {
        QByteArray stream;
        std::size_t pos = 0;
        int count = 0;
        while (size - pos >= 5) {
            const std::uint8_t channel = data[pos];
            const std::size_t length = std::min<std::size_t>(data[pos + 3] | (data[pos + 4] << 8), size - pos - 5);
            if (++count % 16 == 0 && configured.erase(channel)) {
                engine.remove_channel(channel);
                removed.insert(channel);
            }
            stream += to_bytes(frame(channel, data[pos + 1], packet_type(data[pos + 2]), data + pos + 5, length));
            pos += 5 + length;
        }
        feed(stream);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t form = 0;
    if (!take_form(data, size, form))
        return 0;
    auto h = std::make_unique<harness>();
    if (form & 1) {
        h->feed_bodies(data, size);
    } else {
        in_chunks(data, size, 1 + (form >> 1), [&](const std::uint8_t *bytes, std::size_t length) {
            h->feed(QByteArray(reinterpret_cast<const char *>(bytes), int(length)));
        });
    }
    return 0;
}
