/*
 * Sums up the channels of all connections in one indicator button, an alarm sound and an
 * acknowledge button. The change feed gathers parameter changes and passes them to
 * channel_param_changed, which recounts running and failing channels and reports possible run
 * ends. update_view turns the two counts into a colour and tooltip, and is also driven by the
 * flash timer. Errors and acknowledged errors are kept as sets of connection and channel, so that
 * a new error can be told from one already acknowledged.
 */
#include "tavoreadyaccum.h"

#include "changefeed.h"
#include "logging.h"
#include "param_code.h"
#include "tavoconnectivity.h"
#include "tavoflashtimer.h"

#include <QAction>
#include <QDebug>
#include <QStyle>
#include <QToolButton>

using namespace tavo;

TavoReadyAccum::TavoReadyAccum(QWidget *parent)
    : TavoBaseWidget(parent)
    , alarm(std::make_unique<TavoAlarm>())
    , feed(std::make_unique<ChangeFeed>(change_gap_ms))
{
    connect(feed.get(), &ChangeFeed::changed, this, [this](TavoConnectivity *c, uint channel, const params_list_t &params) {
        // Inside this call sender() is the feed and not the connection, so the connection is
        // handed over in this member and dropped again afterwards.
        delivering = c;
        channel_param_changed(channel, params);
        delivering = nullptr;
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setGeometry(0, 0, 47, 47);
    // The widget itself is hidden; its state appears on the button given to set_indicator.
    hide();
    connect(TavoFlashTimer::instance(), &TavoFlashTimer::flash, this, &TavoReadyAccum::update_view);
}

TavoReadyAccum::~TavoReadyAccum()
{
    // Cut here, while the members still exist; QObject's own disconnect would come only after they
    // were destroyed.
    const QList<TavoConnectivity *> all = TavoConnectivity::connectivities();
    for (TavoConnectivity *c : all)
        disconnect(c, nullptr, this, nullptr);
}

void TavoReadyAccum::set_alarm(std::unique_ptr<TavoAlarm> player)
{
    alarm = std::move(player);
}

void TavoReadyAccum::set_notifier(std::unique_ptr<TavoNotifier> notifier)
{
    run_ends.set_notifier(std::move(notifier));
}

void TavoReadyAccum::set_acknowledge_button(QAbstractButton *button)
{
    // The former button must let go first, or clicking it would still acknowledge.
    if (acknowledge_button)
        disconnect(acknowledge_button, nullptr, this, nullptr);
    acknowledge_button = button;
    if (button)
        connect(button, &QAbstractButton::clicked, this, &TavoReadyAccum::acknowledge);
    show_acknowledge();
}

int TavoReadyAccum::unacknowledged_count() const
{
    int count = 0;
    for (const channel_error &e : errors)
        count += acknowledged.count(e) ? 0 : 1;
    return count;
}

void TavoReadyAccum::acknowledge()
{
    // Acknowledging silences the alarm and hides the button, but the errors remain counted and the
    // indicator keeps showing them.
    acknowledged = errors;
    if (alarm)
        alarm->stop();
    show_acknowledge();
}

void TavoReadyAccum::show_acknowledge()
{
    if (acknowledge_button)
        acknowledge_button->setVisible(unacknowledged_count() > 0);
}

void TavoReadyAccum::set_indicator(QToolButton *button)
{
    // Setting the same button again must not get past here, or a status text from update_view
    // could be saved as its normal tooltip.
    if (button == m_indicator)
        return;
    normal_tooltip = button ? button->toolTip() : QString();
    m_indicator = button;
    indicator_action = button ? button->defaultAction() : nullptr;
    update_view(TavoFlashTimer::instance()->is_flash_on());
}

// Connected once per connection however often the board refreshes, so each change is counted once.
void TavoReadyAccum::connect_signals(TavoConnectivity *source, bool do_connect)
{
    if (!source)
        return;
    // The base class is given false even when connecting, as the changes come through the feed
    // instead. Removing before adding keeps repeated calls from doubling anything.
    TavoBaseWidget::connect_signals(source, false);
    feed->unwatch(source);
    if (!do_connect)
        return;
    // Only the changes, gathered: every frame of every channel would wake it for nothing.
    feed->watch(source);
    connect(source, &QObject::destroyed, this, &TavoReadyAccum::slot_source_destroyed);
}

void TavoReadyAccum::attach_all()
{
    const QList<TavoConnectivity *> all = TavoConnectivity::connectivities();
    for (TavoConnectivity *c : all) {
        connect_signals(c, true);
        // Borrowed for the loop only: the direct calls below have no feed delivery behind them, so
        // channel_param_changed falls back to this member to learn the connection.
        m_source = c;
        const QList<quint16> channels = c->channels();
        for (const quint16 ch : channels)
            channel_param_changed(ch, c->channel_params(ch));
    }
    m_source = nullptr;
    // A channel removed or a connection gone changes the counts without any value changing.
    recount_running();
    recount_errors(0);
}

void TavoReadyAccum::source_destroyed(QObject *) { }

void TavoReadyAccum::channel_param_changed(uint channel, const params_list_t &params)
{
    if (params.contains(param_state))
        recount_running();
    const auto error = params.constFind(param_error);
    if (error != params.constEnd())
        recount_errors(error->to_u32());
    if (params.contains(param_state) || params.contains(param_error) || params.contains(param_mode)) {
        auto *connection = delivering ? delivering : qobject_cast<TavoConnectivity *>(sender());
        run_ends.changed(connection ? connection : m_source, channel);
    }
    TavoBaseWidget::channel_param_changed(channel, params);
}

void TavoReadyAccum::channel_session(uint channel)
{
    if (m_source)
        m_source->add_poll_code(quint16(channel), quint8(param_error));
}

void TavoReadyAccum::recount_running()
{
    // Counted afresh over all connections, so a missed or repeated change cannot make the total
    // drift.
    int count = 0;
    const QList<TavoConnectivity *> all = TavoConnectivity::connectivities();
    for (TavoConnectivity *c : all) {
        const QList<quint16> channels = c->channels();
        for (const quint16 ch : channels)
            count += c->is_running(ch) ? 1 : 0;
    }
    if (count == m_running_count)
        return;
    m_running_count = count;
    qCDebug(lcViews).noquote() << QStringLiteral(" Running count %1").arg(count);
    update_view(true);
}

std::set<TavoReadyAccum::channel_error> TavoReadyAccum::current_errors() const
{
    std::set<channel_error> now;
    const QList<TavoConnectivity *> all = TavoConnectivity::connectivities();
    for (TavoConnectivity *c : all) {
        const QList<quint16> channels = c->channels();
        for (const quint16 ch : channels) {
            if (c->param_value(ch, param_error).toUInt() != 0)
                now.insert({ quintptr(c), ch });
        }
    }
    return now;
}

void TavoReadyAccum::recount_errors(quint32 error_value)
{
    const std::set<channel_error> now = current_errors();
    // An acknowledged error that went away is forgotten: when it comes back it is a new alarm.
    std::set<channel_error> still;
    for (const channel_error &e : acknowledged) {
        if (now.count(e))
            still.insert(e);
    }
    acknowledged = still;
    bool new_alarm = false;
    // Has to run before errors is overwritten, as it compares with the previous set. With channel
    // 1 known and acknowledged, an error on channel 2 sounds the alarm while channel 1 stays
    // quiet.
    for (const channel_error &e : now)
        new_alarm = new_alarm || (!errors.count(e) && !acknowledged.count(e));
    errors = now;
    if (alarm) {
        if (new_alarm)
            alarm->play(TavoAlarm::alarm_sound);
        else if (unacknowledged_count() == 0)
            alarm->stop();
    }
    show_acknowledge();

    const int count = int(now.size());
    // The alarm is handled above this return on purpose: one error replacing another leaves the
    // count at 1 but still has to sound.
    if (count == m_error_count)
        return;
    qCDebug(lcViews).noquote() << QStringLiteral(" Error count %1").arg(count);
    m_error_count = count;
    update_view(true);
    // A recount that brings no error value, as at the end of attach_all, does not start the
    // flashing.
    if (error_value != 0)
        TavoFlashTimer::instance()->start();
}

void TavoReadyAccum::update_view(bool flash_on)
{
    QString state = QStringLiteral("blue");
    QString text = normal_tooltip;
    // Errors outrank the running state, and the flash phase alternates their colour between red
    // and yellow.
    if (m_error_count > 0) {
        state = flash_on ? QStringLiteral("red") : QStringLiteral("yellow");
        text = tr("Ошибка при выполнении");
    } else if (m_running_count > 0) {
        // With 4 channels in total, 4 running give green and 3 give yellow.
        const bool all = m_running_count == TavoConnectivity::total_channel_count();
        state = all ? QStringLiteral("green") : QStringLiteral("yellow");
        text = all ? tr("Все каналы работают") : tr("Не все каналы стартовали");
    }
    if (indicator_action)
        indicator_action->setToolTip(text);
    // Flash ticks come here repeatedly, so the style is redone only when the state changes.
    // Unpolish and polish are needed because a style sheet does not re-evaluate its property
    // selectors by itself.
    if (m_indicator && m_indicator->property("error-state").toString() != state) {
        m_indicator->setProperty("error-state", state);
        m_indicator->style()->unpolish(m_indicator);
        m_indicator->style()->polish(m_indicator);
        m_indicator->update();
    }
}
