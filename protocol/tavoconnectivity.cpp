#include "tavoconnectivity.h"

#include "logging.h"
#include "param_code.h"
#include "param_entry_walker.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace tavo {

namespace {

QMutex list_mutex;
QList<TavoConnectivity *> connection_list;
QAtomicInt modified { 0 };

quint8 session_state(const TavoModule &module)
{
    return quint8(module.session_value() & 0xFF);
}

} // namespace

TavoConnectivity::TavoConnectivity(const QString &object_name)
    : send_timer(new QTimer)
    , ping_timer(new QTimer)
    , reply_timer(new QTimer)
{
    link_clock.start();
    // The pace runs once per frame written; a tick with nothing to send would only wake the thread.
    send_timer->setSingleShot(true);
    reply_timer->setSingleShot(true);
    // The timers belong to the worker's thread, as this object does, but are not its children: the base
    // class deletes its thread only after the children are gone.
    for (QTimer *timer : { send_timer, ping_timer, reply_timer }) {
        timer->moveToThread(thread);
        connect(thread, &QThread::finished, timer, &QTimer::stop, Qt::DirectConnection);
    }
    connect(send_timer, &QTimer::timeout, this, &TavoConnectivity::sl_send_timer);
    connect(ping_timer, &QTimer::timeout, this, &TavoConnectivity::sl_ping_timer);
    connect(reply_timer, &QTimer::timeout, this, &TavoConnectivity::sl_reply_timer);
    if (!object_name.isEmpty())
        setObjectName(object_name);
    register_param_types();
    {
        QMutexLocker locker(&list_mutex);
        connection_list.append(this);
    }
    raise_modified();
}

TavoConnectivity::~TavoConnectivity()
{
    {
        QMutexLocker locker(&list_mutex);
        connection_list.removeOne(this);
    }
    raise_modified();
    stop();
    delete send_timer;
    delete ping_timer;
    delete reply_timer;
}

// ---- process-wide list

QList<TavoConnectivity *> TavoConnectivity::connectivities()
{
    QMutexLocker locker(&list_mutex);
    return connection_list;
}

int TavoConnectivity::connectivity_count()
{
    QMutexLocker locker(&list_mutex);
    return connection_list.size();
}

TavoConnectivity *TavoConnectivity::connectivity_at(int index)
{
    QMutexLocker locker(&list_mutex);
    return index >= 0 && index < connection_list.size() ? connection_list.at(index) : nullptr;
}

void TavoConnectivity::start_all()
{
    const QList<TavoConnectivity *> all = connectivities();
    for (TavoConnectivity *c : all)
        c->start();
}

void TavoConnectivity::stop_all()
{
    const QList<TavoConnectivity *> all = connectivities();
    // Each link says goodbye to its channels at its own pace, all at the same time, not one link after another.
    for (TavoConnectivity *c : all)
        c->ask_to_stop();
    for (TavoConnectivity *c : all)
        c->stop();
}

bool TavoConnectivity::with_live(TavoConnectivity *conn, const std::function<void(TavoConnectivity &)> &use)
{
    QMutexLocker locker(&list_mutex);
    if (!conn || !connection_list.contains(conn))
        return false;
    use(*conn);
    return true;
}

int TavoConnectivity::total_channel_count()
{
    int total = 0;
    const QList<TavoConnectivity *> all = connectivities();
    for (TavoConnectivity *c : all)
        total += c->channel_count();
    return total;
}

int TavoConnectivity::modified_count()
{
    return modified.loadAcquire();
}

void TavoConnectivity::raise_modified()
{
    modified.fetchAndAddOrdered(1);
}

void TavoConnectivity::clear_modified()
{
    modified.storeRelease(0);
}

QString TavoConnectivity::mode_name(int mode)
{
    switch (mode) {
    case 0:
        return tr("Источник");
    case 1:
        return tr("Зарядное");
    default:
        return QString();
    }
}

// ---- threads and control events

bool TavoConnectivity::on_worker_thread() const
{
    return QThread::currentThread() == thread;
}

