/*
 * Draws the state of one channel as a strip of icon labels. Packets drive the traffic icon, while
 * changes of the state parameter go through show_state to the other icons; both end in
 * set_label_icon, which skips labels that already show the right picture. A watchdog timer counts
 * down while the strip is visible, is reloaded by received frames and reports a silent channel.
 * The flag receiving tells whether a frame has come since the connection was last lost, and
 * out_of_sight keeps the timer stopped while hidden.
 */
#include "tavorelaybase.h"

#include "param_code.h"
#include "tavoconnectivity.h"
#include "tavomonitor.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>

namespace {

// The values index the path table in icon_path, so both lists must keep the same order: an entry
// added or moved in one alone shows the wrong picture without any error.
enum icon : int {
    relay_off,
    relay_on,
    current_out,
    current_in,
    mode_u,
    mode_u_stab,
    mode_i,
    mode_i_stab,
    mode_p,
    net_receive,
    net_transmit,
    net_idle,
    net_offline,
    led_red,
    pause_sign,
    icon_count
};

const QString &icon_path(icon which)
{
    static const QString paths[icon_count] = {
        QStringLiteral(":/tavo/icons/relay_off.png"),
        QStringLiteral(":/tavo/icons/relay_on.png"),
        QStringLiteral(":/tavo/icons/current_out.png"),
        QStringLiteral(":/tavo/icons/current_in.png"),
        QStringLiteral(":/tavo/icons/modeU.png"),
        QStringLiteral(":/tavo/icons/modeUstab.png"),
        QStringLiteral(":/tavo/icons/modeI.png"),
        QStringLiteral(":/tavo/icons/modeIstab.png"),
        QStringLiteral(":/tavo/icons/modeP.png"),
        QStringLiteral(":/tavo/icons/network-receive.png"),
        QStringLiteral(":/tavo/icons/network-transmit.png"),
        QStringLiteral(":/tavo/icons/network-idle.png"),
        QStringLiteral(":/tavo/icons/network-offline.png"),
        QStringLiteral(":/tavo/icons/ledred.png"),
        QStringLiteral(":/data/icons/pause.png"),
    };
    return paths[which];
}

// Each label carries its picture's path and size as dynamic properties; a non-empty path also
// tells resizeEvent which labels hold an icon.
const char *const pix_property = "pix";
const char *const pix_size_property = "pix_size";

} // namespace

TavoRelayBase::TavoRelayBase(QWidget *parent)
    : TavoChannelWidget(parent)
{
    ui.setupUi(this);
    set_label_icon(ui.lb_txrx, icon_path(net_offline));
    set_label_icon(ui.lb_error_led, icon_path(led_red));
    set_label_icon(ui.lb_mode, icon_path(mode_u));
    set_label_icon(ui.lb_curr_dir, icon_path(current_out));
    set_label_icon(ui.lb_relay_state, icon_path(relay_off));
}

// Every frame of every channel may change an icon: the label is left alone when it already shows that picture at
// its size, and a scaled picture is made once for all the strips that show it.
void TavoRelayBase::set_label_icon(QLabel *label, const QString &path)
{
    const QSize size = label->size();
    if (label->property(pix_property).toString() == path && label->property(pix_size_property).toSize() == size)
        return;
    QPixmap pixmap;
    if (!path.isEmpty()) {
        const QString key = QStringLiteral("relay:%1:%2x%3").arg(path).arg(size.width()).arg(size.height());
        // A picture that fails to load leaves the label blank, and its path is remembered all the
        // same, so it is not tried again until the path or the label's size changes.
        if (!QPixmapCache::find(key, &pixmap) && pixmap.load(path)) {
            pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, pixmap);
        }
    }
    label->setPixmap(pixmap);
    label->setProperty(pix_property, path);
    label->setProperty(pix_size_property, size);
}

void TavoRelayBase::resizeEvent(QResizeEvent *event)
{
    TavoChannelWidget::resizeEvent(event);
    const int margin = layout() ? layout()->contentsMargins().top() : 0;
    // The top margin stands for the bottom one too: a strip 40 high with a margin of 4 allows
    // icons of 32.
    const int side = event->size().height() - 2 * margin;
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *label : labels) {
        label->setMaximumSize(side, side);
        const QString path = label->property(pix_property).toString();
        if (!path.isEmpty())
            set_label_icon(label, path);
    }
}

void TavoRelayBase::showEvent(QShowEvent *event)
{
    TavoChannelWidget::showEvent(event);
    // Cleared first, because set_watchdog refuses to start while it is set.
    out_of_sight = false;
    if (receiving && m_source && m_source->is_connected())
        set_watchdog(true);
}

void TavoRelayBase::hideEvent(QHideEvent *event)
{
    TavoChannelWidget::hideEvent(event);
    set_watchdog(false);
    out_of_sight = true;
}

void TavoRelayBase::set_watchdog(bool on)
{
    // Started again when shown.
    if (on && out_of_sight)
        return;
    if (on) {
        // A running watchdog keeps its countdown, so repeated requests to a silent channel do not
        // put off the moment it is reported.
        if (watchdog_timer == 0) {
            watchdog_timer = startTimer(watchdog_interval, Qt::CoarseTimer);
            countdown = countdown_reload();
        }
    } else if (watchdog_timer != 0) {
        killTimer(watchdog_timer);
        watchdog_timer = 0;
    }
}

void TavoRelayBase::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != watchdog_timer || watchdog_timer == 0) {
        TavoChannelWidget::timerEvent(event);
        return;
    }
    // Acts once, on the step from 1 to 0: a reload of 3 reports silence at the third tick. Later
    // ticks go below zero without touching the label, and channel_recv_packet takes zero or less
    // as silence.
    if (countdown-- == 1) {
        set_label_icon(ui.lb_txrx, icon_path(net_offline));
        setToolTip(tr("Устройство не отвечает"));
    }
}

