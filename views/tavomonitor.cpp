/*
 * Logs the frames and link events of the bound channel as coloured, time-stamped lines and shows
 * the connection's counters beside the buttons. Frames of both directions meet in show_frame,
 * which filters by channel, direction toggle and pause before formatting; link events go straight
 * to add_line, which checks the pause itself. The counters are not pushed but polled from the
 * source by a one-second timer, which hiding the widget stops and showing it starts again.
 */
#include "tavomonitor.h"

#include "outofsight.h"

#include "tavoconnectivity.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>

namespace {

// The frame up to its data's end (the checksum is not shown): "5A 03 2B ..." in upper-case hexadecimal.
QString frame_hex(const QByteArray &frame)
{
    constexpr int header = 7;
    // A frame too short to hold its length field is printed whole.
    if (frame.size() < header)
        return QString::fromLatin1(frame.toHex(' ').toUpper());
    // Bytes 5 and 6 hold the data length, low byte first: 2C 01 gives 300, so 307 bytes are kept.
    // The casts stop a byte above 7F from turning negative, and left() returns the whole frame if
    // it is shorter than announced.
    const int length = quint8(frame.at(5)) | (quint8(frame.at(6)) << 8);
    return QString::fromLatin1(frame.left(length + header).toHex(' ').toUpper());
}

} // namespace

TavoMonitor::TavoMonitor(QWidget *parent)
    : TavoChannelWidget(parent)
{
    ui.setupUi(this);
    ui.monitor->set_scrollbars(ui.mon_vsbar, ui.mon_hsbar);
    // Read once from the form, since toggled reports later changes but not the initial state.
    paused = ui.tbMonPause->isChecked();
    show_rx = ui.tbMonRx->isChecked();
    show_tx = ui.tbMonTx->isChecked();
    const QList<QAbstractButton *> buttons = ui.btn_frame->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button == ui.tbMonClear)
            connect(button, &QAbstractButton::clicked, ui.monitor, &QTextViewer::clear);
        else
            connect(button, &QAbstractButton::toggled, this, &TavoMonitor::btn_toggled);
    }
    ui.monitor->set_repaint_delay(200);
    // What the link carried, so that a noisy line can be told from a dead module.
    lb_counters = new QLabel(ui.btn_frame);
    lb_counters->setObjectName(QStringLiteral("lb_counters"));
    lb_counters->setTextFormat(Qt::PlainText);
    // Six counters side by side are wider than the page beside the connections tree: wrap rather than widen it.
    lb_counters->setWordWrap(true);
    ui.btn_layout->addWidget(lb_counters);
    counters_timer = new QTimer(this);
    counters_timer->setInterval(1000);
    connect(counters_timer, &QTimer::timeout, this, &TavoMonitor::show_counters);
}

QString TavoMonitor::counters_text(const tavo::link_counters &c, const QString &separator)
{
    return QStringList { tr("Отправлено кадров: %1").arg(c.frames_sent),
        tr("Принято ответов: %1").arg(c.replies_received), tr("Без ответа: %1").arg(c.replies_timed_out),
        tr("Ошибок контрольной суммы: %1").arg(c.checksum_errors),
        tr("Пропущено байт: %1").arg(c.garbage_bytes), tr("Переподключений: %1").arg(c.reconnects) }
        .join(separator);
}

QString TavoMonitor::counters_shown() const
{
    return lb_counters->text();
}

void TavoMonitor::show_counters()
{
    // With the source gone the timer ends itself here, and no stale numbers stay on screen.
    if (!m_source) {
        counters_timer->stop();
        lb_counters->clear();
        return;
    }
    lb_counters->setText(counters_text(m_source->counters(), QStringLiteral("   ")));
}

void TavoMonitor::showEvent(QShowEvent *event)
{
    TavoChannelWidget::showEvent(event);
    if (m_source && m_channel != 0) {
        // Filled right away, as the first timeout comes a second later.
        show_counters();
        counters_timer->start();
    }
}

void TavoMonitor::hideEvent(QHideEvent *event)
{
    TavoChannelWidget::hideEvent(event);
    counters_timer->stop();
}

void TavoMonitor::btn_toggled(bool checked)
{
    // The buttons share this slot and are told apart by sender(), so it works only when called
    // through their signal.
    const QObject *from = sender();
    if (from == ui.tbMonRx)
        show_rx = checked;
    else if (from == ui.tbMonTx)
        show_tx = checked;
    else if (from == ui.tbMonPause)
        paused = checked;
}

void TavoMonitor::add_line(const QString &prefix, const QString &body, const QColor &color)
{
    // Lines arriving during a pause are dropped, not queued for later.
    if (paused || (prefix.isEmpty() && body.isEmpty()))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
    ui.monitor->line_add(QStringLiteral("%1 : %2").arg(stamp, prefix), color, true);
    if (!body.isEmpty())
        ui.monitor->line_add(body, color, true);
}

void TavoMonitor::on_connected(bool connected)
{
    // The message goes in as the body, so it stands on a second line below the time stamp;
    // on_ioerror passes its text as the prefix and gets a single line.
    if (connected)
        add_line(QString(), tr("Связь установлена"), Qt::darkGreen);
    else
        add_line(QString(), tr("Обрыв связи"), Qt::darkRed);
}

void TavoMonitor::on_ioerror(const QString &error_string)
{
    add_line(error_string, QString(), Qt::darkRed);
}

void TavoMonitor::show_frame(
    quint8 channel, const QByteArray &frame, bool shown, const QString &prefix, QPalette::ColorRole role)
{
    // Paused lines are dropped here, before the frame is formatted at all.
    if (!m_source || channel != m_channel || !shown || paused)
        return;
    // The colour is looked up for each frame, so new lines follow a changed palette.
    add_line(prefix, frame_hex(frame), ui.monitor->palette().color(role));
}

void TavoMonitor::channel_recv_packet(quint8 channel, const QByteArray &frame)
{
    show_frame(channel, frame, show_rx, QStringLiteral("RX"), QPalette::Link);
}

void TavoMonitor::channel_send_packet(quint8 channel, const QByteArray &frame)
{
    show_frame(channel, frame, show_tx, QStringLiteral("TX"), QPalette::LinkVisited);
}

void TavoMonitor::update_controls()
{
    if (!m_source || m_channel == 0)
        return;
    ui.monitor->clear();
    show_counters();
    // If the monitor is out of sight now, showEvent starts the timer later.
    if (!out_of_sight(this))
        counters_timer->start();
    // Heads the fresh log with the connection and channel; like any other line it is dropped while
    // paused.
    add_line(QStringLiteral("%1 : %2 %3 № %4").arg(tr("Подключено"), m_source->name(), tr("канал")).arg(m_channel),
        QString(), ui.monitor->palette().color(QPalette::Text));
}

void TavoMonitor::clear_controls()
{
    ui.monitor->clear();
    counters_timer->stop();
    lb_counters->clear();
}
