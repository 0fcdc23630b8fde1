// The per-channel configuration, state readers and commands of TavoConnectivity.
#include "tavoconnectivity.h"

#include "logging.h"
#include "method_wire.h"
#include "param_code.h"
#include "param_value.h"
#include "stagekinds.h"

#include <QCoreApplication>
#include <QMetaMethod>

namespace tavo {

// The shared pointer keeps the module alive even if remove_channel runs on another thread, but the
// lock ends with this call. To see several fields as one state, a caller holds cmutex around this
// call and its use; the mutex is recursive, so locking it again here does not block. Null for a
// channel that is not configured.
TavoConnectivity::module_ptr TavoConnectivity::module(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : it->second;
}

std::shared_ptr<TavoModule> TavoConnectivity::new_module(quint16 channel, int mode)
{
    return std::make_shared<TavoModule>(channel, mode);
}

QString TavoConnectivity::name() const
{
    QMutexLocker locker(&cmutex);
    return m_name;
}

void TavoConnectivity::set_name(const QString &name)
{
    QMutexLocker locker(&cmutex);
    if (name == m_name)
        return;
    m_name = name;
    raise_modified();
}

bool TavoConnectivity::set_connection_string(const QString &s)
{
    const bool changed = QMultioDevWorker::set_connection_string(s);
    if (changed)
        raise_modified();
    return changed;
}

// A snapshot in ascending channel order, the order of the map; later additions and removals do not
// show in it.
QList<quint16> TavoConnectivity::channels() const
{
    QMutexLocker locker(&cmutex);
    QList<quint16> list;
    list.reserve(int(m_channels.size()));
    for (const auto &entry : m_channels)
        list.append(entry.first);
    return list;
}

int TavoConnectivity::channel_count() const
{
    QMutexLocker locker(&cmutex);
    return int(m_channels.size());
}

bool TavoConnectivity::has_channel(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    return m_channels.count(channel) != 0;
}

// A channel already present keeps its module and its mode, whatever mode is passed. When
// new_module gives null, nothing is added or counted as modified.
void TavoConnectivity::add_channel(quint16 channel, int mode)
{
    QMutexLocker locker(&cmutex);
    if (m_channels.count(channel) != 0)
        return;
    module_ptr m = new_module(channel, mode);
    if (!m)
        return;
    m->set_poll_period(poll_period());
    m_channels.emplace(channel, std::move(m));
    raise_modified();
}

// Queues a closing session frame, a single zero byte, while the channel still exists, then drops
// the module. An unknown channel gives false, with nothing queued or counted as modified.
bool TavoConnectivity::remove_channel(quint16 channel)
{
    QMutexLocker locker(&cmutex);
    if (m_channels.count(channel) == 0)
        return false;
    const quint8 closing = 0;
    if (on_worker_thread()) {
        if (is_open())
            queue_frame(channel, packet_type::session, &closing, 1);
    } else if (is_running() && is_connected()) {
        // The frame is queued here, before the module goes; only the worker's thread may write it to the link.
        if (tx_queue.enqueue(quint8(channel), quint8(m_session_id), packet_type::session, &closing, 1) != 0) {
            // Counts only a frame that was really queued; the event then has the worker send it.
            // postEvent takes ownership of the event, hence the plain new.
            ++waiting_sessions[channel];
            QCoreApplication::postEvent(
                this, new QChannelControlEvent(QChannelControlEvent::send_waiting, channel, 0, 0, QByteArray()));
        }
    }
    m_channels.erase(channel);
    mark_changed(channel);
    raise_modified();
    return true;
}

int TavoConnectivity::channel_mode(quint16 channel) const
{
    const module_ptr m = module(channel);
    return m ? m->mode() : default_mode;
}

void TavoConnectivity::set_channel_mode(quint16 channel, int mode)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m || m->mode() == mode)
        return;
    m->set_mode(mode);
    raise_modified();
}

