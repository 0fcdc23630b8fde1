/*
 * Binds the widgets of one channel's panel to a TavoConnectivity source and a channel number.
 * Reports come in through channel_param_changed() and show_method(), which write the widgets with
 * signals blocked, while the operator's edits go through manual_method_changed(), which changes a
 * copy of the channel's method and sends it back to the source. The id of the method last shown
 * decides how the limits behave: a library method locks them, and the manual method gets ranges
 * from the channel's reported maxima. A battery and a library method can be picked in dialogs, so
 * the code after a dialog checks that the panel still shows the same channel. Starting a run then
 * records the battery together with the method picked for it.
 */
#include "tavomaindisplay.h"

#include "childsignalblocker.h"
#include "devicecodec.h"
#include "devicetexts.h"
#include "manualmethod.h"
#include "methodname.h"
#include "param_code.h"
#include "stagekinds.h"
#include "tavoconnectivity.h"
#include "tavomethodchoose.h"
#include "ui_tavomaindisplay.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QValidator>

#include <cmath>
#include <numeric>

using namespace tavo;

namespace {

// Serves as the range of the limit boxes while no channel maximum applies, so that a shown value
// is not cut down.
constexpr double no_limit = 100000.0;
// One click on a step button moves the voltage or current limit by this much.
constexpr double limit_step = 0.1;
// In a Qt mask 9 is a required digit and 0 an optional one, so one digit of hours is enough.
// Setting the mask to an empty string is how the code switches to a placeholder.
const QString time_mask = QStringLiteral("009:09:09 ");

// The module keeps the limit as one byte each of hours, minutes and seconds. Blanks of the mask read as nothing,
// as the field's text() reads them; the placeholders "∞" and "--" are shown values, never typed ones.
class TimeLimitValidator : public QValidator
{
public:
    using QValidator::QValidator;

    // QLineEdit refuses a keystroke that makes the text Invalid and lets an Intermediate one
    // stand. So "256:00:00" cannot be typed, while a field with the minutes still blank can be
    // completed.
    State validate(QString &input, int &) const override
    {
        if (input == infinity_text || input == unavailable_text)
            return Acceptable;
        const QStringList parts = input.split(QLatin1Char(':'));
        // Text without exactly two colons is no time at all; the placeholders were let through
        // just above.
        if (parts.size() != 3)
            return Invalid;
        static const uint most[3] = { 255, 59, 59 };
        State state = Acceptable;
        for (int i = 0; i < 3; ++i) {
            // This drops the unfilled places and also the literal blank that ends the mask, which
            // would otherwise spoil the seconds.
            const QString digits = QString(parts.at(i)).remove(QLatin1Char(' '));
            if (digits.isEmpty()) {
                // The loop goes on after an empty part, because a later part out of range must
                // still turn the result into Invalid.
                state = Intermediate;
                continue;
            }
            bool ok = false;
            const uint value = digits.toUInt(&ok, 10);
            if (!ok || value > most[i])
                return Invalid;
        }
        return state;
    }
};

// A limit as the masked field holds it: the hours right-aligned in their three places, so "39" stays 39 hours.
QString masked_time_text(const method_t &limit)
{
    // 39 h 5 min 7 s gives " 39:05:07", 5 hours give " 05" and 125 hours fill all three places.
    // The numbers are widened to unsigned so that byte-sized fields are formatted as numbers and
    // not as characters.
    return QStringLiteral("%1:%2:%3")
        .arg(QString::asprintf("%02u", unsigned(limit.hours)), 3)
        .arg(unsigned(limit.minutes), 2, 10, QLatin1Char('0'))
        .arg(unsigned(limit.seconds), 2, 10, QLatin1Char('0'));
}

// The stylesheet picks the run buttons' pictures by these properties; a new value takes effect only after the
// style has polished the widget again.
void set_style_property(QWidget *widget, const char *name, bool value)
{
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// A channel that has not told its maximum yet is not held to 0.
double reported_maximum(const QVariant &value)
{
    // The sign is dropped, so a maximum reported as -20 gives 20. A missing parameter converts to
    // 0 and therefore gives no_limit.
    const double m = std::fabs(value.toDouble());
    return m > 0.0 ? m : no_limit;
}

} // namespace

// setupUi() has to come first, since everything after it uses the widgets it creates.
// clear_controls() comes last and leaves the panel in its unbound state until a channel is shown.
TavoMainDisplay::TavoMainDisplay(QWidget *parent)
    : TavoChannelWidget(parent)
    , ui(std::make_unique<Ui::TavoMainDisplay>())
{
    ui->setupUi(this);
    decorate();
    ui->edTimeLimit->setValidator(new TimeLimitValidator(ui->edTimeLimit));
    // A drop would put free text into the field while it shows a placeholder without its mask.
    ui->edTimeLimit->setAcceptDrops(false);
    // The filter swaps the mask and the placeholder as the field gains and loses focus.
    ui->edTimeLimit->installEventFilter(this);

    connect(ui->bStart, &QPushButton::clicked, this, &TavoMainDisplay::start);
    connect(ui->bStop, &QPushButton::clicked, this, &TavoMainDisplay::stop);
    connect(ui->bPause, &QPushButton::clicked, this, &TavoMainDisplay::pause);
    connect(ui->bResetError, &QPushButton::clicked, this, &TavoMainDisplay::reset_error);
    connect(ui->bMethodAuto, &QPushButton::clicked, this, [this] { select_method(false); });
    connect(ui->bMethodAny, &QPushButton::clicked, this, [this] { select_method(true); });
    connect(ui->bMethodManual, &QPushButton::clicked, this, &TavoMainDisplay::manual_method);
    // A scanner types the number and presses Enter, as fast as it likes.
    connect(ui->edBatteryNumber, &QLineEdit::returnPressed, this, &TavoMainDisplay::battery_number_entered);
    // Emptying the field drops the channel's battery at once, without Enter. textEdited is not
    // emitted by setText(), so filling or clearing the field from code leaves the choice alone.
    connect(ui->edBatteryNumber, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.isEmpty() && is_bound()) {
            RunBatteries::choose(m_source, m_channel, battery_info());
            show_battery();
        }
    });

    // All the limit widgets share one slot, which tells them apart by sender(). A widget connected
    // here also needs its own branch there, or its change is ignored.
    connect(ui->edTimeLimit, &QLineEdit::textChanged, this, &TavoMainDisplay::manual_method_changed);
    connect(ui->sbCurrLimit, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
        &TavoMainDisplay::manual_method_changed);
    connect(ui->sbVoltLimit, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
        &TavoMainDisplay::manual_method_changed);
    for (QPushButton *step : { ui->bCurrDec, ui->bCurrInc, ui->bVoltDec, ui->bVoltInc })
        connect(step, &QPushButton::clicked, this, &TavoMainDisplay::manual_method_changed);
    connect(ui->sbCycleTotal, qOverload<int>(&QSpinBox::valueChanged), this, &TavoMainDisplay::manual_method_changed);
    connect(ui->bCharge, &QPushButton::clicked, this, &TavoMainDisplay::manual_method_changed);
    connect(ui->bDischarge, &QPushButton::clicked, this, &TavoMainDisplay::manual_method_changed);

    clear_controls();
}