bool TavoConnectivity::event(QEvent *e)
{
    if (e->type() == QChannelControlEvent::event_type) {
        if (auto *control = dynamic_cast<QChannelControlEvent *>(e)) {
            handle_control_event(control);
            control->accept();
            return true;
        }
    }
    return QMultioDevWorker::event(e);
}

void TavoConnectivity::handle_control_event(QChannelControlEvent *event)
{
    const quint16 channel = quint16(event->channel);
    switch (event->kind) {
    case QChannelControlEvent::read_request:
        request_params(channel, event->data);
        break;
    case QChannelControlEvent::param_write:
        write_param(channel, quint8(event->code), event->data, event->arg);
        break;
    case QChannelControlEvent::send_waiting:
        send_when_paced();
        break;
    case QChannelControlEvent::process_changes:
        process_changed_channels();
        break;
    default:
        qCDebug(lcProtocol) << "control event of unknown kind" << event->kind << "ignored";
        break;
    }
}

void TavoConnectivity::request_params(quint16 channel, const QByteArray &codes)
{
    if (!on_worker_thread()) {
        QCoreApplication::postEvent(
            this, new QChannelControlEvent(QChannelControlEvent::read_request, channel, 0, 0, codes));
        return;
    }
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m)
        return;
    QByteArray data;
    data.reserve(codes.size() + 1);
    data.append('\0');
    data.append(codes);
    enqueue_packet(channel, packet_type::read_params, data.constData(), std::size_t(data.size()));
    if (codes.contains(char(param_results)))
        m->clear_results();
    if (codes.contains(char(param_method)))
        m->clear_method();
}

void TavoConnectivity::write_param(quint16 channel, quint8 code, const QByteArray &value, int arg)
{
    if (!on_worker_thread()) {
        QCoreApplication::postEvent(
            this, new QChannelControlEvent(QChannelControlEvent::param_write, channel, arg, code, value));
        return;
    }
    std::vector<std::uint8_t> entry;
    append_param_entry(entry, code, value.constData(), std::size_t(value.size()));
    enqueue_packet(channel, packet_type::write_param, entry.data(), entry.size());
}

// ---- send queue

int TavoConnectivity::enqueue_packet(quint16 channel, packet_type type, const void *data, std::size_t length)
{
    if (!is_open())
        return 0;
    QMutexLocker locker(&cmutex);
    const module_ptr m = module(channel);
    if (!m)
        return 0;
    if (type == packet_type::write_param && session_state(*m) != 1)
        return 0;
    return queue_frame(channel, type, data, length);
}

int TavoConnectivity::queue_frame(quint16 channel, packet_type type, const void *data, std::size_t length)
{
    QMutexLocker locker(&cmutex);
    const std::size_t size = tx_queue.enqueue(quint8(channel), quint8(m_session_id), type, data, length);
    if (size == 0)
        return 0;
    if (type == packet_type::session)
        ++waiting_sessions[channel];
    send_when_paced();
    return int(size);
}

void TavoConnectivity::queue_session(const TavoModule &module, quint8 byte)
{
    if (m_session_id == 0)
        m_session_id = default_session_id;
    enqueue_packet(module.channel(), packet_type::session, &byte, 1);
}

void TavoConnectivity::sl_send_timer()
{
    const quint64 sent_before = counters().frames_sent;
    // The answer to the last frame, if it came, is read before anything else: it lets the next frame go. Read
    // at once rather than in another turn of the loop; the answer is nearly always there by now.
    if (reads_deferred()) {
        set_reads_deferred(false);
        read_waiting();
    }
    // Unless the answer has just sent the next frame: the pace runs for that one now.
    if (counters().frames_sent == sent_before)
        send_next_packet(true);
}

