/*
 * Acts as the module's end of the link: it keeps parameter bytes per channel, logs each written
 * entry and answers state writes with a pushed report. Write frames go through take_write, which
 * hands the state to apply_state and stores other codes as received; the remaining frames go to
 * ModulePeer.
 */
#include "modulestandin.h"

#include "param_code.h"
#include "param_entry_walker.h"

#include <cmath>

namespace views_testing {

using namespace tavo;

QByteArray milli_bytes(double v)
{
    // Rounded to thousandths: 30.0 becomes 30000. Going through qint32 keeps negative values as
    // two's complement.
    return u32_bytes(quint32(qint32(std::lround(v * 1000.0))));
}

QByteArray hms_bytes(int hours, int minutes, int seconds)
{
    // Seconds go first: 1:02:03 gives the bytes 3, 2, 1.
    const char b[3] = { char(seconds), char(minutes), char(hours) };
    return QByteArray(b, 3);
}

QByteArray ModuleStandIn::value(quint8 channel, quint8 code) const
{
    return values.value(channel).value(code);
}

void ModuleStandIn::answer(const engine_testing::received_frame &frame)
{
    if (frame.type() == packet_type::write_param)
        take_write(frame.channel(), frame.data());
    else
        ModulePeer::answer(frame);
}

void ModuleStandIn::take_write(quint8 channel, const QByteArray &data)
{
    param_entry_walker walker(reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    param_entry entry;
    while (walker.next(entry)) {
        const QByteArray value(reinterpret_cast<const char *>(entry.value), int(entry.size));
        written.append(written_param { channel, entry.code, value });
        // The state is a command word, low byte first, so it isn't stored as written; a one-byte
        // value leaves the high byte 0.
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
    // A start from rest begins at stage 1, cycle 1; resuming from a pause leaves both out of the
    // report.
    if (run & state_running && !had_run) {
        report[param_stage_number] = u32_bytes(1);
        report[param_cycle_number] = u32_bytes(1);
    } else if (run == 0) {
        report[param_stage_number] = u32_bytes(0);
        report[param_cycle_number] = u32_bytes(0);
    }
    push(channel, report);
}

} // namespace views_testing
