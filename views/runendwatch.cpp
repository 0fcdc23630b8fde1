/*
 * Follows channels from running to stopped and sends at most one notice for a run. changed()
 * compares the connection's present state with the one stored for the channel, and tell() builds
 * the notice from the error, mode, battery and method. When a channel stops before its mode gives
 * the reason, the notice waits for a later change or for the timer that calls tell_waiting().
 */
#include "runendwatch.h"

#include "batterylookup.h"
#include "devicetexts.h"
#include "method_full_t.h"
#include "methodname.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QTimer>

using namespace tavo;

namespace {
// Modes of param_mode that say why a channel is not running.
constexpr uint mode_completed = 1;
// A notice with this mode and no error is neither a success nor a fault.
constexpr uint mode_user_stop = 5;
// On a stopped channel this means the mode has not caught up with the state.
constexpr uint mode_running = 6;

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}
} // namespace

RunEndWatch::RunEndWatch(QObject *parent)
    : QObject(parent)
    , notifier(std::make_unique<TavoNotifier>())
{ }

RunEndWatch::~RunEndWatch() = default;

void RunEndWatch::set_notifier(std::unique_ptr<TavoNotifier> new_notifier)
{
    notifier = std::move(new_notifier);
}

void RunEndWatch::changed(TavoConnectivity *connection, uint channel)
{
    if (!connection || channel == 0)
        return;
    const key k { quintptr(connection), channel };
    auto it = runs.find(k);
    // The stored QPointer goes null with its connection, so a new object at the same address does
    // not match the old entry.
    if (it == runs.end() || it->connection != connection) {
        // First sight of the channel (or another connection at a gone one's address): nothing has ended yet.
        channel_run first;
        first.connection = connection;
        // A channel already running at first sight counts as active, so its end is still told.
        first.active = !connection->is_stopped(quint16(channel));
        runs.insert(k, first);
        return;
    }
    channel_run &run = *it;
    const bool active = !connection->is_stopped(quint16(channel));
    const uint error = connection->param_value(quint16(channel), param_error).toUInt();
    // A new run gets a notice of its own, and a timer left from the last stop finds nothing
    // waiting while it goes on.
    if (active && !run.active) {
        run.told = false;
        run.waiting = false;
    }
    if (active) {
        // An error that pauses the run ends the method as far as the operator is concerned.
        if (!run.told && error != 0)
            tell(run, channel);
        run.active = true;
        return;
    }
    if (run.active && !run.told) {
        const uint mode = connection->param_value(quint16(channel), param_mode).toUInt();
        if (error == 0 && mode == mode_running) {
            // The state came before the mode that says why; the next change, or the wait, tells.
            run.waiting = true;
            // The key is captured, not a reference to the run, because the hash may move its
            // entries as others are added. With this as context, the call is dropped if the watch
            // is destroyed first.
            QTimer::singleShot(reason_wait_ms, this, [this, k] { tell_waiting(k); });
        } else {
            tell(run, channel);
        }
    } else if (run.waiting) {
        const uint mode = connection->param_value(quint16(channel), param_mode).toUInt();
        if (error != 0 || mode != mode_running)
            tell(run, channel);
    }
    // Later changes of a stopped channel then do not count as another end.
    run.active = false;
}

void RunEndWatch::tell_waiting(key k)
{
    // If a change has told the run in the meantime, waiting is false and the timer does nothing.
    auto it = runs.find(k);
    if (it != runs.end() && it->waiting && it->connection)
        tell(*it, k.second);
}

void RunEndWatch::tell(channel_run &run, uint channel)
{
    // Set before the early return, so a run that ends without a notifier still counts as told.
    run.told = true;
    run.waiting = false;
    TavoConnectivity *const c = run.connection;
    if (!c || !notifier)
        return;
    const quint16 ch = quint16(channel);
    const uint error = c->param_value(ch, param_error).toUInt();
    const uint mode = c->param_value(ch, param_mode).toUInt();
    run_notice notice;
    notice.channel = QStringLiteral("%1 : %2").arg(c->name()).arg(channel);
    notice.success = error == 0 && mode == mode_completed;
    // Any error is a fault, and so is a mode still at 6 when the wait runs out.
    notice.fault = error != 0 || (mode != mode_completed && mode != mode_user_stop);
    notice.result = error != 0 ? tr("Ошибка: %1").arg(error_text(error)) : capitalised(mode_text(mode));
    const battery_info battery = RunBatteries::of_run(c, channel);
    if (battery.known())
        notice.battery = battery.type_name.isEmpty() ? battery.serial
                                                     : QStringLiteral("%1 (%2)").arg(battery.serial, battery.type_name);
    notice.method = method_name(c->channel_method(ch).method);
    notifier->notify(notice);
}