// Defined here, where the Ui class is complete; the unique_ptr could not delete the
// forward-declared type from the header.
TavoMainDisplay::~TavoMainDisplay() = default;

void TavoMainDisplay::decorate()
{
    const struct
    {
        QLabel *label;
        const char *picture;
    } pictures[] = {
        { ui->labelWorkTime, ":/tavo/icons/work_time.png" },
        { ui->labelStageNum, ":/tavo/icons/stage_num.png" },
        { ui->labelCycleNum, ":/tavo/icons/cycle_num.png" },
        { ui->labelVolt, ":/tavo/icons/voltage.png" },
        { ui->labelCurr, ":/tavo/icons/current.png" },
        { ui->labelCapacity, ":/tavo/icons/capacity.png" },
        { ui->labelTemperature, ":/tavo/icons/temperature.png" },
    };
    for (const auto &p : pictures)
        p.label->setPixmap(
            QPixmap(QString::fromLatin1(p.picture)).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    for (QPushButton *button : { ui->bMethodAuto, ui->bMethodAny, ui->bMethodManual, ui->bCharge, ui->bDischarge }) {
        // Each button gets an effect of its own, because a graphics effect can be installed on one
        // widget at a time.
        auto *shadow = new QGraphicsDropShadowEffect(button);
        shadow->setOffset(4, 4);
        shadow->setBlurRadius(5);
        button->setGraphicsEffect(shadow);
    }

    // The application stylesheet colours every line edit black; the error text stays red whatever it says.
    QPalette palette = ui->error_state->palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        palette.setColor(group, QPalette::Text, Qt::red);
    ui->error_state->setPalette(palette);
    // A stylesheet set on the widget itself outranks the application's, which the palette alone
    // does not.
    ui->error_state->setStyleSheet(QStringLiteral("QLineEdit { color: red; }"));
}

bool TavoMainDisplay::is_bound() const
{
    // Channel number 0 stands for no channel. The panel lives on without a source, so the slots
    // check this before they touch m_source.
    return m_source && m_channel != 0;
}

// ---- run controls

void TavoMainDisplay::start()
{
    // Starts a stopped channel; resuming a paused one is left to pause(). The battery is noted
    // before the start command goes out.
    if (is_bound() && m_source->is_stopped(m_channel)) {
        note_run_battery();
        m_source->start_channel(m_channel);
    }
}

// The run takes the channel's battery, and the battery's record learns the library method it runs with.
void TavoMainDisplay::note_run_battery()
{
    RunBatteries::run_started(m_source, m_channel);
    const battery_info battery = RunBatteries::chosen(m_source, m_channel);
    if (!battery.known())
        return;
    // The pick is looked up by the address of the connection and the channel number, the same key
    // that choose_method() stores it under.
    const battery_method picked = picked_methods.value(qMakePair(quintptr(m_source), uint(m_channel)));
    // A pick counts only while the channel still holds it. If method 12 was picked and the
    // operator then went over to the manual method, whose id is 0, the ids differ and nothing is
    // noted for the battery.
    if (picked.known() && picked.method_id == m_source->channel_method(m_channel).method.id)
        battery_lookup::note_method(store, battery.id, picked);
}

void TavoMainDisplay::pause()
{
    if (!is_bound())
        return;
    // One button both pauses and resumes. Resuming calls start_channel() directly and not start(),
    // so the battery is not noted again for a run that merely continues.
    if (!m_source->is_paused(m_channel))
        m_source->pause_channel(m_channel);
    else
        m_source->start_channel(m_channel);
}

void TavoMainDisplay::stop()
{
    if (is_bound() && !m_source->is_stopped(m_channel))
        m_source->stop_channel(m_channel);
}

void TavoMainDisplay::reset_error()
{
    if (is_bound())
        m_source->reset_error(m_channel);
}

void TavoMainDisplay::show_run_state()
{
    // These values stand for an unbound panel: it looks stopped, and the pause button stays
    // visible but is disabled by show_run_buttons().
    bool stopped = true;
    bool active = false;
    bool paused = true;
    if (is_bound()) {
        stopped = m_source->is_stopped(m_channel);
        active = !stopped;
        paused = m_source->is_paused(m_channel);
    }
    // A method can be chosen only while the channel is stopped, so these buttons cannot replace
    // the method of a running channel.
    for (QPushButton *b : { ui->bMethodAuto, ui->bMethodAny, ui->bMethodManual })
        b->setEnabled(stopped && is_bound());
    set_style_property(ui->bStart, "start", active);
    set_style_property(ui->bStop, "stop", stopped);
    // A channel that is stopped and not paused has nothing to pause or resume, so the button
    // disappears.
    ui->bPause->setVisible(active || paused);
    set_style_property(ui->bPause, "pause", paused);
    show_run_buttons();
    show_limit_controls();
}

// A run button is offered only while the session is open and its command can act on the run state.
void TavoMainDisplay::show_run_buttons()
{
    // Only the low byte of the session value is compared: 0x0201 counts as open, 0x0200 does not.
    const bool open = is_bound() && (m_source->session_value(m_channel) & 0xFF) == 1;
    const bool stopped = !is_bound() || m_source->is_stopped(m_channel);
    ui->bStart->setEnabled(open && stopped);
    ui->bStop->setEnabled(open && !stopped);
    // No run state is tested here, because show_run_state() hides the button when it has no use.
    ui->bPause->setEnabled(open);
}

// ---- limits

void TavoMainDisplay::show_limit_controls()
{
    const bool stopped = !is_bound() || m_source->is_stopped(m_channel);
    // With no method on the channel the fields are editable too, although the step buttons are
    // hidden: manual_method() reads them to build the first method.
    const bool editable = is_bound() && stopped && !library_method;
    const bool manual = last_method_id == 0;

    const QList<QWidget *> limit_widgets { ui->edTimeLimit, ui->sbCycleTotal, ui->sbVoltLimit, ui->sbCurrLimit,
        ui->bVoltInc, ui->bVoltDec, ui->bCurrInc, ui->bCurrDec, ui->bCharge, ui->bDischarge };
    for (QWidget *w : limit_widgets)
        w->setEnabled(editable);
    // Read-only is set besides disabling because eventFilter() and show_time_limit() test it
    // before they give the field its mask for typing.
    ui->edTimeLimit->setReadOnly(library_method);
    ui->sbCurrLimit->setReadOnly(library_method);
    ui->sbVoltLimit->setReadOnly(library_method);
    ui->sbCycleTotal->setReadOnly(library_method);
    for (QPushButton *step : { ui->bVoltInc, ui->bVoltDec, ui->bCurrInc, ui->bCurrDec })
        step->setVisible(manual);
    {
        const QSignalBlocker blocker(ui->bMethodManual);
        ui->bMethodManual->setChecked(manual);
    }

    // Narrowing a range can change the value of a box. Without the blockers that change would
    // reach manual_method_changed() as if the operator had made it.
    const QSignalBlocker volt_blocker(ui->sbVoltLimit);
    // Limits that do not belong to the manual method are shown as they are, so the boxes get their
    // widest range; a spin box would otherwise cut a larger value down to its maximum.
    if (!manual || !is_bound()) {
        ui->sbVoltLimit->setMaximum(no_limit);
        const QSignalBlocker curr_blocker(ui->sbCurrLimit);
        ui->sbCurrLimit->setRange(-no_limit, no_limit);
        return;
    }
    ui->sbVoltLimit->setMaximum(reported_maximum(m_source->param_value(m_channel, param_max_voltage)));
    show_current_limit_range();
    if (stopped)
        show_manual_limits();
}

bool TavoMainDisplay::manual_and_stopped() const
{
    // Goes by the method last shown, not by the one the source holds now, so show_method() must
    // have run for a new method before the answer changes.
    return is_bound() && last_method_id == 0 && m_source->is_stopped(m_channel);
}

// A stopped channel with the manual method starts with that method, so its limits are what the boxes show; where
// the ranges cut them down (or the boxes round them), the method takes the shown values.
void TavoMainDisplay::show_manual_limits()
{
    const method_full_t m = m_source->channel_method(m_channel);
    if (m.stages.empty())
        return;
    const QSignalBlocker volt_blocker(ui->sbVoltLimit);
    const QSignalBlocker curr_blocker(ui->sbCurrLimit);
    // Only a differing value is written: writing a box rewrites its text, which would upset the operator's typing.
    if (ui->sbVoltLimit->value() != m.method.voltage)
        ui->sbVoltLimit->setValue(m.method.voltage);
    // The method keeps the current as a magnitude, and the direction buttons supply the sign: 5 A
    // is shown as 5 when charging and as -5 when discharging.
    const double current = ui->bCharge->isChecked() ? m.method.current : -m.method.current;
    if (ui->sbCurrLimit->value() != current)
        ui->sbCurrLimit->setValue(current);
    // If the method asks for 20 V and the channel's maximum is 16 V, the box shows 16 and the
    // method is brought down to 16. The flag merges several reports that arrive before the timer
    // fires into one store.
    if (shown_limits_differ(m.method) && !limits_store_pending) {
        // Not from inside the engine's notification that brought us here.
        limits_store_pending = true;
        QTimer::singleShot(0, this, &TavoMainDisplay::store_shown_limits);
    }
}

bool TavoMainDisplay::shown_limits_differ(const method_t &method) const
{
    // The comparison is exact on purpose: a value that the box merely rounded counts as different,
    // so that the run uses the number on the screen.
    return ui->sbVoltLimit->value() != method.voltage || std::fabs(ui->sbCurrLimit->value()) != method.current;
}

void TavoMainDisplay::store_shown_limits()
{
    // Cleared before the early returns, or a skipped store would block all later ones.
    limits_store_pending = false;
    // The event loop has run since this call was scheduled, so the channel may have been started,
    // rebound or given another method. The method is read again for the same reason.
    if (!manual_and_stopped())
        return;
    method_full_t m = m_source->channel_method(m_channel);
    if (m.stages.empty() || !shown_limits_differ(m.method))
        return;
    m.method.voltage = ui->sbVoltLimit->value();
    m.method.current = std::fabs(ui->sbCurrLimit->value());
    m_source->set_channel_method(m_channel, m);
}

// Manual method: charge current is positive up to the channel's maximum charge current, discharge current
// negative down to its maximum discharge current.
void TavoMainDisplay::show_current_limit_range()
{
    if (!is_bound())
        return;
    const bool charge = ui->bCharge->isChecked();
    const double m
        = reported_maximum(m_source->param_value(m_channel, charge ? param_max_current : param_max_discharge_current));
    const QSignalBlocker blocker(ui->sbCurrLimit);
    // The range is symmetric so that the cut and the change of sign work together. Going from
    // charge at 8 A to discharge with a maximum of 5 A, the box first falls to 5 and then becomes
    // -5; a range of -5 to 0 would have cut the 8 to 0 and lost the limit.
    ui->sbCurrLimit->setRange(-m, m);
    const double value = ui->sbCurrLimit->value();
    if ((charge && value < 0) || (!charge && value > 0))
        ui->sbCurrLimit->setValue(-value);
}

// ---- what the channel reports

void TavoMainDisplay::channel_param_changed(uint channel, const params_list_t &params)
{
    // Reports for other channels still go to the base class but must not touch these widgets.
    if (!is_bound() || channel != m_channel) {
        TavoChannelWidget::channel_param_changed(channel, params);
        return;
    }
    // Reported values are written into the same widgets the operator edits; their signals are held
    // back so that a report is not sent to the channel again as an edit.
    const ChildSignalBlocker blocker(this);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        show_param(it.key());
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoMainDisplay::show_param(int code)
{
    // The value comes from the source and not from the reported list, so show_param() needs just a
    // code and shows what the source holds at that moment.
    const QVariant value = m_source->param_value(m_channel, code);
    switch (code) {
    case param_state:
        show_run_state();
        break;
    case param_work_time:
        ui->lb_work_time->setText(value.toString());
        break;
    // While the manual method waits for a start the limit fields show that method, which the start sends, not the
    // limits of the module's last run.
    case param_time_limit:
        if (!manual_and_stopped())
            show_time_limit(value.toString());
        break;
    case param_current:
        ui->lbCurr->setValue(value.toDouble());
        break;
    case param_current_limit:
        if (!manual_and_stopped())
            ui->sbCurrLimit->setValue(value.toDouble());
        break;
    case param_voltage:
        ui->lbVolt->setValue(value.toDouble());
        break;
    case param_voltage_limit:
        if (!manual_and_stopped())
            ui->sbVoltLimit->setValue(value.toDouble());
        break;
    case param_max_voltage:
    case param_max_current:
    case param_max_discharge_current:
        // A new maximum changes the ranges of the manual method and may cut its limits, so the
        // whole limit section is worked out again.
        show_limit_controls();
        break;
    case param_capacity:
        // A special text would replace the number whenever the value sits at the minimum of the
        // box. The decimals are set before the value, since setValue() rounds to the decimals in
        // force.
        ui->edCapacity->setSpecialValueText(QString());
        ui->edCapacity->setDecimals(3);
        ui->edCapacity->setValue(value.toDouble());
        break;
    case param_stage_number:
        ui->lbStageNum->setValue(value.toInt());
        break;
    case param_cycle_number:
        ui->lbCycleNum->setValue(value.toInt());
        break;
    case param_error:
        show_error(value.toUInt());
        break;
    case param_mode:
        ui->edMode->setText(mode_text(value.toUInt()));
        break;
    case param_method:
        show_method();
        break;
    case param_temperature_main:
        ui->sbTemperature->setValue(value.toDouble());
        break;
    default:
        break;
    }
}

// The field's mask holds digits only, so a placeholder ("∞" for no limit, "--" for none known) is shown without
// it; the mask comes back before the operator can type (see eventFilter).
void TavoMainDisplay::show_time_limit(const QString &text)
{
    QLineEdit *const edit = ui->edTimeLimit;
    const QSignalBlocker blocker(edit);
    method_t limit;
    set_time_limit_from_text(limit, text);
    // "--" has no colon and stays as it is, "00:00:00" is shown as "∞", and "39:00:00" goes on to
    // the masked form.
    const bool placeholder = !text.contains(QLatin1Char(':'))
        || (limit.hours == 0 && limit.minutes == 0 && limit.seconds == 0);
    if (placeholder && edit->hasFocus() && !edit->isReadOnly()) {
        // The operator is in the field: it keeps its mask, empty.
        edit->setInputMask(time_mask);
        edit->setText(QString());
        return;
    }
    if (placeholder) {
        // The mask has to go first, because with it in place the field would discard the
        // characters of the placeholder.
        edit->setInputMask(QString());
        edit->setText(text.contains(QLatin1Char(':')) ? infinity_text : text);
        return;
    }
    edit->setInputMask(time_mask);
    edit->setText(masked_time_text(limit));
}

bool TavoMainDisplay::eventFilter(QObject *watched, QEvent *event)
{
    QLineEdit *const edit = ui->edTimeLimit;
    // A read-only field keeps its placeholder. The signals are blocked while the field is emptied,
    // so merely entering it does not change the method.
    if (watched == edit && event->type() == QEvent::FocusIn && edit->inputMask().isEmpty() && !edit->isReadOnly()) {
        // A placeholder means no limit: the operator starts from empty places of the mask.
        const QSignalBlocker blocker(edit);
        edit->setInputMask(time_mask);
        edit->setText(QString());
        edit->setCursorPosition(0);
    } else if (watched == edit && event->type() == QEvent::FocusOut && !edit->inputMask().isEmpty()) {
        // Leaving the field tidies the entry: zero time turns back into "∞", and other times are
        // rewritten with padded places. The method already has the typed time from
        // manual_method_changed().
        show_time_limit(edit->text());
    }
    // The event is passed on, so the field still does its own focus handling.
    return TavoChannelWidget::eventFilter(watched, event);
}

void TavoMainDisplay::show_error(uint code)
{
    ui->error_state->setText(error_text(code));
    // Code 0 means there is no error, so there is nothing to reset.
    ui->bResetError->setVisible(code != 0);
}

void TavoMainDisplay::show_method()
{
    if (!is_bound())
        return;
    const ChildSignalBlocker blocker(this);
    const method_full_t m = m_source->channel_method(m_channel);
    // Direction and lock are worked out only when the id changes. The id must be stored before
    // show_limit_controls() runs below, since that method decides by it.
    if (m.method.id != last_method_id) {
        library_method = m.method.id != 0 && m.method.id != method_t::no_id;
        last_method_id = m.method.id;
        if (m.method.id == 0) {
            // The first stage tells the direction of a manual method; one without stages is shown
            // as charge.
            const bool charge = m.stages.empty() || m.stages.front().type == stage_charge;
            ui->bCharge->setChecked(charge);
            ui->bDischarge->setChecked(!charge);
            ui->bMethodManual->setChecked(true);
        }
    }
    ui->edMethodName->setText(method_name(m.method));
    ui->lbStageTotal->setValue(int(m.stages.size()));
    ui->sbCycleTotal->setValue(m.method.cycles);
    // While the operator types a limit, the method made from it is not written back over the typing.
    method_t typed;
    set_time_limit_from_text(typed, ui->edTimeLimit->text());
    // Each keystroke goes into the method and comes back here. If 5 hours were typed and the
    // method now says 5 hours, rewriting the field as " 05:00:00" would disturb the typing; a time
    // that differs from the typed one is still shown.
    const bool typing = ui->edTimeLimit->hasFocus() && typed.hours == m.method.hours
        && typed.minutes == m.method.minutes && typed.seconds == m.method.seconds;
    if (!typing)
        show_time_limit(method_time_limit_text(m.method));
    ui->lbStageNum->setValue(m_source->param_value(m_channel, param_stage_number).toInt());
    show_limit_controls();
}

void TavoMainDisplay::channel_session(uint channel)
{
    if (!is_bound() || channel != m_channel)
        return;
    show_run_buttons();
    // The parentheses matter: they make 21 elements, which iota fills with the codes 1 to 21,
    // whereas braces would make a single element of value 21.
    std::vector<quint8> codes(21);
    std::iota(codes.begin(), codes.end(), quint8(1));
    m_source->add_poll_codes(m_channel, codes);
}

void TavoMainDisplay::on_connected(bool connected)
{
    // The mode field doubles as the place for connection messages. It is emptied on connecting,
    // and the next reported mode fills it.
    ui->edMode->setText(connected ? QString() : tr("Нет связи"));
}

void TavoMainDisplay::on_ioerror(const QString &error_string)
{
    ui->edMode->setText(error_string);
}

void TavoMainDisplay::update_controls()
{
    if (!is_bound())
        return;
    // Everything the source already knows about the channel is replayed along the path of a fresh
    // report, so a newly shown channel does not have to wait for one.
    channel_param_changed(m_channel, m_source->channel_params(m_channel));
    show_method();
    // The capacity box serves two quantities: mode 1 labels it in ampere-hours, other modes in
    // watts.
    const bool charger = m_source->channel_mode(m_channel) == 1;
    ui->labelCapacity->setToolTip(charger ? tr("Ёмкость") : tr("Мощность"));
    ui->edCapacity->setSuffix(charger ? tr("   Ач") : tr("   Вт"));
    const ChildSignalBlocker blocker(this);
    show_run_state();
    ui->edBatteryNumber->setEnabled(true);
    // The battery choice is kept by source and channel, not by the panel, so it returns with the
    // channel. The number is set before show_battery(), which reads that field when no battery is
    // known.
    const battery_info battery = RunBatteries::chosen(m_source, m_channel);
    ui->edBatteryNumber->setText(battery.serial);
    show_battery();
}

void TavoMainDisplay::clear_controls()
{
    const ChildSignalBlocker blocker(this);
    // Forgetting the id makes show_method() treat the next method as new, even if it has the same
    // id as the one shown before.
    last_method_id = method_t::no_id;
    library_method = false;
    for (QDoubleSpinBox *box :
        { ui->lbVolt, ui->sbVoltLimit, ui->lbCurr, ui->sbCurrLimit, ui->edCapacity, ui->sbTemperature })
        box->setValue(0);
    for (QLineEdit *edit : { ui->lb_work_time, ui->edMethodName })
        edit->setText(unavailable_text);
    show_time_limit(unavailable_text);
    for (QSpinBox *box : { ui->lbStageNum, ui->lbStageTotal, ui->lbCycleNum, ui->sbCycleTotal })
        box->setValue(0);
    for (QPushButton *b : { ui->bMethodAuto, ui->bMethodAny, ui->bMethodManual, ui->bStart, ui->bPause, ui->bStop })
        b->setEnabled(false);
    ui->edMode->setText(tr("Не назначено устройство"));
    show_error(0);
    show_limit_controls();
    ui->edBatteryNumber->clear();
    ui->edBatteryNumber->setEnabled(false);
    ui->lbBattery->clear();
}

// ---- choosing and building a method

void TavoMainDisplay::select_method(bool bAbstract)
{
    // The empty battery means the dialog opens without an offer, even if a battery has been chosen
    // for the channel.
    choose_method(bAbstract, battery_info());
}

// A known battery opens the choice on its type's model and offers the method it ran with last.
void TavoMainDisplay::choose_method(bool abstract, const battery_info &battery)
{
    if (!is_bound())
        return;
    // The dialog runs its own event loop, during which the connection can be deleted or the panel
    // bound elsewhere. The QPointer turns null in the first case, and the copies reveal the
    // second.
    const QPointer<TavoConnectivity> source = m_source;
    const quint16 channel = m_channel;
    const int kind = source->channel_mode(channel);
    TavoMethodChoose dialog(this);
    dialog.set_kind(kind);
    dialog.begin_choice(abstract);
    if (!abstract && battery.known()) {
        const battery_method last = battery_lookup::last_method(store, battery.id, kind);
        // The battery's last method of this kind is tried first. Only if there is none, or the
        // dialog does not take it, is the battery's type offered as the model, with no particular
        // method.
        if (!(last.known() && dialog.offer(last.model, last.method_id)))
            dialog.offer(battery.type_name, method_t::no_id);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The panel may have been rebound, or its connection removed, while the dialog was open.
    if (!source || source != m_source || channel != m_channel)
        return;
    method_full_t method;
    QString model;
    if (!dialog.get_selected_method(method, device_codec(), &model))
        return;
    battery_method picked;
    picked.kind = kind;
    picked.model = abstract ? QString() : model;
    picked.method_id = method.method.id;
    picked.name = method_name(method.method);
    // Kept until the run starts, when note_run_battery() compares it with the channel's method. A
    // later pick for the same channel replaces it.
    picked_methods.insert(qMakePair(quintptr(source.data()), uint(channel)), picked);
    source->set_channel_method(channel, method);
}

void TavoMainDisplay::battery_number_entered()
{
    if (!is_bound())
        return;
    const QPointer<TavoConnectivity> source = m_source;
    const quint16 channel = m_channel;
    const QString serial = battery_lookup::clean_serial(ui->edBatteryNumber->text());
    ui->edBatteryNumber->setText(serial);
    battery_info battery;
    // An empty number leaves the battery unknown, and choosing that below clears the channel's
    // battery.
    if (!serial.isEmpty()) {
        battery = battery_lookup::find(store, serial);
        if (!battery.known())
            battery = register_battery(serial);
    }
    // register_battery() may have shown dialogs, so the binding is checked again before the result
    // is stored.
    if (!source || source != m_source || channel != m_channel)
        return;
    RunBatteries::choose(source, channel, battery);
    show_battery();
    // The battery is assigned in any run state, but the choice of a method follows only on a
    // stopped channel.
    if (battery.known() && source->is_stopped(channel))
        choose_method(false, battery);
}

// An unknown number is registered under a type the operator picks; an unknown battery when refused.
battery_info TavoMainDisplay::register_battery(const QString &serial)
{
    const QList<QPair<qint64, QString>> types = battery_lookup::types(store);
    const QString title = tr("Номер АКБ");
    if (types.isEmpty()) {
        QMessageBox::information(this, title,
            tr("Номер %1 не найден, а типов АКБ ещё нет: добавьте тип на странице отчетов.").arg(serial));
        return battery_info();
    }
    QStringList names;
    for (const auto &type : types)
        names << type.second;
    bool ok = false;
    const QString name = QInputDialog::getItem(
        this, title, tr("Номер %1 не найден.\nЗарегистрировать АКБ с типом:").arg(serial), names, 0, false, &ok);
    // The dialog returns a name, and its place in the list leads back to the type's id. Cancelling
    // leaves ok false and ends with an unknown battery.
    const int index = names.indexOf(name);
    if (!ok || index < 0)
        return battery_info();
    const battery_info battery = battery_lookup::register_battery(store, serial, types.at(index).first);
    // A failed registration is reported and returned as an unknown battery, which the caller
    // handles like a refusal.
    if (!battery.known())
        QMessageBox::warning(this, title, tr("Не удалось зарегистрировать АКБ с номером %1.").arg(serial));
    return battery;
}

void TavoMainDisplay::show_battery()
{
    const battery_info battery = is_bound() ? RunBatteries::chosen(m_source, m_channel) : battery_info();
    if (!battery.known()) {
        // With no battery known, an empty number shows nothing, while a number left in the field
        // is marked as not chosen.
        ui->lbBattery->setText(ui->edBatteryNumber->text().isEmpty() ? QString() : tr("не выбрана"));
        return;
    }
    ui->lbBattery->setText(tr("%1, %2 В, %3 А·ч")
                               .arg(battery.type_name)
                               .arg(battery.voltage, 0, 'f', 1)
                               .arg(battery.capacity, 0, 'f', 1));
}

void TavoMainDisplay::manual_method()
{
    if (!is_bound())
        return;
    // A click on a checkable button may have unchecked it, so it is set again.
    ui->bMethodManual->setChecked(true);
    {
        const QSignalBlocker volt_blocker(ui->sbVoltLimit);
        const QSignalBlocker curr_blocker(ui->sbCurrLimit);
        // Zero limits are raised to 1 so that the new method does not start out with nothing. This
        // precedes the ranges, which may still cut the 1 down to a smaller maximum or turn the
        // current into -1 for discharge.
        if (ui->sbVoltLimit->value() == 0.0)
            ui->sbVoltLimit->setValue(1.0);
        if (ui->sbCurrLimit->value() == 0.0)
            ui->sbCurrLimit->setValue(1.0);
        // The method is built from the limits as the manual ranges hold them, not from what they were before.
        ui->sbVoltLimit->setMaximum(reported_maximum(m_source->param_value(m_channel, param_max_voltage)));
        show_current_limit_range();
    }
    manual_method_values values;
    values.charge = ui->bCharge->isChecked();
    values.direction_text = values.charge ? ui->bCharge->text() : ui->bDischarge->text();
    values.voltage = ui->sbVoltLimit->value();
    values.current = ui->sbCurrLimit->value();
    values.time_limit = ui->edTimeLimit->text();
    values.cycles = ui->sbCycleTotal->value();
    // last_method_id is not touched here; the panel goes over to the manual state when
    // show_method() next reads the method from the source.
    m_source->set_channel_method(m_channel, make_manual_method(values));
}

// Changes one field in a copy of the channel's method and sends the whole copy back. It does not
// ask whether the method is manual: that rests on show_limit_controls() disabling the widgets, and
// on code that writes them blocking their signals.
void TavoMainDisplay::manual_method_changed()
{
    if (!is_bound())
        return;
    method_full_t m = m_source->channel_method(m_channel);
    // Without stages there is no method to edit yet; manual_method() creates one.
    if (m.stages.empty())
        return;
    // sender() is set only while a signal is being delivered. A direct call finds none of the
    // widgets and ends in the last branch without storing anything.
    QObject *const from = sender();
    method_t &h = m.method;
    if (from == ui->edTimeLimit) {
        set_time_limit_from_text(h, ui->edTimeLimit->text());
    } else if (from == ui->bCharge || from == ui->bDischarge) {
        const bool charge = from == ui->bCharge;
        set_method_name_filled(h, manual_method_name(static_cast<QPushButton *>(from)->text()), ' ');
        m.stages.front().type = charge ? stage_charge : stage_discharge;
        {
            const QSignalBlocker charge_blocker(ui->bCharge);
            const QSignalBlocker discharge_blocker(ui->bDischarge);
            ui->bCharge->setChecked(charge);
            ui->bDischarge->setChecked(!charge);
        }
        show_current_limit_range();
        // The new range may have cut the limit down.
        h.current = std::fabs(ui->sbCurrLimit->value());
    } else if (from == ui->sbCurrLimit) {
        // The sign in the box is for display; the method carries the direction in the type of its
        // first stage.
        h.current = std::fabs(ui->sbCurrLimit->value());
    } else if (from == ui->sbVoltLimit) {
        h.voltage = ui->sbVoltLimit->value();
    } else if (from == ui->bCurrInc || from == ui->bCurrDec) {
        // The step applies to the signed value, so increasing -5.0 gives -4.9 and a stored limit
        // of 4.9. setValue() also runs this slot once more, nested, through the signal of the box;
        // the value is read back afterwards because the range may have cut it.
        ui->sbCurrLimit->setValue(ui->sbCurrLimit->value() + (from == ui->bCurrInc ? limit_step : -limit_step));
        h.current = std::fabs(ui->sbCurrLimit->value());
    } else if (from == ui->bVoltInc || from == ui->bVoltDec) {
        ui->sbVoltLimit->setValue(ui->sbVoltLimit->value() + (from == ui->bVoltInc ? limit_step : -limit_step));
        h.voltage = ui->sbVoltLimit->value();
    } else if (from == ui->sbCycleTotal) {
        // The method holds the cycles in one byte, so the box must not go above 255: 256 would be
        // stored as 0.
        h.cycles = quint8(ui->sbCycleTotal->value());
    } else {
        return;
    }
    m_source->set_channel_method(m_channel, m);
}
