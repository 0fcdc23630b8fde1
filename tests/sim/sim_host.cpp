/*
 * Plays the station's part in the simulator tests. Frame builders turn a request into bytes, send
 * passes them to a module in the same process or writes them to a link, and take decodes the
 * answering bytes into replies and into one image per channel. In process the replies come back at
 * once; over a link they arrive through readyRead, so the event loop must run before they show up.
 */
#include "sim_host.h"

#include "tavosimmodule.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QTest>
#include <QtEndian>

using namespace tavo;

sim_host::sim_host(TavoSimModule &module)
    : m_module(&module)
{ }

sim_host::sim_host(QIODevice *link)
    : m_link(link)
{
    // The link is the connection's context, so the connection lasts as long as the link does; the
    // host must still exist whenever readyRead is delivered.
    QObject::connect(link, &QIODevice::readyRead, link, [this] { take(m_link->readAll(), m_received); });
}

QByteArray sim_host::frame(int channel, packet_type type, const QByteArray &data)
{
    // The queue is static, so whatever state it keeps between frames carries over from one host to
    // the next. The bytes are copied out before pop_front, so the result doesn't depend on the
    // queue's storage.
    static send_queue sequence;
    sequence.enqueue(quint8(channel), session_byte, type, data.constData(), std::size_t(data.size()));
    const frame_view f = sequence.front();
    const QByteArray out(reinterpret_cast<const char *>(f.bytes()), int(f.frame_size()));
    sequence.pop_front();
    return out;
}

QByteArray sim_host::read_frame(int channel, const std::vector<std::uint8_t> &codes)
{
    // The codes follow a leading zero byte, so a request for two codes carries three data bytes.
    QByteArray data(1, 0);
    for (std::uint8_t c : codes)
        data.append(char(c));
    return frame(channel, packet_type::read_params, data);
}

QByteArray sim_host::write_frame(int channel, std::uint8_t code, const QByteArray &value)
{
    std::vector<std::uint8_t> entry;
    append_param_entry(entry, code, value.constData(), std::size_t(value.size()));
    return frame(
        channel, packet_type::write_param, QByteArray(reinterpret_cast<const char *>(entry.data()), int(entry.size())));
}

TavoModule &sim_host::image(int channel)
{
    // An image is made on first use and kept, so it gathers the values of successive replies.
    auto &slot = m_images[channel];
    if (!slot)
        slot = std::make_unique<TavoModule>(quint16(channel), 1);
    return *slot;
}

void sim_host::take(const QByteArray &bytes, std::vector<sim_reply> &out)
{
    m_host_side.feed(bytes, [&](const frame_view &f) {
        sim_reply r;
        r.channel = f.channel();
        r.session = f.session();
        r.type = f.type();
        r.data = QByteArray(reinterpret_cast<const char *>(f.data()), int(f.data_length()));
        out.push_back(r);
        image(f.channel()).handle_packet(f);
    });
}

std::vector<sim_reply> sim_host::send(const QByteArray &bytes)
{
    std::vector<sim_reply> out;
    if (m_link) {
        m_link->write(bytes);
        return out;
    }
    std::vector<std::uint8_t> replies;
    m_module_side.feed(bytes, [&](const frame_view &f) { m_module->handle_frame(f, replies); });
    take(QByteArray(reinterpret_cast<const char *>(replies.data()), int(replies.size())), out);
    // In-process replies are recorded here too, so received() works the same way as over a link.
    m_received.insert(m_received.end(), out.begin(), out.end());
    return out;
}

bool sim_host::wait(std::size_t count, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    // The simulator may run on this thread: wait in the event loop, never blocked.
    while (m_received.size() < count && timer.elapsed() < timeout_ms)
        QTest::qWait(5);
    return m_received.size() >= count;
}

QByteArray u16_value(quint16 v)
{
    QByteArray out(2, 0);
    qToLittleEndian(v, out.data());
    return out;
}

QByteArray u32_value(quint32 v)
{
    QByteArray out(4, 0);
    qToLittleEndian(v, out.data());
    return out;
}
