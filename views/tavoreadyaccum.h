#pragma once
// Summary of every channel of every connection on the main window's indicator button: blue idle, green all
// running, yellow some running, red and yellow flashing with an alarm while a channel reports an error.
#include "tavoalarm.h"
#include "tavobasewidget.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

#include <memory>

class TavoReadyAccum : public TavoBaseWidget
{
    Q_OBJECT
public:
    explicit TavoReadyAccum(QWidget *parent = nullptr);
    ~TavoReadyAccum() override;

    void set_indicator(QToolButton *button);
    QToolButton *indicator() const { return m_indicator; }
    // Listens to every connection and counts what their channels report now.
    void attach_all();
    void set_alarm(std::unique_ptr<TavoAlarm> alarm);

    int running_count() const { return m_running_count; }
    int error_count() const { return m_error_count; }

    void connect_signals(tavo::TavoConnectivity *source, bool do_connect) override;
    void source_destroyed(QObject *obj) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void channel_session(uint channel) override;

public slots:
    void update_view(bool flash_on);

private:
    void recount_running();
    void recount_errors(quint32 error_value);

    int m_running_count = 0;
    int m_error_count = 0;
    QPointer<QToolButton> m_indicator;
    QPointer<QAction> indicator_action;
    QString normal_tooltip;
    std::unique_ptr<TavoAlarm> alarm;
};
