#pragma once
// A module on a loopback TCP port that acts on what the station writes: it opens sessions, answers reads,
// keeps the method it was sent, and runs, pauses, stops and clears errors as the state word says.
#include "frame.h"
#include "frame_assembler.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace views_testing {

// One parameter write the stand-in received, in arrival order.
struct written_param
{
    quint8 channel = 0;
    quint8 code = 0;
    QByteArray value;
};

class ModuleStandIn : public QObject
{
    Q_OBJECT
public:
    ModuleStandIn();

    QString connection_string() const;
    bool has_client() const { return client && client->state() == QAbstractSocket::ConnectedState; }

    // A value the channel reports when asked (and pushes with push()).
    void set_value(quint8 channel, quint8 code, const QByteArray &value);
    QByteArray value(quint8 channel, quint8 code) const;
    // Reports these values at once, unasked, and keeps them.
    void push(quint8 channel, const QMap<quint8, QByteArray> &report);

    QList<written_param> writes() const { return written; }
    void clear_writes() { written.clear(); }

signals:
    void param_written();

private:
    void on_ready_read();
    void take_write(quint8 channel, const QByteArray &data);
    void apply_state(quint8 channel, quint16 word);
    void answer_read(quint8 channel, const QByteArray &data);
    void send(quint8 channel, tavo::packet_type type, quint8 session, const QByteArray &data);

    QTcpServer server;
    QPointer<QTcpSocket> client;
    tavo::frame_assembler assembler { tavo::start_to_module };
    QMap<quint8, QMap<quint8, QByteArray>> values;
    QMap<quint8, quint8> sessions;
    QList<written_param> written;
    quint8 sequence = 0;
};

QByteArray u16_bytes(quint16 v);
QByteArray u32_bytes(quint32 v);
// A value in thousandths, as modules send measured quantities.
QByteArray milli_bytes(double v);
// [seconds, minutes, hours]
QByteArray hms_bytes(int hours, int minutes, int seconds);

} // namespace views_testing
