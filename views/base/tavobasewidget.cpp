#include "tavobasewidget.h"

#include "changefeed.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QCoreApplication>

TavoBaseWidget::TavoBaseWidget(QWidget *parent)
    : QWidget(parent)
{ }

// Unbinds without hooks or event processing: a half-destroyed view has nothing to clear, and processing events
// here could run anything, including the deletion of this view's parents.
TavoBaseWidget::~TavoBaseWidget()
{
    drop_source();
}

void TavoBaseWidget::drop_source()
{
    if (m_source)
        QObject::disconnect(m_source, nullptr, this, nullptr);
    feed.reset();
    m_source = nullptr;
    m_channel = 0;
}

void TavoBaseWidget::bind(tavo::TavoConnectivity *source, quint16 channel, bool connect)
{
    if (source == m_source && channel == m_channel)
        return;
    on_connected(false);
    clear_controls();
    heard_channel = source ? channel : 0;
    if (source != m_source) {
        connect_signals(m_source, false);
        m_source = source;
        connect_signals(m_source, connect);
    } else if (feed && feed->watches(source)) {
        // Another channel of the same link: what the old one said is still delivered below.
        flush_feed();
        feed->unwatch(source);
        watch_source(source, heard_channel);
    }
    // Notifications already queued for the old binding arrive before the new channel is set.
    flush_feed();
    QCoreApplication::processEvents();
    m_channel = m_source ? channel : 0;
    if (m_channel != 0) {
        on_connected(m_source->is_connected());
        update_controls();
    }
}

// The source's signals are not blocked meanwhile: it emits from its worker thread, and a blocked
// notification would be lost rather than delayed.
void TavoBaseWidget::connect_signals(tavo::TavoConnectivity *source, bool do_connect)
{
    if (!source)
        return;
    if (!do_connect) {
        QObject::disconnect(source, nullptr, this, nullptr);
        if (feed)
            feed->unwatch(source);
        return;
    }
    using tavo::TavoConnectivity;
    // Through the feed's thread hop, so changes said before the link went up or down are heard before it.
    connect(source, &TavoConnectivity::sig_connect, this, [this](bool connected) {
        flush_feed();
        slot_connected(connected);
    });
    connect(source, &TavoConnectivity::sig_device_error, this, [this](const QString &error) {
        flush_feed();
        slot_ioerror(error);
    });
    connect(source, &QObject::destroyed, this, &TavoBaseWidget::slot_source_destroyed);
    watch_source(source, heard_channel);
}

void TavoBaseWidget::watch_source(tavo::TavoConnectivity *source, quint16 channel)
{
    using tavo::ChangeFeed;
    if (!feed) {
        // No gap and no merging: each change comes out on its own and in order, as a queued signal would.
        feed = std::make_unique<ChangeFeed>(0, ChangeFeed::mode::each);
        connect(feed.get(), &ChangeFeed::changed, this,
            [this](tavo::TavoConnectivity *, uint ch, const tavo::params_list_t &params) { slot_param_changes(ch, params); });
        connect(feed.get(), &ChangeFeed::frame, this, [this](tavo::TavoConnectivity *, bool sent, const QByteArray &frame) {
            sent ? slot_send_packet(frame) : slot_recv_packet(frame);
        });
    }
    feed->watch(source, hears_frames(), hears_every_channel() ? 0 : channel);
}

void TavoBaseWidget::flush_feed()
{
    if (feed)
        feed->flush();
}

void TavoBaseWidget::source_destroyed(QObject *obj)
{
    if (!obj || obj != static_cast<QObject *>(m_source))
        return;
    m_source = nullptr;
    clear_controls();
}

void TavoBaseWidget::on_connected(bool) { }

void TavoBaseWidget::on_ioerror(const QString &) { }

void TavoBaseWidget::channel_recv_packet(quint8, const QByteArray &) { }

void TavoBaseWidget::channel_send_packet(quint8, const QByteArray &) { }

void TavoBaseWidget::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    if (params.contains(tavo::param_session))
        channel_session(channel);
}

void TavoBaseWidget::update_controls() { }

void TavoBaseWidget::clear_controls() { }

void TavoBaseWidget::channel_session(uint) { }

QString TavoBaseWidget::channel_name(quint16 channel) const
{
    if (!m_source)
        return QString();
    const QString name = m_source->name();
    return channel == 0 ? name : QStringLiteral("%1 : %2").arg(name).arg(channel);
}

QString TavoBaseWidget::channel_title(quint16 channel) const
{
    if (!m_source)
        return QString();
    const quint32 session = m_source->session_value(channel);
    if ((session & 0xFF) != 0)
        return channel_name(channel)
            + QStringLiteral(" [ ID %1 ]").arg(session >> 16, 4, 16, QLatin1Char('0')).toUpper();
    return channel_name(channel) + tr(" [ нет соединения ]");
}

void TavoBaseWidget::slot_connected(bool conn_state)
{
    on_connected(conn_state);
}

void TavoBaseWidget::slot_recv_packet(const QByteArray &packet)
{
    if (packet.size() > 1)
        channel_recv_packet(quint8(packet.at(1)), packet);
}

void TavoBaseWidget::slot_send_packet(const QByteArray &packet)
{
    if (packet.size() > 1)
        channel_send_packet(quint8(packet.at(1)), packet);
}

void TavoBaseWidget::slot_ioerror(const QString &error_string)
{
    on_ioerror(error_string);
}

void TavoBaseWidget::slot_param_changes(uint channel, const tavo::params_list_t &params_list)
{
    channel_param_changed(channel, params_list);
}

void TavoBaseWidget::slot_source_destroyed(QObject *obj)
{
    source_destroyed(obj);
}
