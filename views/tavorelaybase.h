#pragma once
// Strip of five status icons of a channel (link activity, error lamp, mode, current direction, relay) with a
// watchdog that notices a channel gone silent.
#include "tavochannelwidget.h"
#include "ui_tavorelaybase.h"

class QLabel;

class TavoRelayBase : public TavoChannelWidget
{
    Q_OBJECT
public:
    explicit TavoRelayBase(QWidget *parent = nullptr);

    // Shows the icons that the state word's bits call for.
    void show_state(quint32 w);
    // Shows the picture at path scaled into the label, and remembers path in the label's "pix" property.
    void set_label_icon(QLabel *label, const QString &path);
    void set_watchdog(bool on);
    // Seconds of silence before the strip reports a device that does not answer: three, or three polling rounds
    // of the link when a round takes longer than a second.
    int countdown_reload() const;
    // The tool tip with the link's counters below it, as shown when the pointer rests on the strip.
    QString full_tool_tip() const;
    // The watchdog's tick, one second unless changed; a running watchdog keeps its old tick until restarted.
    void set_watchdog_interval(int ms) { watchdog_interval = ms; }

    void on_connected(bool connected) override;
    void on_ioerror(const QString &error_string) override;
    void channel_recv_packet(quint8 channel, const QByteArray &frame) override;
    void channel_send_packet(quint8 channel, const QByteArray &frame) override;
    bool hears_frames() const override { return true; }
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool event(QEvent *event) override;
    // A strip out of sight keeps no watchdog ticking; shown again, it counts afresh.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void show_session();

    Ui::TavoRelayBase ui;
    int rx_count = 0;
    bool rx_blink = true;
    int countdown = 0;
    int m_countdown_reload = 3;
    int watchdog_timer = 0;
    int watchdog_interval = 1000;
    bool receiving = false;
    bool out_of_sight = false; // hidden after it was shown
};
