#pragma once
// One tab of the method editor page: a methods tree for navigation and a
// stages editor for the content of one method. Edits are marked on the tree
// items and reach the library only on "Применить"; "Отмена" reverts them.
// Deletions, links and copies are written at once.
#include "ui_tavomethodeditor.h"

#include <QWidget>

class TavoMethodEditor : public QWidget
{
    Q_OBJECT

public:
    enum editor_role {
        role_modified = Qt::UserRole + 13, // 1 own data, 2 stages
        role_new = Qt::UserRole + 14,
    };
    enum modified_bit {
        modified_data = 1,
        modified_stages = 2,
    };

    explicit TavoMethodEditor(QWidget *parent = nullptr);

    void open_library(int kind, bool all_methods);
    void set_all_methods_mode(bool on);
    void reload();
    // Reads the library again, where it went since, unless edits are pending; selection and expansion stay.
    void refresh();
    // Why the library cannot be written now (its last copy is open while the server is away), or empty.
    QString read_only_reason() const { return read_only; }
    void store_user_values();
    QList<int> get_splitter_sizes() const;
    void set_splitter_sizes(const QList<int> &sizes);
    bool is_dirty() const { return dirty; }

    TavoMethodsTree *tree() const { return ui.methods_tree; }
    TavoMethodsTree *abstract_tree() const { return ui.methods_abstract; }
    TavoStagesEditor *stages() const { return ui.stages_editor; }

    static int modified_bits(const QTreeWidgetItem *item);
    static bool is_new(const QTreeWidgetItem *item);

signals:
    void editChanged(bool edit);
    void read_only_changed(const QString &reason);

public slots:
    void act_all_methods(bool checked);
    void copy_model();
    void copy_method();
    void slot_current_item_changed(QTreeWidgetItem *current, QTreeWidgetItem *prev);
    void slot_item_data_changed(QTreeWidgetItem *item, int column);
    void on_actApply_triggered();
    void on_actUndo_triggered();
    void on_actDelete_triggered();
    void on_actLink_toggled(bool checked);
    void on_actNew_triggered();
    void on_actNewChild_triggered();
    void abstract_method_changed(QTreeWidgetItem *current, QTreeWidgetItem *prev);
    void link_abstract_method();
    bool unlink_method(QTreeWidgetItem *method_item, bool del);
    void switch_edit_widget(bool checked);
    void sl_method_changed(int what);
    void unload();
    void load();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void set_modified(QTreeWidgetItem *item, int bits, bool on);
    void clear_modified(QTreeWidgetItem *item);
    void set_new(QTreeWidgetItem *item, bool on);
    void set_editable_columns(QTreeWidgetItem *item, bool c0, bool c1, bool c2);
    void open_method_for_edit(QTreeWidgetItem *item);
    void create_item(bool as_child);
    // Writes one marked item inside the caller's transaction and gives it
    // its row id, which its children need; its marks stay.
    bool write_item(QTreeWidgetItem *item);
    // The marked items among these in one transaction, clearing their marks;
    // on failure nothing is stored and the items and the stages editor keep
    // their ids and marks.
    bool store_items(const QList<QTreeWidgetItem *> &items);
    // Says why the library cannot be written (server away, newer schema) and returns true, or returns false.
    bool refuse_read_only();
    // After an apply refused because the method was changed elsewhere: shows it as stored now and says so.
    void reload_changed_method(QTreeWidgetItem *item);
    void show_pending_actions();
    void revert_item(QTreeWidgetItem *item);
    void remove_item(QTreeWidgetItem *item, bool select_next);
    void undo_children(QTreeWidgetItem *parent);
    void update_actions(QTreeWidgetItem *current);
    // The row a copy is made of: the current row while it is selected, otherwise none.
    QTreeWidgetItem *copy_source() const;
    void update_copy_actions();
    void set_dirty(bool on);
    bool any_marks() const;
    void show_action(QAction *action, bool visible);
    void apply_button_visibility();
    bool all_methods() const;
    // Follows the library's writability: nothing can be edited on a read-only one.
    void check_read_only();
    void enforce_read_only();

    Ui::TavoMethodEditor ui;
    bool dirty = false;
    // The item whose method the stages editor holds.
    QTreeWidgetItem *edited_item = nullptr;
    // The method whose save of the last apply found it changed elsewhere.
    QTreeWidgetItem *conflict_item = nullptr;
    // The edited method's name as it was read, which the user knows it by.
    QString opened_name;
    // Buttons the tab's mode leaves out whatever their action says.
    QList<QToolButton *> mode_hidden;
    QString read_only;
    QAbstractItemView::EditTriggers edit_triggers;
};
