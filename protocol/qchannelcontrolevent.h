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
        session_close = 2, // the closing session frame of a channel being removed
    };

    QChannelControlEvent(int kind, int channel, int arg, int code, const QByteArray &data);

    int kind;
    int channel;
    int arg; // carried along, never sent
    int code;
    QByteArray data;
};

} // namespace tavo
