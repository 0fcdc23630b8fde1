#pragma once
// The form on which one method is edited: its header and its ordered stages,
// shown in volts, amperes and ampere-hours while the record keeps rates.
// Nothing reaches the library until save().
#include "method_full_t.h"
#include "ui_tavostageseditor.h"

#include <QItemDelegate>
#include <QVariant>
#include <QWidget>

#include <functional>

class QGridLayout;
class QScrollArea;
class TavoMethodsTree;

// Offers an editor only for the comment of a stage row.
class stage_item_delegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TavoStagesEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TavoStagesEditor(QWidget *parent = nullptr);

    void set_tree(TavoMethodsTree *new_tree);
    TavoMethodsTree *methods_tree() const { return tree; }

    void set_method_id(const QVariant &id);
    QVariant get_method_id() const { return method_id; }
    // The stored version the edits are based on (read with the method); a save refuses when the stored one
    // has moved on since, and last_save_conflict() tells so.
    QVariant method_version() const { return version; }
    void set_method_version(const QVariant &v) { version = v; }
    bool last_save_conflict() const { return save_conflict; }
    void load_method();

    void set_voltage(double v, bool refresh);
    void set_capacity(double c, bool refresh);
    QString name() const;
    void set_name(const QString &text);
    double form_voltage() const;
    double form_capacity() const;
    void set_volt_cap_enabled(bool enabled);
    // The next save stores the loaded method as new rows under this id.
    void detach_for_copy(const QVariant &id);
    // One transaction; false leaves the library and this editor as they were.
    bool save(bool header, bool stages);
    // Takes back what a save changed here (ids, removed stages) when the
    // caller's transaction that held it was rolled back.
    void restore_unsaved(
        const QVariant &id, const std::vector<tavo::stage_t> &stages, const std::vector<tavo::stage_t> &removed_stages);

    QList<int> get_splitter_sizes() const { return splitter_sizes; }
    void set_splitter_sizes(const QList<int> &sizes);

    const tavo::method_full_t &edited_method() const { return method; }
    const std::vector<tavo::stage_t> &removed_stages() const { return removed; }
    const tavo::stage_t &current_stage() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

signals:
    // 0 a header value, 1 the name, 2 a stage.
    void method_changed(int what);

public slots:
    void sl_voltage_changed(double val);
    void sl_capacity_changed(double val);
    void sl_stage_remove();
    void sl_stage_add();
    void sl_stage_move();
    void sl_method_name_changed(const QString &str);
    void sl_database_open(bool success);
    void sl_stage_changed(QTreeWidgetItem *current, QTreeWidgetItem *prev);
    void sl_stage_data_changed(QTreeWidgetItem *item, int column);
    void sl_method_param_changed();
    void sl_stage_flags_changed();
    void sl_stage_finish_flags_changed();
    void sl_stage_type_changed();
    void sl_stage_charge_changed();
    void sl_stage_discharge_changed();
    void sl_stage_impule_time_changed();
    void sl_stage_finish_changed();

private:
    int library_kind() const;
    int current_index() const;
    tavo::stage_t *current_record();
    QTreeWidgetItem *add_row(const tavo::stage_t &stage, const QString &comment);
    void render_row(QTreeWidgetItem *item, const tavo::stage_t &stage);
    void fill_method_box();
    void show_header_bases();
    void clear_form();
    void show_stage();
    void show_type_widgets(int type, bool has_stage);
    void update_buttons();
    void refresh_current_row();
    QList<QWidget *> stage_widgets() const;
    // The record's fields are packed, so these return the value to store.
    quint16 rate_from(QDoubleSpinBox *box, double base);
    quint16 centi_from(QDoubleSpinBox *box);

    // A part of a pane with a wide arrangement and narrower ones: widgets side by side or fewer to a row,
    // a form's fields beside their labels or under them.
    struct Reflow
    {
        QScrollArea *pane;
        // Arrangements from the widest; apply(i) puts the part in arrangement i.
        int count;
        std::function<void(int)> apply;
        // The width the part takes as it is arranged now.
        std::function<int()> width;
        int current;
    };
    void arrange(Reflow &reflow, int index);
    // Neither pane can be made narrower than its content at its narrowest, so neither scrolls sideways;
    // within its width each part takes the widest arrangement that fits.
    void fit_panes();
    static int scroll_area_extra(const QScrollArea *area);

    Ui::TavoStagesEditor ui;
    QList<Reflow> reflows;
    bool fitting = false;
    TavoMethodsTree *tree = nullptr;
    QVariant method_id;
    QVariant version;
    bool save_conflict = false;
    double voltage = 1.0;
    double capacity = 1.0;
    tavo::method_full_t method;
    std::vector<tavo::stage_t> removed;
    tavo::stage_t empty_stage;
    QList<int> splitter_sizes;
};
