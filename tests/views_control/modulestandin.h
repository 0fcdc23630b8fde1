#pragma once
// A module on a loopback TCP port that acts on what the station writes: besides opening sessions and answering
// reads, it keeps the method it was sent, and runs, pauses, stops and clears errors as the state word says.
#include "modulepeer.h"

#include <QByteArray>
#include <QList>

namespace views_testing {

using engine_testing::u16_bytes;
using engine_testing::u32_bytes;

// One parameter write the stand-in received, in arrival order.
struct written_param
{
    quint8 channel = 0;
    quint8 code = 0;
    QByteArray value;
};

class ModuleStandIn : public engine_testing::ModulePeer
{
    Q_OBJECT
public:
    QByteArray value(quint8 channel, quint8 code) const;

    QList<written_param> writes() const { return written; }
    void clear_writes() { written.clear(); }

signals:
    void param_written();

protected:
    void answer(const engine_testing::received_frame &frame) override;

private:
    void take_write(quint8 channel, const QByteArray &data);
    void apply_state(quint8 channel, quint16 word);

    QList<written_param> written;
};

// A value in thousandths, as modules send measured quantities.
QByteArray milli_bytes(double v);
// [seconds, minutes, hours]
QByteArray hms_bytes(int hours, int minutes, int seconds);

} // namespace views_testing