// The pace timer runs only while a frame waits for it: an empty queue costs no wake-up, and a frame queued later
// goes at once when the pace since the last write has passed, else when what is left of it has.
void TavoConnectivity::send_when_paced()
{
    QMutexLocker locker(&cmutex);
    if (send_timer->isActive() || tx_queue.empty())
        return;
    if (last_write_at >= 0) {
        const qint64 left = last_write_at + send_interval() - link_clock.elapsed();
        if (left > 0) {
            ran_dry_after_write = false;
            send_timer->start(int(left));
            rest_reads_while_held();
            return;
        }
        // The pace ran out on an empty queue: a request still unanswered holds nothing any more.
        if (ran_dry_after_write)
            tx_queue.set_ready_to_send(true);
    }
    send_next_packet();
}

void TavoConnectivity::start_pace()
{
    send_timer->start(send_interval());
    rest_reads_while_held();
}

// While the frame last written holds the queue, nothing can leave before its answer is read, and the pace runs
// anyway: the answer waits in the system's buffer and is read as the pace runs out, before the next frame, so a
// frame costs one wake-up instead of two. After a frame that holds nothing, reads go on at once: deferred there,
// they would wait behind every frame still queued. Not when an unanswered request would time out first.
void TavoConnectivity::rest_reads_while_held()
{
    if (!tx_queue.ready_to_send() && send_timer->isActive() && send_interval() * 2 <= reply_timeout())
        set_reads_deferred(true);
}

void TavoConnectivity::stop_pace()
{
    send_timer->stop();
    set_reads_deferred(false);
}

void TavoConnectivity::send_next_packet(bool pace_ran_out)
{
    QMutexLocker locker(&cmutex);
    if (tx_queue.empty()) {
        // The pace ran out on an empty queue: a request still unanswered holds nothing any more.
        if (pace_ran_out)
            tx_queue.set_ready_to_send(true);
        return;
    }
    static const QMetaMethod sent_signal = QMetaMethod::fromSignal(&TavoConnectivity::sig_send_packet);
    const bool sent = tx_queue.send_front([&](const frame_view &frame) {
        // The view points into the queue, which writing may clear (a dropped link): take what is needed first.
        const QByteArray packet = isSignalConnected(sent_signal) ? frame.packet_data() : QByteArray();
        const packet_type type = frame.type();
        const quint16 channel = frame.channel();
        const std::size_t size = frame.frame_size();
        const QByteArray codes = type == packet_type::read_params && frame.data_length() > 0
            ? QByteArray(reinterpret_cast<const char *>(frame.data()) + 1, int(frame.data_length()) - 1)
            : QByteArray();
        if (type == packet_type::session) {
            const auto waiting = waiting_sessions.find(channel);
            if (waiting != waiting_sessions.end() && --waiting->second <= 0)
                waiting_sessions.erase(waiting);
        }
        writing_frame = true;
        write(reinterpret_cast<const char *>(frame.bytes()), qint64(size));
        writing_frame = false;
        ++m_counters.frames_sent;
        last_write_at = link_clock.elapsed();
        if (type == packet_type::read_params)
            request_written(channel, codes);
        if (!packet.isEmpty())
            emit sig_send_packet(packet);
    });
    if (!sent)
        return;
    // Armed at every write that leaves frames waiting: a tick handled late must not let the next frame follow
    // closer than the pace. With none waiting, the next frame queued looks at the time itself.
    ran_dry_after_write = tx_queue.empty();
    if (ran_dry_after_write)
        stop_pace();
    else
        start_pace();
}

// The request holds the queue until its answer comes or the reply timeout passes, whichever is first.
void TavoConnectivity::request_written(quint16 channel, const QByteArray &codes)
{
    pending_reads.push_back({ channel, codes, link_clock.elapsed() });
    arm_reply_timer();
}

void TavoConnectivity::arm_reply_timer()
{
    if (pending_reads.empty()) {
        reply_timer->stop();
        return;
    }
    const qint64 due = pending_reads.front().written_at + reply_timeout();
    reply_timer->start(int(std::max<qint64>(0, due - link_clock.elapsed())));
}

void TavoConnectivity::release_hold()
{
    tx_queue.set_ready_to_send(true);
    // Sent at once when the pace allows; otherwise when it runs out.
    if (last_write_at < 0 || link_clock.elapsed() - last_write_at >= send_interval())
        send_next_packet();
    else
        send_when_paced();
}

