#pragma once
// A module's identification, measured values and limits as a table, refreshed while the session is open and
// the table is on screen; five protection and restart settings can be changed behind the service password.
#include "tavochannelwidget.h"
#include "ui_tavoparamsview.h"

#include <QMap>
#include <QTimer>

class TavoParamsView : public TavoChannelWidget
{
    Q_OBJECT
public:
    static constexpr int refresh_interval = 1000; // ms

    // An editable parameter: its spin box maximum and the bytes written.
    struct editable_t
    {
        int code;
        int maximum;
        int bytes;
    };
    static const QList<editable_t> &editable_params();

    explicit TavoParamsView(QWidget *parent = nullptr);

    QTreeWidget *table() const { return ui.tavo_params; }
    bool is_refreshing() const { return refresh_timer.isActive(); }
    const QMap<int, QString> &param_labels() const { return labels; }

    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

protected slots:
    void request();
    void serviceMode();

private slots:
    void on_tavo_params_itemDoubleClicked(QTreeWidgetItem *item, int column);

private:
    bool session_open() const;

    Ui::TavoParamsView ui;
    QMap<int, QString> labels;
    QMap<int, QTreeWidgetItem *> rows;
    QTimer refresh_timer;
};
