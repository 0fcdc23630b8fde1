#pragma once
// The method a channel runs and how far it has come: stage and cycle against their totals, and the stage tree
// with the current stage highlighted.
#include "method_full_t.h"
#include "tavochannelwidget.h"

#include <QBrush>

#include <memory>

class QLineEdit;
class QTreeWidgetItem;

namespace Ui {
class TavoMethodBase;
}

class TavoMethodBase : public TavoChannelWidget
{
    Q_OBJECT
    Q_PROPERTY(bool details READ details WRITE set_details)
public:
    explicit TavoMethodBase(QWidget *parent = nullptr);
    ~TavoMethodBase() override;

    // Whether the method name and the execution box are shown.
    bool details() const { return m_details; }
    void set_details(bool on);

    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;

    // The row of the stage shown as current, or null.
    QTreeWidgetItem *highlighted_stage() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool is_bound() const;
    void show_method();
    void add_stage_row(const tavo::stage_t &stage, double voltage, double current, double capacity);
    void highlight_stage(int number);
    void show_param(int code);

    std::unique_ptr<Ui::TavoMethodBase> ui;
    bool m_details = true;
    QBrush normal_brush;
    int highlighted = 0;
};

// Shows the number right-aligned in width characters, or zero_text for 0 when zero_text is not empty.
void set_edit_number(QLineEdit *edit, int number, int width, const QString &zero_text);