void TavoConnectivity::sl_reply_timer()
{
    QMutexLocker locker(&cmutex);
    const qint64 now = link_clock.elapsed();
    const int timeout = reply_timeout();
    bool newest_expired = false;
    while (!pending_reads.empty() && pending_reads.front().written_at + timeout <= now) {
        newest_expired = pending_reads.size() == 1;
        pending_reads.erase(pending_reads.begin());
        ++m_counters.replies_timed_out;
        request_cost(timeout);
    }
    if (newest_expired && !tx_queue.ready_to_send()) {
        qCDebug(lcProtocol) << "no answer within" << timeout << "ms; the queue goes on";
        release_hold();
    }
    arm_reply_timer();
}

// A frame answers a read request when it comes from the request's channel and is a session reply (a module
// without a session says so instead of reporting) or a report of at least one requested code. A late answer to
// a request already given up matches nothing, so it cannot release the hold of the request written since.
bool TavoConnectivity::answer_received(const frame_view &frame)
{
    const packet_type type = frame.type();
    const bool session_reply = is_session_reply(type);
    if (pending_reads.empty() || (!session_reply && type != packet_type::params_report))
        return false;
    std::vector<quint8> reported;
    if (type == packet_type::params_report) {
        param_entry_walker walker(frame.data(), frame.data_length());
        param_entry entry;
        while (walker.next(entry))
            reported.push_back(entry.code);
    }
    for (auto it = pending_reads.begin(); it != pending_reads.end(); ++it) {
        if (it->channel != frame.channel())
            continue;
        const bool answers = session_reply || reported.empty()
            || std::any_of(reported.begin(), reported.end(), [&](quint8 code) { return it->codes.contains(char(code)); });
        if (!answers)
            continue;
        request_cost(link_clock.elapsed() - it->written_at);
        const bool newest = it + 1 == pending_reads.end();
        pending_reads.erase(it);
        if (newest)
            tx_queue.set_ready_to_send(true);
        arm_reply_timer();
        return true;
    }
    return false;
}

// A write other than a queued frame's keeps the pace too: the next frame follows it no closer.
void TavoConnectivity::on_written(qint64)
{
    if (writing_frame)
        return;
    QMutexLocker locker(&cmutex);
    last_write_at = link_clock.elapsed();
    ran_dry_after_write = tx_queue.empty();
}

QList<QByteArray> TavoConnectivity::queued_frames() const
{
    QMutexLocker locker(&cmutex);
    // A copy walked frame by frame: the queue only shows its front.
    send_queue walk = tx_queue;
    QList<QByteArray> frames;
    while (!walk.empty()) {
        frames.append(walk.front().packet_data());
        walk.pop_front();
    }
    return frames;
}

// ---- connected state

void TavoConnectivity::reset_link_state()
{
    QMutexLocker locker(&cmutex);
    stop_pace();
    rx_buffer.clear();
    last_rx_sequence = -1;
    tx_queue.clear();
    waiting_sessions.clear();
    pending_reads.clear();
    reply_timer->stop();
}

void TavoConnectivity::set_connected(bool value)
{
    if (value == is_connected()) {
        QMultioDevWorker::set_connected(value);
        return;
    }
    reset_link_state();
    if (value) {
        QMutexLocker locker(&cmutex);
        if (was_connected)
            ++m_counters.reconnects;
        was_connected = true;
        int shortest = std::numeric_limits<int>::max();
        for (const auto &[channel, m] : m_channels) {
            queue_session(*m, quint8(m->session_arg()));
            shortest = std::min(shortest, m->poll_period());
        }
        ping_timer->setInterval(shortest);
        if (shortest != 0)
            ping_timer->start();
    } else {
        close_sessions();
    }
    {
        QMutexLocker locker(&cmutex);
        tx_queue.set_sequence(0);
    }
    QMultioDevWorker::set_connected(value);
}

void TavoConnectivity::close_device()
{
    if (is_connected())
        close_sessions();
    QMultioDevWorker::close_device();
}

