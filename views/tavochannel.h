#pragma once
// Painted tile of the compact overview: a channel's voltage, current and box/device numbers.
#include "tavobasewidget.h"

class TavoChannel : public TavoBaseWidget
{
    Q_OBJECT
public:
    explicit TavoChannel(QWidget *parent = nullptr);

    void set_active(bool on);
    bool is_active() const { return active; }
    double voltage() const { return m_voltage; }
    double current() const { return m_current; }
    // "<box> : <device>", either alone when only it is set, empty when neither is.
    QString numbers_text() const;

    void bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals = true) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool active = false;
    double m_voltage = 0;
    double m_current = 0;
};
