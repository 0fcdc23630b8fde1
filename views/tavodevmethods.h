#pragma once
// Fills a module's method memory: the method library on the left, the list meant for the module on the right;
// reads the module's methods into the list and writes the list into the module.
#include "method_full_t.h"
#include "tavoconnectivity.h"
#include "tavochannelwidget.h"
#include "ui_tavodevmethods.h"

#include <QMetaType>
#include <QPointer>

Q_DECLARE_METATYPE(tavo::method_full_t)

class TavoDevMethods : public TavoChannelWidget
{
    Q_OBJECT
public:
    // Each list entry keeps its own copy of the whole method under this role, as a value.
    static constexpr int role_method = Qt::UserRole + 13;
    // Pause between switching the module to method upload and the first method.
    static constexpr int upload_settle_ms = 100;

    explicit TavoDevMethods(QWidget *parent = nullptr);

    // Shows the current contents of the method library; the main window calls it whenever the page is shown.
    void refresh_library();

    TavoMethodsTree *library() const { return ui.spr_methods; }
    QTreeWidget *device_list() const { return ui.dev_methods; }
    // The method kept in a list entry; false when it holds none.
    static bool entry_method(const QTreeWidgetItem *item, tavo::method_full_t &out);
    // A read of the module's memory asked for by the operator is under way.
    bool reading() const { return m_reading && m_read_source; }

    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;

private slots:
    void method_clicked(QTreeWidgetItem *item, int column);
    void method_changed(QTreeWidgetItem *item, QTreeWidgetItem *prev);
    void method_add();
    void method_remove();
    void method_download();
    void method_upload();

private:
    void update_buttons();
    void clear_list();
    void stop_reading();

    Ui::TavoDevMethods ui;
    // A memory read runs only after the operator asked for one, and stays on the channel it started on.
    bool m_reading = false;
    QPointer<tavo::TavoConnectivity> m_read_source;
    quint16 m_read_channel = 0;
};