QString TavoConnectivity::stage_type_name(quint16 channel, int stage_type) const
{
    const module_ptr m = module(channel);
    if (!m)
        return QString();
    // Mode 1 selects library_charger, every other mode library_source. The tavo:: prefix is needed
    // because this member hides the free function of the same name.
    return tavo::stage_type_name(stage_type, m->mode() == 1 ? library_charger : library_source);
}

// Both limits are read under one lock, so the pair cannot mix the old dU with the new dT of a
// set_cell_limits call on another thread.
QPair<double, double> TavoConnectivity::cell_limits(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? qMakePair(m->cell_dU(), m->cell_dT()) : qMakePair(0.0, 0.0);
}

void TavoConnectivity::set_cell_limits(quint16 channel, double dU, double dT)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m)
        return;
    m->set_cell_limits(dU, dT);
    raise_modified();
}

int TavoConnectivity::box_number(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->box_number() : 0;
}

void TavoConnectivity::set_box_number(quint16 channel, int number)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m || m->box_number() == number)
        return;
    m->set_box_number(number);
    raise_modified();
}

int TavoConnectivity::device_number(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->device_number() : 0;
}

void TavoConnectivity::set_device_number(quint16 channel, int number)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m || m->device_number() == number)
        return;
    m->set_device_number(number);
    raise_modified();
}

QString TavoConnectivity::channel_color(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->color() : default_color();
}

// The signal goes out with cmutex held. A directly connected slot may call back into this object,
// as the mutex is recursive, but must not wait for another thread that needs the lock.
void TavoConnectivity::set_channel_color(quint16 channel, const QString &color)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m || m->color() == color)
        return;
    m->set_color(color);
    raise_modified();
    emit sig_change_color(channel, color);
}

QString TavoConnectivity::default_color()
{
    return QStringLiteral("#4682b4");
}

quint32 TavoConnectivity::session_value(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->session_value() : 0;
}

namespace {

// Reads the module's live value list, so each caller holds cmutex around it.
quint16 state_word(const TavoModule &m)
{
    return m.values().value(param_state).to_u16();
}

} // namespace

bool TavoConnectivity::is_running(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m && (state_word(*m) & state_running);
}

bool TavoConnectivity::is_paused(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m && (state_word(*m) & state_paused);
}

// Stopped means that neither the running nor the paused bit is set; other bits are ignored. An
// unknown channel counts as stopped.
bool TavoConnectivity::is_stopped(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return !m || !(state_word(*m) & (state_running | state_paused));
}

// The copy is made before the lock is released, so the caller can go through it while the worker
// goes on updating the module.
params_list_t TavoConnectivity::channel_params(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->values() : params_list_t();
}

QVariant TavoConnectivity::param_value(quint16 channel, int code) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? tavo::param_value(code, m->values().value(code)) : QVariant();
}

cell_records_t TavoConnectivity::cell_records(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->cells() : cell_records_t();
}

result_records_t TavoConnectivity::result_records(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->results() : result_records_t();
}

result_series_list_t TavoConnectivity::result_series(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->result_series() : result_series_list_t();
}

method_full_t TavoConnectivity::channel_method(quint16 channel, bool from_memory) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m)
        return fresh_method();
    return from_memory ? m->eprom_method() : m->method();
}

// On the worker's thread, or with no worker running, the change is processed right here. From
// another thread it is emitted here if nothing else is waiting; otherwise the channel is marked
// and an event leaves the processing to the worker.
void TavoConnectivity::set_channel_method(quint16 channel, const method_full_t &method)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m)
        return;
    // Read before mark_changed can add this channel, so it tells only of changes that were waiting
    // before this call.
    const bool other_changes = !changed_channels.empty();
    m->set_method(method);
    if (on_worker_thread() || !is_running()) {
        mark_changed(channel);
        process_changed_channels();
        return;
    }
    // Processing may queue and write frames, which only the worker's thread may do. A new method alone asks for
    // nothing, so when no other change waits for the worker it is delivered here at once.
    if (!other_changes) {
        static const QMetaMethod change_signal = QMetaMethod::fromSignal(&TavoConnectivity::sig_channel_change);
        if (isSignalConnected(change_signal))
            emit sig_channel_change(channel, m->changed());
        // Cleared even when nobody listens, or the same marks would go out again with the module's
        // next change.
        m->clear_changed();
        return;
    }
    // Joins the changes already waiting, so that this one does not overtake them.
    mark_changed(channel);
    QCoreApplication::postEvent(
        this, new QChannelControlEvent(QChannelControlEvent::process_changes, channel, 0, 0, QByteArray()));
}

