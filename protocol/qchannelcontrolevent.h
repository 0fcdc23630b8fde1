#pragma once
// A command from another thread, carried into a connection's worker thread to be sent from there.
#include <QByteArray>
#include <QEvent>

namespace tavo {

class QChannelControlEvent : public QEvent
{
public:
    static constexpr QEvent::Type event_type = QEvent::Type(1000);

    enum kind_t {
        read_request = 0, // data: the requested codes
        param_write = 1, // code and data: one parameter entry
        send_waiting = 2, // frames were queued from another thread: start sending them
        process_changes = 3, // channels changed outside the worker's thread wait to be processed
    };

    QChannelControlEvent(int kind, int channel, int arg, int code, const QByteArray &data);

    int kind;
    int channel;
    int arg; // carried along, never sent
    int code;
    QByteArray data;
};

} // namespace tavo
