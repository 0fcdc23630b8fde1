/*
 * Paints one channel as a picture with its voltage, current and box/device numbers laid over it.
 * Reports arrive through channel_param_changed, which caches the two readings and schedules a
 * repaint; paintEvent draws from that cache and asks the source for the numbers. A live session
 * registers the codes to poll, and update_controls replays the values the source already holds
 * through the same handler. A null source or channel 0 counts as unbound.
 */
#include "tavochannel.h"

#include "devicetexts.h"
#include "param_code.h"
#include "param_value.h"
#include "tavoconnectivity.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

using namespace tavo;

namespace {

// Centre of the voltage and current windows and the foot of the numbers plate, in the artwork's pixels.
constexpr QPoint voltage_centre(31, 35);
constexpr QPoint current_centre(142, 35);
constexpr int numbers_centre_x = 87;
constexpr int numbers_bottom = 41;

// Shared by every tile through the pixmap cache.
QPixmap background(bool active)
{
    const QString path
        = active ? QStringLiteral(":tavo/icons/active.png") : QStringLiteral(":tavo/icons/no_active.png");
    QPixmap pixmap;
    // The path doubles as the cache key. A failed load caches nothing and returns a null pixmap,
    // so the next paint tries the file again.
    if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path))
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}

void draw_centred(QPainter &p, const QPoint &centre, const QString &text)
{
    // Measured with the painter's current font, so the font must be set before this is called.
    QRect box = p.fontMetrics().boundingRect(text);
    box.moveCenter(centre);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

TavoChannel::TavoChannel(QWidget *parent)
    : TavoBaseWidget(parent)
{
    setMinimumSize(184, 82);
}

void TavoChannel::set_active(bool on)
{
    active = on;
    update();
}

QString TavoChannel::numbers_text() const
{
    // Numbers below 1 count as unset: box 2 with device 5 gives "2 : 5", box 0 with device 5 gives
    // "5".
    if (!m_source || m_channel == 0)
        return QString();
    const int box = m_source->box_number(m_channel);
    const int device = m_source->device_number(m_channel);
    QString text;
    if (box >= 1)
        text += QString::number(box);
    if (box >= 1 && device >= 1)
        text += QStringLiteral(" : ");
    if (device >= 1)
        text += QString::number(device);
    return text;
}

void TavoChannel::paintEvent(QPaintEvent *event)
{
    {
        // The enclosing block ends this painter before the base class paints, since a widget takes
        // one active painter at a time.
        QPainter p(this);
        QFont font = p.font();
        font.setPointSize(10);
        p.setFont(font);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), background(active));
        draw_centred(p, voltage_centre, QString::number(m_voltage, 'f', 1));
        draw_centred(p, current_centre, QString::number(m_current, 'f', 1));
        const QString numbers = numbers_text();
        QRect box = p.fontMetrics().boundingRect(numbers);
        // Moves the box sideways only; the next line sets its height by the foot.
        box.moveCenter(QPoint(numbers_centre_x, box.center().y()));
        box.moveBottom(numbers_bottom);
        p.drawText(box, Qt::AlignCenter, numbers);
    }
    TavoBaseWidget::paintEvent(event);
}

void TavoChannel::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    TavoBaseWidget::mousePressEvent(event);
}

void TavoChannel::bind(TavoConnectivity *source, quint16 channel, bool connect_signals)
{
    // Compared before the base call, while the members still hold the previous binding; binding
    // the same pair again refreshes the tile from the source's values.
    if (source == m_source && channel == m_channel)
        update_controls();
    TavoBaseWidget::bind(source, channel, connect_signals);
}

void TavoChannel::channel_param_changed(uint channel, const params_list_t &params)
{
    if (m_source && channel == m_channel) {
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            switch (it.key()) {
            case param_voltage:
                m_voltage = tavo::param_value(param_voltage, it.value()).toDouble();
                update();
                break;
            case param_current:
                m_current = tavo::param_value(param_current, it.value()).toDouble();
                update();
                break;
            case param_error:
                // The tooltip is not part of the painted tile, so no repaint is needed.
                setToolTip(error_text(it.value().to_u32()));
                break;
            default:
                break;
            }
        }
    }
    TavoBaseWidget::channel_param_changed(channel, params);
}

void TavoChannel::channel_session(uint channel)
{
    // A session value whose low byte is 0, such as 0x0300, requests no polling.
    if (!m_source || channel != m_channel || (m_source->session_value(m_channel) & 0xFF) == 0)
        return;
    m_source->add_poll_codes(m_channel, { quint8(param_current), quint8(param_voltage), quint8(param_error) });
}

void TavoChannel::update_controls()
{
    if (m_source && m_channel != 0)
        channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoChannel::clear_controls()
{
    setToolTip(error_text(0));
    m_voltage = 0;
    m_current = 0;
    update();
}
