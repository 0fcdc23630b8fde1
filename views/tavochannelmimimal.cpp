#include "tavochannelmimimal.h"

#include "devicetexts.h"
#include "param_code.h"
#include "param_value.h"
#include "tavoconnectivity.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace tavo;

namespace {

// "<box> : <device>", either alone when only it is set, empty when neither is.
QString numbers_text(int box, int device)
{
    QString text;
    if (box >= 1)
        text += QString::number(box);
    if (box >= 1 && device >= 1)
        text += QStringLiteral(" : ");
    if (device >= 1)
        text += QString::number(device);
    return text;
}

// The colours of the dense tile's states that need the operator; the ordinary tile takes them for its border.
const QColor alarm_color(235, 60, 50);
const QColor finished_color(110, 160, 235);

} // namespace

// The border of a tile that needs the operator, over its body and parts.
class AttentionEdge : public QWidget
{
public:
    using QWidget::QWidget;
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        constexpr int width = 4;
        QPainter p(this);
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(rect().adjusted(width / 2, width / 2, -width / 2, -width / 2));
        // A dark line inside sets the edge off a body of a like colour (a finished run's blue on the default).
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect().adjusted(width, width, -width - 1, -width - 1));
    }
};

// A cut link name ("Соеди…") tells nothing the numbers and the stripe do not: shown whole or not at all.
QString TavoChannelMimimal::dense_title(const QString &numbers, const QString &link, const QFontMetrics &fm, int width)
{
    if (numbers.isEmpty())
        return fm.elidedText(link, Qt::ElideRight, width);
    const QString both = numbers + QStringLiteral("  ") + link;
    if (fm.horizontalAdvance(both) <= width)
        return both;
    return fm.elidedText(numbers, Qt::ElideRight, width);
}

TavoChannelMimimal::TavoChannelMimimal(QWidget *parent)
    : TavoGroupWidget(parent)
{
    ui.setupUi(this);
    connect(ui.btStop, &QPushButton::clicked, this, &TavoChannelMimimal::stop);
    ui.ed_time->hide();
    // Read-only: a stop that disables the button would otherwise hand the focus on and select the voltage.
    ui.volt->setFocusPolicy(Qt::NoFocus);
    ui.curr->setFocusPolicy(Qt::NoFocus);
    connect(this, &TavoChannelMimimal::attention_changed, this, &TavoChannelMimimal::show_edge);
    const QList<QWidget *> parts = findChildren<QWidget *>();
    for (QWidget *part : parts) {
        if (part == ui.btStop)
            continue;
        part->installEventFilter(this);
        part->setMouseTracking(true);
    }
}

bool TavoChannelMimimal::eventFilter(QObject *watched, QEvent *event)
{
    // Taken here, so a press that a label ignores does not reach the frame and the tile as well.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        emit clicked();
        return true;
    }
    return TavoGroupWidget::eventFilter(watched, event);
}

void TavoChannelMimimal::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    TavoGroupWidget::mousePressEvent(event);
}

void TavoChannelMimimal::set_selected(bool on)
{
    selected = on;
    ui.frame->setFrameShadow(on ? QFrame::Sunken : QFrame::Raised);
    if (on) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setOffset(4, 4);
        shadow->setBlurRadius(5);
        shadow->setColor(Qt::gray);
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
    update();
}

TavoChannelMimimal::attention TavoChannelMimimal::needs_attention() const
{
    if (m_source && m_channel != 0 && error != 0)
        return attention_alarm;
    if (m_source && m_channel != 0 && finished)
        return attention_finished;
    return attention_none;
}

QColor TavoChannelMimimal::state_color() const
{
    if (!m_source || m_channel == 0 || !state_known)
        return QColor(190, 190, 190);
    if (error != 0)
        return alarm_color;
    if (state & state_running)
        return QColor(90, 200, 90);
    if (state & state_paused)
        return QColor(250, 220, 70);
    if (finished)
        return finished_color;
    return QColor(225, 225, 225);
}