// Forgets every open session and, while the link still carries frames, tells the module so before it closes.
void TavoConnectivity::close_sessions()
{
    {
        QMutexLocker locker(&cmutex);
        ping_timer->stop();
        stop_pace();
        reply_timer->stop();
        tx_queue.clear();
        waiting_sessions.clear();
        pending_reads.clear();
        const bool link_up = get_iodev()->is_connected();
        for (const auto &[channel, m] : m_channels) {
            if (session_state(*m) == 0)
                continue;
            m->reset_session();
            if (link_up)
                queue_frame(channel, packet_type::session, "\0", 1);
        }
        // The first frame left at once; the timer it started must not run on in a closing link.
        stop_pace();
    }
    // No event loop may run here (the thread may be finishing): the rest leave paced by hand.
    for (;;) {
        {
            QMutexLocker locker(&cmutex);
            if (tx_queue.empty())
                break;
        }
        QThread::msleep(ulong(send_interval()));
        QMutexLocker locker(&cmutex);
        tx_queue.set_ready_to_send(true);
        send_next_packet();
        stop_pace();
    }
}

// ---- polling

void TavoConnectivity::sl_ping_timer()
{
    QMutexLocker locker(&cmutex);
    const int elapsed = ping_timer->interval();
    for (const auto &[channel, m] : m_channels) {
        if (m->poll_due(elapsed))
            poll_module(*m, true);
    }
}

void TavoConnectivity::poll_module(TavoModule &m, bool from_timer)
{
    const quint16 channel = m.channel();
    m.set_poll_countdown(m.poll_period());
    if (session_state(m) != 0) {
        if (m.poll_codes().empty())
            return;
        // A poll still waiting behind a slow queue would only be answered twice.
        if (from_timer && tx_queue.holds_read_request(quint8(channel)))
            return;
        const std::vector<quint8> &codes = m.poll_codes();
        request_params(channel, QByteArray(reinterpret_cast<const char *>(codes.data()), int(codes.size())));
    } else {
        if (from_timer && waiting_sessions.count(channel) != 0)
            return;
        queue_session(m, quint8(m.session_arg()));
    }
}

// ---- receiving

void TavoConnectivity::on_received(const QByteArray &data)
{
    handle_received(data);
}

void TavoConnectivity::handle_received(const QByteArray &chunk)
{
    static const QMetaMethod received_signal = QMetaMethod::fromSignal(&TavoConnectivity::sig_recv_packet);
    const bool show = isSignalConnected(received_signal);
    const std::uint64_t checksum_errors = rx_buffer.checksum_errors();
    const std::uint64_t skipped = rx_buffer.bytes_skipped();
    bool answered = false;
    const std::size_t accepted = rx_buffer.feed(chunk, [&](const frame_view &frame) {
        last_rx_sequence = frame.sequence();
        if (show)
            emit sig_recv_packet(frame.packet_data());
        QMutexLocker locker(&cmutex);
        ++m_counters.replies_received;
        answered = answer_received(frame) || answered;
        const module_ptr m = module(frame.channel());
        if (m && m->handle_packet(frame) != 0)
            mark_changed(frame.channel());
    });
    {
        QMutexLocker locker(&cmutex);
        const std::uint64_t new_errors = rx_buffer.checksum_errors() - checksum_errors;
        const std::uint64_t new_skipped = rx_buffer.bytes_skipped() - skipped;
        m_counters.checksum_errors += new_errors;
        m_counters.garbage_bytes += new_skipped;
        // A damaged answer is still an answer: the module has spoken and the line is free again.
        if ((new_errors != 0 || new_skipped != 0) && !answered && !pending_reads.empty()) {
            pending_reads.pop_back();
            tx_queue.set_ready_to_send(true);
            arm_reply_timer();
        }
    }
    if (accepted != 0) {
        watchdog_reload();
        process_changed_channels();
    }
    // An answer frees the queue: the next frame goes now when the pace has passed, else as it runs out.
    send_when_paced();
}

void TavoConnectivity::mark_changed(quint16 channel)
{
    if (changed_marks.test(channel))
        return;
    changed_marks.set(channel);
    changed_channels.push_back(channel);
}

