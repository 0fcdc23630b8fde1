#include "modulestandin.h"

#include "param_code.h"
#include "param_entry_walker.h"

#include <cmath>
#include <vector>

namespace views_testing {

using namespace tavo;

QByteArray u16_bytes(quint16 v)
{
    const char b[2] = { char(v & 0xFF), char(v >> 8) };
    return QByteArray(b, 2);
}

QByteArray u32_bytes(quint32 v)
{
    return u16_bytes(quint16(v & 0xFFFF)) + u16_bytes(quint16(v >> 16));
}

QByteArray milli_bytes(double v)
{
    return u32_bytes(quint32(qint32(std::lround(v * 1000.0))));
}

QByteArray hms_bytes(int hours, int minutes, int seconds)
{
    const char b[3] = { char(seconds), char(minutes), char(hours) };
    return QByteArray(b, 3);
}

ModuleStandIn::ModuleStandIn()
{
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *next = server.nextPendingConnection();
        if (client)
            client->deleteLater();
        client = next;
        assembler.clear();
        connect(client, &QTcpSocket::readyRead, this, &ModuleStandIn::on_ready_read);
    });
}

QString ModuleStandIn::connection_string() const
{
    return QStringLiteral("tcp=127.0.0.1:%1").arg(server.serverPort());
}

void ModuleStandIn::set_value(quint8 channel, quint8 code, const QByteArray &value)
{
    values[channel][code] = value;
}

QByteArray ModuleStandIn::value(quint8 channel, quint8 code) const
{
    return values.value(channel).value(code);
}

void ModuleStandIn::push(quint8 channel, const QMap<quint8, QByteArray> &report)
{
    std::vector<std::uint8_t> data;
    for (auto it = report.cbegin(); it != report.cend(); ++it) {
        values[channel][it.key()] = it.value();
        append_param_entry(data, it.key(), it.value().constData(), std::size_t(it.value().size()));
    }
    send(channel, packet_type::params_report, sessions.value(channel),
        QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())));
}

void ModuleStandIn::on_ready_read()
{
    const QByteArray chunk = client->readAll();
    std::vector<QByteArray> frames;
    assembler.feed(chunk, [&](const frame_view &frame) { frames.push_back(frame.packet_data()); });
    for (const QByteArray &bytes : frames) {
        const frame_view frame(reinterpret_cast<const std::uint8_t *>(bytes.constData()));
        const quint8 channel = frame.channel();
        const QByteArray data = bytes.mid(int(frame_header_size));
        switch (frame.type()) {
        case packet_type::session:
            if (!data.isEmpty() && data.at(0) == 1) {
                sessions[channel] = frame.session();
                send(channel, packet_type::session_reply, 0, u32_bytes(0x00000001u | (quint32(frame.session()) << 16)));
            }
            break;
        case packet_type::read_params:
            answer_read(channel, data);
            break;
        case packet_type::write_param:
            take_write(channel, data);
            break;
        default:
            break;
        }
    }
}

void ModuleStandIn::answer_read(quint8 channel, const QByteArray &data)
{
    std::vector<std::uint8_t> reply;
    const QMap<quint8, QByteArray> held = values.value(channel);
    for (int i = 1; i < data.size(); ++i) {
        const quint8 code = quint8(data.at(i));
        const auto it = held.constFind(code);
        if (it != held.constEnd())
            append_param_entry(reply, code, it->constData(), std::size_t(it->size()));
    }
    send(channel, packet_type::params_report, sessions.value(channel),
        QByteArray(reinterpret_cast<const char *>(reply.data()), int(reply.size())));
}

void ModuleStandIn::take_write(quint8 channel, const QByteArray &data)
{
    param_entry_walker walker(reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    param_entry entry;
    while (walker.next(entry)) {
        const QByteArray value(reinterpret_cast<const char *>(entry.value), int(entry.size));
        written.append(written_param { channel, entry.code, value });
        if (entry.code == param_state)
            apply_state(channel, quint16(quint8(value.at(0)) | (value.size() > 1 ? quint8(value.at(1)) << 8 : 0)));
        else
            values[channel][entry.code] = value;
    }
    emit param_written();
}

void ModuleStandIn::apply_state(quint8 channel, quint16 word)
{
    QMap<quint8, QByteArray> report;
    if (word & state_reset_error) {
        report[param_error] = u32_bytes(0);
        word = quint16(word & ~state_reset_error);
    }
    const quint16 run = word & (state_running | state_paused);
    report[param_state] = u16_bytes(run);
    const bool had_run = value(channel, param_state).size() == 2
        && (quint8(value(channel, param_state).at(0)) & (state_running | state_paused));
    if (run & state_running && !had_run) {
        report[param_stage_number] = u32_bytes(1);
        report[param_cycle_number] = u32_bytes(1);
    } else if (run == 0) {
        report[param_stage_number] = u32_bytes(0);
        report[param_cycle_number] = u32_bytes(0);
    }
    push(channel, report);
}

void ModuleStandIn::send(quint8 channel, packet_type type, quint8 session, const QByteArray &data)
{
    if (!client)
        return;
    frame_header header;
    header.start = start_from_module;
    header.channel = channel;
    header.session = session;
    header.sequence = ++sequence;
    header.type = type;
    std::vector<std::uint8_t> bytes;
    append_frame(bytes, header, data.constData(), std::size_t(data.size()));
    client->write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
}

} // namespace views_testing