void TavoChannelMimimal::set_dense(bool on)
{
    if (dense == on)
        return;
    dense = on;
    ui.frame->setVisible(!on);
    show_edge();
    // The dense tile paints every pixel: nothing behind it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent, on);
    updateGeometry();
    update();
}

QFont TavoChannelMimimal::dense_font() const
{
    QFont small = font();
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(8, small.pixelSize() * 4 / 5));
    else
        small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    return small;
}

// The dense tile's size follows its font, which a style sheet may set only when the tile is first shown.
QSize TavoChannelMimimal::minimumSizeHint() const
{
    if (!dense)
        return TavoGroupWidget::minimumSizeHint();
    const QFontMetrics fm(dense_font());
    return QSize(fm.horizontalAdvance(QStringLiteral("000.0 В 00.0 А")) + 12, 2 * fm.height() + 6);
}

void TavoChannelMimimal::changeEvent(QEvent *event)
{
    TavoGroupWidget::changeEvent(event);
    if (dense && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        updateGeometry();
}

void TavoChannelMimimal::paintEvent(QPaintEvent *event)
{
    if (!dense) {
        TavoGroupWidget::paintEvent(event);
        return;
    }
    // A state the module reported before this tile listened, or that never changed, is read once here.
    if (!state_known && m_source && m_channel != 0 && (m_source->session_value(m_channel) & 0xFF) != 0) {
        const QVariant known = m_source->param_value(m_channel, param_state);
        if (known.isValid())
            note_state(quint16(known.toUInt()), true);
    }
    QPainter p(this);
    const QRect body = rect().adjusted(0, 0, -1, -1);
    p.fillRect(body, state_color());
    // A stripe of the channel's own colour keeps its link recognisable.
    if (m_source && m_channel != 0) {
        const QColor own(m_source->channel_color(m_channel));
        if (own.isValid())
            p.fillRect(QRect(0, 0, 4, height()), own);
    }
    p.setPen(selected ? QPen(Qt::black, 3) : QPen(QColor(120, 120, 120)));
    p.drawRect(selected ? body.adjusted(1, 1, -1, -1) : body);
    p.setPen(Qt::black);
    p.setFont(dense_font());
    const QRect text = rect().adjusted(8, 3, -4, -3);
    const QFontMetrics fm(p.font());
    const QString link = m_source && m_channel != 0 ? channel_name(m_channel) : tr("Нет связи");
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, dense_title(ui.name->text(), link, fm, text.width()));
    const QString values = ui.volt->text() + QStringLiteral("  ") + ui.curr->text();
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, fm.elidedText(values, Qt::ElideRight, text.width()));
}

void TavoChannelMimimal::note_state(quint16 value, bool known)
{
    const attention before = needs_attention();
    if (known && (value & state_running))
        ran = true;
    else if (known && ran && !(value & (state_running | state_paused)))
        finished = true;
    if (known && (value & state_running))
        finished = false;
    state = value;
    state_known = known;
    if (needs_attention() != before)
        emit attention_changed();
}

void TavoChannelMimimal::start()
{
    if (m_source && m_channel != 0)
        m_source->start_channel(m_channel);
}

void TavoChannelMimimal::stop()
{
    if (m_source && m_channel != 0)
        m_source->stop_channel(m_channel);
}

void TavoChannelMimimal::setColor(uint channel, const QString &color)
{
    if (channel == m_channel)
        setStyleSheet(QStringLiteral("QFrame { background-color: %1 ; }").arg(color));
}