// With add false the code is removed, and the module also forgets the value it held for it. The
// poll list does not count as modified configuration.
void TavoConnectivity::add_poll_code(quint16 channel, quint8 code, bool add)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m)
        return;
    if (add)
        m->add_poll_code(code);
    else
        m->remove_poll_code(code);
}

void TavoConnectivity::add_poll_codes(quint16 channel, const std::vector<quint8> &codes, bool add)
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m)
        return;
    if (add)
        m->add_poll_codes(codes);
    else
        m->remove_poll_codes(codes);
}

std::vector<quint8> TavoConnectivity::poll_codes(quint16 channel) const
{
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    return m ? m->poll_codes() : std::vector<quint8>();
}

// ---- commands built on request_params and write_param

void TavoConnectivity::request_param(quint16 channel, quint8 code)
{
    // The size-and-fill constructor makes a one-byte array even for code 0.
    request_params(channel, QByteArray(1, char(code)));
}

void TavoConnectivity::request_info(quint16 channel)
{
    request_params(
        channel, QByteArray(reinterpret_cast<const char *>(info_param_codes.data()), int(info_param_codes.size())));
}

void TavoConnectivity::write_method(quint16 channel, const method_full_t &method)
{
    // A method without stages is dropped silently, so start_channel then writes only the state.
    if (method.stages.empty())
        return;
    const std::vector<std::uint8_t> wire = method_to_wire(method);
    write_param(channel, param_method, QByteArray(reinterpret_cast<const char *>(wire.data()), int(wire.size())));
}

// Sent as a write whose one-byte value is the number, not as a read request. A report entry under
// the same code fills the module's eprom method.
void TavoConnectivity::request_eprom_method(quint16 channel, quint8 number)
{
    qCDebug(lcProtocol) << "Request eprom method " << number;
    write_param(channel, param_eprom_method, QByteArray(1, char(number)));
}

namespace {

// Low byte first, whatever the host's byte order: 0x0102 becomes 02 01.
QByteArray state_bytes(quint16 state)
{
    const char bytes[2] = { char(state & 0xFF), char(state >> 8) };
    return QByteArray(bytes, 2);
}

} // namespace

// Goes by the held state and does nothing while the running bit is set. The method is handed over
// before the state word, so that the start command follows the method it applies to.
void TavoConnectivity::start_channel(quint16 channel)
{
    if (is_running(channel))
        return;
    write_method(channel, channel_method(channel));
    write_param(channel, param_state, state_bytes(state_running));
}

// Sends the paused bit alone, with the running bit clear, and only when the held state says
// running.
void TavoConnectivity::pause_channel(quint16 channel)
{
    if (is_running(channel))
        write_param(channel, param_state, state_bytes(state_paused));
}

// The zero word clears running and paused together; a channel that is already stopped is sent
// nothing.
void TavoConnectivity::stop_channel(quint16 channel)
{
    if (is_running(channel) || is_paused(channel))
        write_param(channel, param_state, state_bytes(0));
}

void TavoConnectivity::reset_error(quint16 channel)
{
    const module_ptr m = module(channel);
    if (!m)
        return;
    quint16 state = 0;
    {
        QMutexLocker locker(&cmutex);
        state = state_word(*m);
    }
    // The reset bit is added to the held state word, so a running or paused channel keeps those
    // bits in what is sent; the reset bit alone would clear them.
    write_param(channel, param_state, state_bytes(quint16(state | state_reset_error)));
}

} // namespace tavo
