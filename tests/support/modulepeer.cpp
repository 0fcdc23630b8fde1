/*
 * Plays the module's side of a link for one client at a time. Incoming bytes go through the
 * assembler, and each whole frame is recorded, answered and then announced by a signal. Read
 * requests are answered from the stored values, which push() also updates. Outgoing frames pass
 * through send(), except for raw bytes, which skip the encoding.
 */
#include "modulepeer.h"

#include <vector>

namespace engine_testing {

using namespace tavo;

// Low byte first whatever the host's order: 0x1234 becomes 34 12.
QByteArray u16_bytes(quint16 v)
{
    const char b[2] = { char(v & 0xFF), char(v >> 8) };
    return QByteArray(b, 2);
}

QByteArray u32_bytes(quint32 v)
{
    return u16_bytes(quint16(v & 0xFFFF)) + u16_bytes(quint16(v >> 16));
}

ModulePeer::ModulePeer()
{
    // Port 0 lets the system pick a free one, which connection_string() then reports.
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *next = server.nextPendingConnection();
        if (client)
            client->deleteLater();
        client = next;
        // Drops a half-received frame of the old connection, which would otherwise run into the
        // new one's first bytes.
        assembler.clear();
        connect(client, &QTcpSocket::readyRead, this, &ModulePeer::on_ready_read);
    });
}

QString ModulePeer::connection_string() const
{
    return QStringLiteral("tcp=127.0.0.1:%1").arg(server.serverPort());
}

void ModulePeer::set_silent(quint8 channel, bool quiet)
{
    if (quiet)
        silent.insert(channel);
    else
        silent.remove(channel);
}

void ModulePeer::set_value(quint8 channel, quint8 code, const QByteArray &value)
{
    values[channel][code] = value;
}

// The values are kept even when no client is connected and nothing is sent.
void ModulePeer::push(quint8 channel, const QMap<quint8, QByteArray> &report)
{
    std::vector<std::uint8_t> data;
    for (auto it = report.cbegin(); it != report.cend(); ++it) {
        values[channel][it.key()] = it.value();
        append_param_entry(data, it.key(), it.value().constData(), std::size_t(it.value().size()));
    }
    send(channel, packet_type::params_report, session_byte,
        QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())));
}

void ModulePeer::drop()
{
    if (client)
        client->abort();
}

// A negative channel matches every channel.
QList<received_frame> ModulePeer::frames(packet_type type, int channel) const
{
    QList<received_frame> found;
    for (const received_frame &f : received) {
        if (f.type() == type && (channel < 0 || f.channel() == channel))
            found.append(f);
    }
    return found;
}

void ModulePeer::on_ready_read()
{
    const QByteArray chunk = client->readAll();
    // Frames are copied out first, so no answer or listener runs inside feed().
    std::vector<received_frame> frames;
    assembler.feed(chunk, [&](const frame_view &frame) { frames.push_back(received_frame { frame.packet_data() }); });
    for (const received_frame &f : frames) {
        received.append(f);
        answer(f);
        emit frame_received();
    }
}

// A session request is answered only if its first data byte is 1 and the channel isn't silent.
void ModulePeer::answer(const received_frame &frame)
{
    const QByteArray data = frame.data();
    if (frame.type() == packet_type::session) {
        if (!data.isEmpty() && data.at(0) == 1 && !silent.contains(frame.channel()))
            send(frame.channel(), packet_type::session_reply, 0,
                u32_bytes(0x00000001u | (quint32(frame.session()) << 16)));
        return;
    }
    if (frame.type() != packet_type::read_params || !answer_reads)
        return;
    std::vector<std::uint8_t> reply;
    const QMap<quint8, QByteArray> held = values.value(frame.channel());
    // Codes start at the second data byte; those without a stored value are left out of the reply.
    for (int i = 1; i < data.size(); ++i) {
        const quint8 code = quint8(data.at(i));
        const auto it = held.constFind(code);
        if (it != held.constEnd())
            append_param_entry(reply, code, it->constData(), std::size_t(it->size()));
    }
    // An empty report still releases the station's queue.
    send(frame.channel(), packet_type::params_report, session_byte,
        QByteArray(reinterpret_cast<const char *>(reply.data()), int(reply.size())));
}

void ModulePeer::send_raw(const QByteArray &bytes)
{
    if (client)
        client->write(bytes);
}

void ModulePeer::send(quint8 channel, packet_type type, quint8 session, const QByteArray &data)
{
    if (!client)
        return;
    frame_header header;
    header.start = start_from_module;
    header.channel = channel;
    header.session = session;
    // Counts across all channels and reconnects, from 1, and wraps from 255 to 0.
    header.sequence = ++sequence;
    header.type = type;
    std::vector<std::uint8_t> bytes;
    append_frame(bytes, header, data.constData(), std::size_t(data.size()));
    client->write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
}

} // namespace engine_testing
