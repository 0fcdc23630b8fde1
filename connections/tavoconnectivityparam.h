#pragma once
// The connections configuration page: every connection with its channels as a tree, edited on the live
// connections; the connection string through the embedded parameters form, taking effect on apply.
#include "ui_tavoconnectivityparam.h"

#include <QWidget>

namespace tavo {
class TavoConnectivity;
}

class TavoConnectivityParam : public QWidget
{
    Q_OBJECT
public:
    // Item data roles of the tree's rows.
    static constexpr int role_value = Qt::UserRole; // column 0: connection or mode; column 1: channel number
    static constexpr int role_box_number = Qt::UserRole + 1; // column 0 of a channel row
    static constexpr int role_device_number = Qt::UserRole + 2;
    static constexpr int role_color = Qt::UserRole + 3;
    static constexpr int role_old_number = Qt::UserRole + 1; // column 1 while a renumbering is pending
    static constexpr int max_channel_number = 254;

    explicit TavoConnectivityParam(QWidget *parent = nullptr);

    // Makes the row of that connection current and expands it, then the row of that channel (none for 0).
    void select_connection(tavo::TavoConnectivity *conn, quint16 channel);

    QTreeWidget *tree() const { return ui.tw_connectivity; }
    bool edit_panel_visible() const { return ui.conn_stacked->isVisible(); }

    // The connection of any row, through its top-level row; none outside a tree.
    static tavo::TavoConnectivity *row_connection(const QTreeWidgetItem *item);
    // A channel row's number, 0 when it holds none.
    static quint16 row_channel(const QTreeWidgetItem *item);

signals:
    void configureApply();

private slots:
    void on_tw_connectivity_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_tw_connectivity_itemChanged(QTreeWidgetItem *item, int column);
    void tool_buttons_clicked();
    void conn_param_apply();
    void conn_param_undo();
    void updateMonitor();
    void on_channel_type_currentIndexChanged(int index);
    void on_spinBoxBoxNumber_valueChanged(int arg1);
    void on_spinBoxDeviceNumber_valueChanged(int arg1);
    void on_pushButtonColor_clicked();
    void on_spinBoxSendInterval_valueChanged(int arg1);
    void on_spinBoxReplyTimeout_valueChanged(int arg1);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fill_tree();
    QTreeWidgetItem *connection_row(tavo::TavoConnectivity *conn) const;
    QTreeWidgetItem *channel_row(QTreeWidgetItem *parent, quint16 channel);
    void load_channel_page(const QTreeWidgetItem *item);
    void load_connection_page(const QTreeWidgetItem *item);
    void show_color(const QString &color);
    void update_buttons();
    QTreeWidgetItem *current_channel_row() const;
    void add_connection();
    void add_channel(bool make_current = true);
    void remove_current();
    void renumber(QTreeWidgetItem *item);

    Ui::TavoConnectivityParam ui;
};
