/*
 * Builds the event under the fixed type by which the receiving connection recognises it.
 */
#include "qchannelcontrolevent.h"

namespace tavo {

QChannelControlEvent::QChannelControlEvent(int kind, int channel, int arg, int code, const QByteArray &data)
    : QEvent(event_type)
    , kind(kind)
    , channel(channel)
    , arg(arg)
    , code(code)
    , data(data)
{ }

} // namespace tavo
