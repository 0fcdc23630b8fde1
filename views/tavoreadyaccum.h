#pragma once
// Summary of every channel of every connection on the main window's indicator button: blue idle, green all
// running, yellow some running, red and yellow flashing with an alarm while a channel reports an error. The
// alarm sounds until acknowledged, and again for each new error; the end of every run is told to a notifier.
#include "runendwatch.h"
#include "tavoalarm.h"
#include "tavobasewidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <set>
#include <utility>

namespace tavo {
class ChangeFeed;
}

class TavoReadyAccum : public TavoBaseWidget
{
    Q_OBJECT
public:
    // How long changes may gather before they are counted: the indicator flashes slower than that.
    static constexpr int change_gap_ms = 100;

    explicit TavoReadyAccum(QWidget *parent = nullptr);
    ~TavoReadyAccum() override;

    void set_indicator(QToolButton *button);
    QToolButton *indicator() const { return m_indicator; }
    // Listens to every connection and counts what their channels report now.
    void attach_all();
    void set_alarm(std::unique_ptr<TavoAlarm> alarm);
    void set_notifier(std::unique_ptr<TavoNotifier> notifier);
    RunEndWatch &run_end_watch() { return run_ends; }
    // The button that acknowledges the alarm: shown only while an error is not acknowledged yet.
    void set_acknowledge_button(QAbstractButton *button);
    // Errors not acknowledged yet (each channel's current error once).
    int unacknowledged_count() const;

    int running_count() const { return m_running_count; }
    int error_count() const { return m_error_count; }

    void connect_signals(tavo::TavoConnectivity *source, bool do_connect) override;
    void source_destroyed(QObject *obj) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void channel_session(uint channel) override;

public slots:
    void update_view(bool flash_on);
    // Silences the alarm for the errors reported now; a new error sounds it again.
    void acknowledge();

private:
    void recount_running();
    void recount_errors(quint32 error_value);
    // A channel in error: connection address and channel. Another code on a failing channel is no new alarm.
    using channel_error = std::pair<quintptr, uint>;
    std::set<channel_error> current_errors() const;
    void show_acknowledge();

    int m_running_count = 0;
    int m_error_count = 0;
    QPointer<QToolButton> m_indicator;
    QPointer<QAction> indicator_action;
    QString normal_tooltip;
    std::unique_ptr<TavoAlarm> alarm;
    std::set<channel_error> errors;
    std::set<channel_error> acknowledged;
    QPointer<QAbstractButton> acknowledge_button;
    RunEndWatch run_ends;
    std::unique_ptr<tavo::ChangeFeed> feed;
    // The connection whose change is being handled.
    tavo::TavoConnectivity *delivering = nullptr;
};