// A channel in alarm or with a finished run gets a border in the colour its dense tile would have, so that it
// stands out among many ordinary tiles too. Drawn over the tile rather than styled: the tile keeps its size.
void TavoChannelMimimal::show_edge()
{
    const attention now = needs_attention();
    if (now == attention_none || dense) {
        if (edge)
            edge->hide();
        return;
    }
    if (!edge) {
        edge = new AttentionEdge(this);
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    edge->color = now == attention_alarm ? alarm_color : finished_color;
    edge->setGeometry(rect());
    edge->raise();
    edge->show();
    edge->update();
}

void TavoChannelMimimal::resizeEvent(QResizeEvent *event)
{
    TavoGroupWidget::resizeEvent(event);
    if (edge)
        edge->setGeometry(rect());
}

void TavoChannelMimimal::bind(TavoConnectivity *source, quint16 channel, bool connect_signals)
{
    if (m_source)
        disconnect(m_source, &TavoConnectivity::sig_change_color, this, &TavoChannelMimimal::setColor);
    if (source == m_source && channel == m_channel)
        update_controls();
    TavoGroupWidget::bind(source, channel, connect_signals);

    if (m_source && m_channel != 0) {
        connect(m_source, &TavoConnectivity::sig_change_color, this, &TavoChannelMimimal::setColor);
        setColor(m_channel, m_source->channel_color(m_channel));
        ui.name->setText(numbers_text(m_source->box_number(m_channel), m_source->device_number(m_channel)));
    }
    show_tool_tip();
}

// The channel's error while it has one, otherwise its name with the session it has now.
void TavoChannelMimimal::show_tool_tip()
{
    if (!m_source || m_channel == 0) {
        setToolTip(tr("Нет связи"));
        return;
    }
    const uint code = m_source->param_value(m_channel, param_error).toUInt();
    setToolTip(code != 0 ? error_text(code) : channel_title(m_channel));
}

void TavoChannelMimimal::channel_param_changed(uint channel, const params_list_t &params)
{
    if (m_source && channel == m_channel) {
            bool shown_changed = false;
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            const QVariant value = tavo::param_value(it.key(), it.value());
            switch (it.key()) {
            case param_state:
                ui.btStop->setEnabled(it.value().to_u8() & (state_running | state_paused));
                note_state(it.value().to_u16(), true);
                shown_changed = true;
                break;
            case param_work_time:
                ui.ed_time->setText(value.toString());
                break;
            case param_current:
                shown_changed = shown_changed || ui.curr->value() != value.toDouble();
                ui.curr->setValue(value.toDouble());
                break;
            case param_voltage:
                shown_changed = shown_changed || ui.volt->value() != value.toDouble();
                ui.volt->setValue(value.toDouble());
                break;
            case param_error: {
                const attention before = needs_attention();
                error = it.value().to_u32();
                shown_changed = true;
                show_tool_tip();
                if (needs_attention() != before)
                    emit attention_changed();
                break;
            }
            default:
                break;
            }
        }
        if (dense && shown_changed)
            update();
    }
    TavoGroupWidget::channel_param_changed(channel, params);
}

void TavoChannelMimimal::channel_session(uint channel)
{
    if (!m_source || channel != m_channel)
        return;
    show_tool_tip();
    if ((m_source->session_value(m_channel) & 0xFF) == 0)
        return;
    m_source->add_poll_codes(m_channel,
        { quint8(param_state), quint8(param_current), quint8(param_voltage), quint8(param_work_time),
            quint8(param_error), quint8(param_temperature_main) });
    for (QDoubleSpinBox *box : { ui.volt, ui.curr }) {
        box->setSpecialValueText(QString());
        if (box->value() == box->minimum())
            box->setValue(0);
    }
}

void TavoChannelMimimal::update_controls()
{
    if (m_source && m_channel != 0)
        channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoChannelMimimal::clear_controls()
{
    const attention before = needs_attention();
    state = 0;
    state_known = false;
    error = 0;
    ran = false;
    finished = false;
    if (needs_attention() != before)
        emit attention_changed();
    update();
    setToolTip(error_text(0));
    // A spin box shows its special text only at its minimum.
    for (QDoubleSpinBox *box : { ui.volt, ui.curr }) {
        box->setSpecialValueText(unavailable_text);
        box->setValue(box->minimum());
    }
    ui.ed_time->setText(unavailable_text);
    ui.btStop->setEnabled(false);
}