QString TavoRelayBase::full_tool_tip() const
{
    if (!m_source)
        return toolTip();
    return toolTip() + QLatin1Char('\n') + TavoMonitor::counters_text(m_source->counters(), QStringLiteral("\n"));
}

bool TavoRelayBase::event(QEvent *event)
{
    // The counters change all the time, so they are read when the tip is shown.
    if (event->type() == QEvent::ToolTip && m_source && !toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), full_tool_tip(), this);
        return true;
    }
    return TavoChannelWidget::event(event);
}

void TavoRelayBase::on_connected(bool connected)
{
    if (!connected) {
        set_label_icon(ui.lb_txrx, icon_path(net_offline));
        setToolTip(tr("Нет связи"));
        rx_blink = false;
        // The next frame then counts as a first one and renews the session tip.
        receiving = false;
    }
    set_watchdog(connected);
}

void TavoRelayBase::on_ioerror(const QString &error_string)
{
    // on_connected writes its own tip, so the error text has to come after it.
    on_connected(false);
    setToolTip(error_string);
}

int TavoRelayBase::countdown_reload() const
{
    if (!m_source)
        return m_countdown_reload;
    // A channel is heard from once per polling round at best; a long round must not read as silence.
    const int round = m_source->poll_round();
    // Three rounds, rounded up to whole seconds: a round of 2500 gives (7500 + 999) / 1000 = 8.
    const int seconds = (3 * round + 999) / 1000;
    return std::max(m_countdown_reload, seconds);
}

void TavoRelayBase::show_session()
{
    // Only the upper half is shown, as four hex digits: 0x00A51234 reads 00a5. Callers check
    // m_source first.
    const quint32 session = m_source->session_value(m_channel) >> 16;
    setToolTip(channel_name(m_channel) + QStringLiteral(" [ID-сессии %1 ]").arg(session, 4, 16, QLatin1Char('0')));
}

void TavoRelayBase::channel_recv_packet(quint8 channel, const QByteArray &)
{
    if (!m_source || channel != m_channel)
        return;
    if (receiving) {
        // After "does not answer" the first frame shows the channel answering again at once.
        if (countdown <= 0) {
            show_session();
            set_label_icon(ui.lb_txrx, icon_path(net_receive));
            rx_blink = false;
        }
        countdown = countdown_reload();
    } else {
        receiving = true;
        set_watchdog(true);
        show_session();
    }
    // Every fourth frame swaps the picture. With rx_blink false idle comes next, which is why it
    // is cleared once net_receive is shown.
    if (++rx_count % 4 == 0) {
        set_label_icon(ui.lb_txrx, icon_path(rx_blink ? net_receive : net_idle));
        rx_blink = !rx_blink;
    }
}

void TavoRelayBase::channel_send_packet(quint8 channel, const QByteArray &)
{
    if (!m_source || channel != m_channel)
        return;
    // Until a first frame has come the icon stays as it is, yet the watchdog is started, so that a
    // request without an answer is noticed.
    if (receiving)
        set_label_icon(ui.lb_txrx, icon_path(net_transmit));
    set_watchdog(true);
}

void TavoRelayBase::show_state(quint32 w)
{
    // Both bits share one label, and 0x80 wins over 0x100.
    if (w & 0x80)
        set_label_icon(ui.lb_error_led, icon_path(led_red));
    else if (w & 0x100)
        set_label_icon(ui.lb_error_led, icon_path(mode_p));
    else
        set_label_icon(ui.lb_error_led, QString());

    set_label_icon(ui.lb_relay_state, icon_path((w & 0x01) ? relay_on : relay_off));

    // 0x02 wins if both bits are set. For w = 0x1B the strip shows relay_on, current_out and
    // mode_i_stab; 0x41 shows relay_on and pause_sign with no mode.
    if (w & (0x02 | 0x04)) {
        set_label_icon(ui.lb_curr_dir, icon_path((w & 0x02) ? current_out : current_in));
        const bool current_bit = w & 0x08;
        const bool voltage_bit = w & 0x10;
        icon mode = mode_u;
        if (current_bit && voltage_bit)
            mode = mode_i_stab;
        else if (current_bit)
            mode = mode_i;
        else if (voltage_bit)
            mode = mode_u_stab;
        set_label_icon(ui.lb_mode, icon_path(mode));
    } else {
        set_label_icon(ui.lb_mode, QString());
        set_label_icon(ui.lb_curr_dir, (w & 0x40) ? icon_path(pause_sign) : QString());
    }
}

// The base behaviour is left out on purpose: the strip has nothing to do when a session opens.
void TavoRelayBase::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    if (!m_source || channel != m_channel)
        return;
    // A change without the state parameter leaves the icons as they are.
    const auto state = params.constFind(tavo::param_state);
    if (state != params.constEnd())
        show_state(state->to_u32());
}

void TavoRelayBase::update_controls()
{
    if (!m_source || m_channel == 0)
        return;
    // Redraws from the value the source holds now instead of waiting for a change; a state of 0
    // shows relay_off and blanks the other three icons.
    show_state(m_source->param_value(m_channel, tavo::param_state).toUInt());
}

void TavoRelayBase::clear_controls()
{
    const QList<QLabel *> labels = findChildren<QLabel *>();
    // The empty path is remembered too, so resizeEvent leaves these labels blank.
    for (QLabel *label : labels)
        set_label_icon(label, QString());
}
