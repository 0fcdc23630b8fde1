#pragma once
// The control panel of one channel: live values, run controls, the method's limits and the choice of a method.
#include "batterylookup.h"
#include "method_full_t.h"
#include "reportdatabase.h"
#include "tavochannelwidget.h"

#include <QHash>
#include <QPair>

#include <memory>

namespace Ui {
class TavoMainDisplay;
}

class TavoMainDisplay : public TavoChannelWidget
{
    Q_OBJECT
public:
    explicit TavoMainDisplay(QWidget *parent = nullptr);
    ~TavoMainDisplay() override;

    void on_connected(bool connected) override;
    void on_ioerror(const QString &error_string) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

    // The current method came from a library (its limits are shown read-only).
    bool is_library_method() const { return library_method; }
    // Identifier of the method last shown; 0 is the manual method, 0xFFFF none.
    quint16 shown_method_id() const { return last_method_id; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void manual_method_changed();
    void manual_method();
    void start();
    void stop();
    void pause();
    void reset_error();
    void select_method(bool bAbstract);
    // The serial number in "Номер АКБ" was typed or scanned and confirmed with Enter.
    void battery_number_entered();

private:
    bool is_bound() const;
    void show_param(int code);
    void show_run_state();
    void show_run_buttons();
    void show_limit_controls();
    void show_current_limit_range();
    bool manual_and_stopped() const;
    void show_manual_limits();
    bool shown_limits_differ(const tavo::method_t &method) const;
    void store_shown_limits();
    void show_time_limit(const QString &text);
    void show_error(uint code);
    void show_method();
    void decorate();
    void choose_method(bool abstract, const battery_info &battery);
    battery_info register_battery(const QString &serial);
    void show_battery();
    void note_run_battery();

    std::unique_ptr<Ui::TavoMainDisplay> ui;
    bool library_method = false;
    bool limits_store_pending = false;
    quint16 last_method_id = tavo::method_t::no_id;
    ReportDatabase store;
    // The library method last picked in the dialog for each channel, which a run's battery then remembers.
    QHash<QPair<quintptr, uint>, battery_method> picked_methods;
};
