#pragma once
// A module on a loopback TCP port: parses the station's frames with the codec and answers sessions and reads
// as a module does. Subclasses act on further frames by overriding answer().
#include "frame.h"
#include "frame_assembler.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

namespace engine_testing {

constexpr std::uint8_t session_byte = 0x2B;

// A frame the peer received, without its checksum byte.
struct received_frame
{
    QByteArray bytes;

    quint8 channel() const { return quint8(bytes.at(1)); }
    quint8 session() const { return quint8(bytes.at(2)); }
    quint8 sequence() const { return quint8(bytes.at(3)); }
    tavo::packet_type type() const { return tavo::packet_type(quint8(bytes.at(4))); }
    QByteArray data() const { return bytes.mid(int(tavo::frame_header_size)); }
};

class ModulePeer : public QObject
{
    Q_OBJECT
public:
    ModulePeer();
    ~ModulePeer() override = default;

    QString connection_string() const;
    bool has_client() const { return client && client->state() == QAbstractSocket::ConnectedState; }

    // Channels whose session requests go unanswered.
    void set_silent(quint8 channel, bool silent = true);
    void set_answer_reads(bool answer) { answer_reads = answer; }
    // Values the peer reports when asked for the code (and pushes with push()).
    void set_value(quint8 channel, quint8 code, const QByteArray &value);
    // Sends an unasked report with these values, and keeps them as the channel's values.
    void push(quint8 channel, const QMap<quint8, QByteArray> &values);
    void drop();
    // Bytes as they are, in one write: several frames, or damaged ones.
    void send_raw(const QByteArray &bytes);

    QList<received_frame> frames() const { return received; }
    QList<received_frame> frames(tavo::packet_type type, int channel = -1) const;
    void clear_frames() { received.clear(); }

signals:
    void frame_received();

protected:
    virtual void answer(const received_frame &frame);
    void send(quint8 channel, tavo::packet_type type, quint8 session, const QByteArray &data);

    QMap<quint8, QMap<quint8, QByteArray>> values;

private:
    void on_ready_read();

    QTcpServer server;
    QPointer<QTcpSocket> client;
    tavo::frame_assembler assembler { tavo::start_to_module };
    QList<received_frame> received;
    QSet<quint8> silent;
    bool answer_reads = true;
    quint8 sequence = 0;
};

QByteArray u16_bytes(quint16 v);
QByteArray u32_bytes(quint32 v);

} // namespace engine_testing
