#pragma once
// One tile of the ready overview: a channel's voltage, current, box and device numbers and status icons.
#include "tavogroupwidget.h"
#include "ui_tavochannelmimimal.h"

class TavoChannelMimimal : public TavoGroupWidget
{
    Q_OBJECT
public:
    explicit TavoChannelMimimal(QWidget *parent = nullptr);

    void set_selected(bool selected);
    bool is_selected() const { return selected; }
    const Ui::TavoChannelMimimal &form() const { return ui; }

    void bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals = true) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

signals:
    void clicked();

public slots:
    void start();
    void stop();
    void setColor(uint channel, const QString &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void show_tool_tip();

    Ui::TavoChannelMimimal ui;
    bool selected = false;
};