void TavoConnectivity::process_changed_channels()
{
    static const QMetaMethod change_signal = QMetaMethod::fromSignal(&TavoConnectivity::sig_channel_change);
    QMutexLocker locker(&cmutex);
    // Taken out first: a receiver connected directly may change a channel and process again.
    std::vector<quint16> pending;
    pending.swap(changed_channels);
    for (const quint16 channel : pending)
        changed_marks.reset(channel);
    for (const quint16 channel : pending) {
        const module_ptr m = module(channel);
        if (!m) {
            // A removed channel: bound views learn it is gone.
            if (isSignalConnected(change_signal))
                emit sig_channel_change(channel, params_list_t());
            continue;
        }
        const params_list_t changes = m->changed();
        bool want_method = false;
        bool want_poll = false;
        if (changes.contains(param_session) && session_state(*m) != 0 && m->poll_due(0)) {
            qCDebug(lcProtocol) << "channels_changed session --> " << (m->session_value() >> 16)
                                << "request method stages";
            want_method = true;
            request_info(channel);
        }
        if (changes.contains(param_state)) {
            const quint16 before = m->prev_state();
            const quint16 now = m->values().value(param_state).to_u16();
            if ((before ^ now) & (state_running | state_paused)) {
                if (now & state_running) {
                    want_method = true;
                    want_poll = true;
                } else if (now & state_paused) {
                    want_poll = false;
                } else {
                    // The send pace keeps the next poll a send interval behind this request.
                    request_param(channel, param_results);
                    want_poll = true;
                }
            }
        }
        const bool running = m->values().value(param_state).to_u16() & state_running;
        if ((changes.contains(param_14) && running) || want_method) {
            request_param(channel, param_method);
            poll_module(*m, false);
        } else if (want_poll) {
            poll_module(*m, false);
        }
        if (isSignalConnected(change_signal))
            emit sig_channel_change(channel, m->changed());
        m->clear_changed();
    }
}

// ---- timing and session number

quint16 TavoConnectivity::session_id() const
{
    QMutexLocker locker(&cmutex);
    return m_session_id;
}

void TavoConnectivity::set_session_id(quint16 id)
{
    QMutexLocker locker(&cmutex);
    m_session_id = id;
}

int TavoConnectivity::send_interval() const
{
    return m_send_interval.loadRelaxed();
}

void TavoConnectivity::set_send_interval(int ms)
{
    ms = std::max(ms, int(min_send_interval));
    if (m_send_interval.fetchAndStoreRelaxed(ms) != ms)
        raise_modified();
}

int TavoConnectivity::reply_timeout() const
{
    return m_reply_timeout.loadRelaxed();
}

void TavoConnectivity::set_reply_timeout(int ms)
{
    ms = std::max(ms, int(min_reply_timeout));
    if (m_reply_timeout.fetchAndStoreRelaxed(ms) != ms)
        raise_modified();
}

// After an answer the next frame leaves at the next send tick; after a timeout at once.
void TavoConnectivity::request_cost(qint64 waited)
{
    const int pace = send_interval();
    const int cost = int(std::max<qint64>(pace, pace * ((waited + pace - 1) / pace)));
    const int smoothed = m_request_cost.loadRelaxed();
    m_request_cost.storeRelaxed(smoothed == 0 ? cost : (smoothed * 15 + cost) / 16);
}

int TavoConnectivity::poll_round() const
{
    const int step = std::max(send_interval(), m_request_cost.loadRelaxed());
    return std::max(poll_period(), channel_count() * step);
}

link_counters TavoConnectivity::counters() const
{
    QMutexLocker locker(&cmutex);
    return m_counters;
}

int TavoConnectivity::poll_period() const
{
    return m_poll_period.loadRelaxed();
}

void TavoConnectivity::set_poll_period(int ms)
{
    QMutexLocker locker(&cmutex);
    m_poll_period.storeRelaxed(ms);
    for (const auto &[channel, m] : m_channels)
        m->set_poll_period(ms);
}

} // namespace tavo
