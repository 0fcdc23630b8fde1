/*
 * Turns selections, cell edits and button actions on a tree of types, models and methods into
 * marks on the rows and enabled or disabled actions. A change of the current row runs
 * update_actions(), while an edit made in a cell or in the stages editor is copied to the other
 * side, marked on the row by set_modified() and announced for the whole tab by set_dirty(). Marks
 * and column flags live in the items' data roles and are written with the tree's signals blocked,
 * so that bookkeeping is not taken for an edit. Methods that enable editing actions finish with
 * enforce_read_only(), which has the last word when the library cannot be written.
 */
#include "tavomethodeditor.h"

#include "librarystore.h"
#include "logging.h"
#include "methodcomposite.h"
#include "methodeditoritems.h"
#include "methodqueries.h"
#include "methodwrites.h"
#include "signalblock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <cmath>

using namespace method_editor_items;

TavoMethodEditor::TavoMethodEditor(QWidget *parent)
    : QWidget(parent)
{
    // setupUi() also connects the slots named on_<object>_<signal>, such as on_actLink_toggled, by
    // name. They have no connect() below, and renaming such a slot or its action drops the
    // connection without a compile error.
    ui.setupUi(this);
    ui.methods_tree->setFont(font());
    const std::pair<QToolButton *, QAction *> buttons[] = { { ui.buttonAllMethods, ui.actAllMethods },
        { ui.buttonLink, ui.actLink }, { ui.buttonMethodEdit, ui.actMethodEdit }, { ui.buttonApply, ui.actApply },
        { ui.buttonUndo, ui.actUndo }, { ui.buttonDelete, ui.actDelete }, { ui.buttonNew, ui.actNew },
        { ui.buttonNewChild, ui.actNewChild }, { ui.buttonCopyModel, ui.actCopyModel },
        { ui.buttonCopyMethod, ui.actCopyMethod }, { ui.buttonLoad, ui.actLoad }, { ui.buttonUnload, ui.actUnload } };
    // From here a button follows its action's text, icon and enabled state. Visibility is not
    // followed by a QToolButton, which is why apply_button_visibility() exists; it finds the
    // action again through defaultAction().
    for (const auto &b : buttons)
        b.first->setDefaultAction(b.second);
    ui.frameAbstract->hide();
    ui.scrollAreaWidgetContents->installEventFilter(this);
    ui.stages_editor->set_tree(ui.methods_tree);
    ui.param_widget->setCurrentWidget(ui.link_page);
    ui.methods_abstract->show_volt_cap_columns(false);
    // Kept so that check_read_only() can bring back the form's own triggers after a read-only
    // spell has replaced them with NoEditTriggers.
    edit_triggers = ui.methods_tree->editTriggers();

    connect(ui.actMethodEdit, &QAction::toggled, this, &TavoMethodEditor::switch_edit_widget);
    connect(ui.actAllMethods, &QAction::toggled, this, &TavoMethodEditor::act_all_methods);
    connect(ui.actCopyModel, &QAction::triggered, this, &TavoMethodEditor::copy_model);
    connect(ui.actCopyMethod, &QAction::triggered, this, &TavoMethodEditor::copy_method);
    connect(ui.actUnload, &QAction::triggered, this, &TavoMethodEditor::unload);
    connect(ui.actLoad, &QAction::triggered, this, &TavoMethodEditor::load);
    // Unlinking shares the delete slot: remove_item() passes all_methods() on to unlink_method(),
    // so under a model just the link goes, while in the list of all methods the method itself is
    // deleted.
    connect(ui.tbUnlinkMethod, &QToolButton::clicked, this, &TavoMethodEditor::on_actDelete_triggered);
    connect(ui.tbLinkMethod, &QToolButton::clicked, this, &TavoMethodEditor::link_abstract_method);
    connect(ui.stages_editor, &TavoStagesEditor::method_changed, this, &TavoMethodEditor::sl_method_changed);
    connect(ui.methods_tree, &Tree::current_item_changed, this, &TavoMethodEditor::slot_current_item_changed);
    connect(ui.methods_tree, &Tree::item_changed, this, &TavoMethodEditor::slot_item_data_changed);
    connect(ui.methods_abstract, &Tree::current_item_changed, this, &TavoMethodEditor::abstract_method_changed);
    // A reopened library may have replaced every item.
    connect(ui.methods_tree, &Tree::database_open, this, [this] {
        edited_item = nullptr;
        update_copy_actions();
        check_read_only();
    });
    // Filling or clearing the tree, or a click beside the rows, leaves nothing selected without a current change.
    connect(ui.methods_tree, &QTreeWidget::itemSelectionChanged, this, &TavoMethodEditor::update_copy_actions);
    update_copy_actions();
}

bool TavoMethodEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The button column is as wide as its widest text, also after a font
    // change, which the scroll area would not notice by itself.
    if (watched == ui.scrollAreaWidgetContents && event->type() == QEvent::LayoutRequest) {
        QScrollArea *area = ui.scrollArea;
        // The scroll bar's width is reserved even while the bar is hidden, so its appearance does
        // not cover part of the buttons.
        area->setFixedWidth(ui.scrollAreaWidgetContents->sizeHint().width() + 2 * area->frameWidth()
            + area->verticalScrollBar()->sizeHint().width());
    }
    // The event is observed, not consumed: the layout still has to receive its LayoutRequest.
    return QWidget::eventFilter(watched, event);
}

bool TavoMethodEditor::all_methods() const
{
    return ui.actAllMethods->isChecked();
}

int TavoMethodEditor::modified_bits(const QTreeWidgetItem *item)
{
    // A row that was never marked has no such data, and the invalid QVariant converts to 0, the
    // same answer as for a null item.
    return item ? item->data(0, role_modified).toInt() : 0;
}

bool TavoMethodEditor::is_new(const QTreeWidgetItem *item)
{
    return item && item->data(0, role_new).toBool();
}

void TavoMethodEditor::set_new(QTreeWidgetItem *item, bool on)
{
    // setData() makes the tree report a change of column 0, which slot_item_data_changed() would
    // treat as a rename and mark as modified.
    const QSignalBlocker blocker(ui.methods_tree);
    item->setData(0, role_new, on);
}

void TavoMethodEditor::set_modified(QTreeWidgetItem *item, int bits, bool on)
{
    if (!item)
        return;
    const int old_bits = modified_bits(item);
    // Other bits survive: a row with 1 (data) that gets 2 (stages) holds 3, and clearing 1 from it
    // leaves 2.
    const int value = on ? old_bits | bits : old_bits & ~bits;
    {
        const QSignalBlocker blocker(ui.methods_tree);
        item->setData(0, role_modified, value);
    }
    // Both actions follow the item passed in, not the tab as a whole; any_marks() is what looks at
    // all rows.
    ui.actApply->setEnabled(value != 0);
    ui.actUndo->setEnabled(value != 0);
    // Linking hides "Применить" and "Отмена", so it must always be left again.
    ui.actLink->setEnabled((value == 0 && !ui.actMethodEdit->isChecked()) || ui.actLink->isChecked());
    // While a method is open the edit toggle is locked as long as this row has marks, so the user
    // has to apply or undo before leaving edit mode.
    if (ui.actMethodEdit->isChecked())
        ui.actMethodEdit->setEnabled(value == 0);
    // Has to come last, because the lines above may have enabled actions that a read-only library
    // forbids.
    enforce_read_only();
}

void TavoMethodEditor::clear_modified(QTreeWidgetItem *item)
{
    set_modified(item, modified_data | modified_stages, false);
}

void TavoMethodEditor::set_editable_columns(QTreeWidgetItem *item, bool c0, bool c1, bool c2)
{
    if (!item)
        return;
    // Each column carries its own flag under Qt::UserRole. Blocking keeps these three writes from
    // reaching slot_item_data_changed() as edits of columns 0 to 2.
    const QSignalBlocker blocker(ui.methods_tree);
    item->setData(0, Qt::UserRole, c0);
    item->setData(1, Qt::UserRole, c1);
    item->setData(2, Qt::UserRole, c2);
}

void TavoMethodEditor::set_dirty(bool on)
{
    // This is wider than the marks: switch_edit_widget() sets it as soon as a method is opened,
    // before anything has been changed. The signal below goes out on every call, even when the
    // value stays the same.
    dirty = on;
    // Edits not yet applied belong to the connection they were read from.
    ui.methods_tree->keep_library = on;
    emit editChanged(on);
}

bool TavoMethodEditor::any_marks() const
{
    // Walks each top-level item with its descendants, since a marked method may sit two levels
    // below its type, and stops at the first mark found.
    for (int i = 0; i < ui.methods_tree->topLevelItemCount(); ++i) {
        QList<QTreeWidgetItem *> items;
        collect(ui.methods_tree->topLevelItem(i), items);
        for (const QTreeWidgetItem *item : qAsConst(items)) {
            if (modified_bits(item) != 0)
                return true;
        }
    }
    return false;
}

void TavoMethodEditor::show_action(QAction *action, bool visible)
{
    action->setVisible(visible);
    apply_button_visibility();
}

void TavoMethodEditor::apply_button_visibility()
{
    const QList<QToolButton *> buttons = ui.scrollAreaWidgetContents->findChildren<QToolButton *>();
    for (QToolButton *b : buttons) {
        const QAction *a = b->defaultAction();
        // A button needs an action, a visible one, and no entry in mode_hidden. Nothing
        // recalculates this by itself, so code that changes an action's visibility or mode_hidden
        // has to call this method afterwards.
        b->setVisible(a && a->isVisible() && !mode_hidden.contains(b));
    }
}

void TavoMethodEditor::open_library(int kind, bool all)
{
    ui.methods_tree->open_library(kind, all);
    // The methods offered for linking come from the same library, or from none.
    Tree *abstract = ui.methods_abstract;
    // While linking, the offered methods are reopened at once and the link button is worked out
    // again for the new target row. Otherwise a list of another kind is merely closed;
    // on_actLink_toggled() opens it when it is needed.
    if (ui.actLink->isChecked()) {
        abstract->open_library(kind, true);
        abstract_method_changed(abstract->currentItem(), nullptr);
    } else if (abstract->library_kind() != kind) {
        abstract->close_library();
    }
}

void TavoMethodEditor::store_user_values()
{
    ui.methods_tree->store_user_values();
}

QList<int> TavoMethodEditor::get_splitter_sizes() const
{
    return ui.stages_editor->get_splitter_sizes();
}

void TavoMethodEditor::set_splitter_sizes(const QList<int> &sizes)
{
    ui.stages_editor->set_splitter_sizes(sizes);
}

void TavoMethodEditor::reload()
{
    // Cleared before the tree is closed, because the item it points to does not outlast the
    // reading of new rows.
    edited_item = nullptr;
    Tree *tree = ui.methods_tree;
    tree->close_library();
    // The kind is asked for after close_library(), so this relies on the tree keeping its kind
    // while closed.
    tree->open_library(tree->library_kind(), all_methods());
    tree->setCurrentItem(tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr);
    // Called directly because setCurrentItem() reports nothing when the current item does not
    // change, for instance when an empty tree stays without one.
    update_actions(tree->currentItem());
    ui.methods_abstract->close_library();
    ui.methods_abstract->open_library(tree->library_kind(), true);
}

void TavoMethodEditor::refresh()
{
    // Opening a method for editing already sets dirty, so the rows and the stages editor are not
    // replaced under the user even before the first change.
    if (dirty)
        return;
    ui.methods_tree->refresh();
    update_actions(ui.methods_tree->currentItem());
    if (ui.actLink->isChecked()) {
        ui.methods_abstract->refresh();
        abstract_method_changed(ui.methods_abstract->currentItem(), nullptr);
    }
}

void TavoMethodEditor::check_read_only()
{
    const QSqlDatabase db = ui.methods_tree->database();
    // A closed database gives an empty reason and so counts as writable here.
    const QString reason = db.isOpen() ? library_store::read_only_reason(db) : QString();
    // Acts on a change of reason alone, so repeated openings in the same state neither reset the
    // actions nor emit the signal again.
    if (reason == read_only)
        return;
    read_only = reason;
    const bool writable = read_only.isEmpty();
    ui.methods_tree->setEditTriggers(writable ? edit_triggers : QAbstractItemView::NoEditTriggers);
    if (writable) {
        // Back to what the current row allows.
        ui.actAllMethods->setEnabled(!ui.actMethodEdit->isChecked());
        // These enables undo what enforce_read_only() switched off and update_actions() does not
        // restore. Linking stays off in the list of all methods, with edits waiting to be applied,
        // and in edit mode.
        ui.actLink->setEnabled(!all_methods() && !ui.actApply->isEnabled() && !ui.actMethodEdit->isChecked());
        ui.actLoad->setEnabled(true);
        ui.actNew->setEnabled(true);
        if (!ui.actMethodEdit->isChecked())
            ui.actMethodEdit->setEnabled(false);
        update_actions(ui.methods_tree->currentItem());
    }
    enforce_read_only();
    emit read_only_changed(read_only);
}

void TavoMethodEditor::enforce_read_only()
{
    // This method only takes away, it does not enable anything. Getting actions back after the
    // library becomes writable is the work of check_read_only().
    if (read_only.isEmpty())
        return;
    // Edits pending from before keep "Применить" and "Отмена", which then say why nothing is saved.
    const bool pending = dirty && ui.actMethodEdit->isChecked();
    QAction *const editing[] = { ui.actLink, ui.actNew, ui.actNewChild, ui.actDelete, ui.actCopyModel,
        ui.actCopyMethod, ui.actLoad };
    for (QAction *a : editing)
        a->setEnabled(false);
    // With edits pending the toggle is left as it is, so that the user is not shut into edit mode
    // once those edits are undone.
    if (!pending)
        ui.actMethodEdit->setEnabled(false);
    ui.tbLinkMethod->setEnabled(false);
    ui.tbUnlinkMethod->setEnabled(false);
}

void TavoMethodEditor::set_all_methods_mode(bool on)
{
    // Toggling runs act_all_methods(), which reads the list. When the action is already checked
    // nothing is read again.
    if (on && !ui.actAllMethods->isChecked())
        ui.actAllMethods->toggle();
    // The set is replaced, not extended, so buttons hidden for the previous mode come back when
    // the mode changes.
    mode_hidden = { ui.buttonAllMethods };
    if (on)
        mode_hidden << ui.buttonLink << ui.buttonNew << ui.buttonCopyModel;
    else
        mode_hidden << ui.buttonMethodEdit << ui.buttonCopyMethod;
    apply_button_visibility();
}

void TavoMethodEditor::act_all_methods(bool checked)
{
    Tree *tree = ui.methods_tree;
    tree->open_library(tree->library_kind(), checked);
    tree->setCurrentItem(tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr);
    update_actions(tree->currentItem());
    // Linking needs a model to link to, and rows in the list of all methods have no parent model.
    ui.actLink->setEnabled(!checked);
    ui.actApply->setEnabled(false);
    show_action(ui.actNew, !checked);
    enforce_read_only();
}

void TavoMethodEditor::slot_current_item_changed(QTreeWidgetItem *current, QTreeWidgetItem *prev)
{
    if (current == prev)
        return;
    if (prev) {
        // The row being left loses its editable cells, while update_actions() gives them to the
        // new current row according to its kind.
        const BlockWidgetSignals blocked(this);
        set_editable_columns(prev, false, false, false);
    }
    update_actions(current);
}

void TavoMethodEditor::update_actions(QTreeWidgetItem *current)
{
    const int k = kind_of(current);
    const bool all = all_methods();
    // Types and models can be deleted in the tree view, but a method under a model can only be
    // unlinked there, through its own button. Deleting a method is offered in the list of all
    // methods.
    ui.actDelete->setEnabled(current && (k != Tree::item_method || all));
    ui.tbUnlinkMethod->setEnabled(k == Tree::item_method);
    // In edit mode the toggle belongs to set_modified(), which locks it while there are marks, so
    // a change of row must not touch it.
    if (!ui.actMethodEdit->isChecked())
        ui.actMethodEdit->setEnabled(k == Tree::item_method && all);
    // A method is created under a model, or beside another method of it.
    ui.actNewChild->setEnabled(all || k <= Tree::item_method);
    update_copy_actions();

    // While linking, no cells are opened for editing; a new target row just means working out
    // again whether the offered method can be linked to it.
    if (ui.actLink->isChecked()) {
        abstract_method_changed(ui.methods_abstract->currentItem(), nullptr);
    } else if (k == Tree::item_model) {
        set_editable_columns(current, true, true, true);
    } else if (k == Tree::item_method) {
        // A method under a model is left without a change of flags here: open_method_for_edit() or
        // create_item() sets them when it is opened or created.
        if (all)
            set_editable_columns(current, true, true, true);
    } else if (current) {
        // What remains is a type, which has a name but no voltage or capacity to edit.
        set_editable_columns(current, true, false, false);
    }
    enforce_read_only();
}

QTreeWidgetItem *TavoMethodEditor::copy_source() const
{
    QTreeWidgetItem *current = ui.methods_tree->currentItem();
    return current && current->isSelected() ? current : nullptr;
}

void TavoMethodEditor::update_copy_actions()
{
    const int k = kind_of(copy_source());
    ui.actCopyModel->setEnabled(k == Tree::item_model);
    ui.actCopyMethod->setEnabled(k == Tree::item_method && all_methods());
    enforce_read_only();
}

void TavoMethodEditor::slot_item_data_changed(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    qCDebug(lcMethods) << "void TavoMethodEditor::slot_item_data_changed(QTreeWidgetItem*, int)"
             << "sender " << sender() << "column " << column << " text " << item->text(column);
    if (kind_of(item) == Tree::item_method) {
        TavoStagesEditor *stages = ui.stages_editor;
        if (column == 1)
            stages->set_voltage(item->text(1).toDouble(), true);
        else if (column == 2)
            stages->set_capacity(item->text(2).toDouble(), true);
        else if (column == 0)
            stages->set_name(item->text(0));
    }
    // Changes reported for other columns leave the row unmarked.
    if (column >= 0 && column <= 2) {
        set_modified(item, modified_data, true);
        set_dirty(true);
    }
}

void TavoMethodEditor::sl_method_changed(int what)
{
    QTreeWidgetItem *item = ui.methods_tree->currentItem();
    if (!item)
        return;
    {
        // Without this the setText() calls would come back through slot_item_data_changed() and be
        // pushed into the editor they came from. set_modified() blocks as well, but its blocker
        // restores the blocked state it found, so nesting is harmless.
        const QSignalBlocker blocker(ui.methods_tree);
        // 1 stands for the name and 2 for the stages. Other values mean voltage or capacity, which
        // are copied to the cells just in the list of all methods but mark the row's data either
        // way.
        if (what == 1) {
            item->setText(0, ui.stages_editor->name());
            set_modified(item, modified_data, true);
        } else if (what == 2) {
            set_modified(item, modified_stages, true);
        } else {
            if (all_methods()) {
                item->setText(1, one_decimal(ui.stages_editor->form_voltage()));
                item->setText(2, one_decimal(ui.stages_editor->form_capacity()));
            }
            set_modified(item, modified_data, true);
        }
    }
    set_dirty(true);
}

void TavoMethodEditor::open_method_for_edit(QTreeWidgetItem *item)
{
    if (kind_of(item) != Tree::item_method)
        return;
    Tree *tree = ui.methods_tree;
    const bool a = tree->is_abstract_mode();
    set_editable_columns(item, true, a, a);
    {
        const QSignalBlocker blocker(tree);
        // Reads the method into the row first, since the values and the name passed to the editor
        // below are taken from the item.
        tree->read_method(item);
    }
    // In the list of all methods a row without stored battery values shows
    // the method's rates, which are no battery: the defaults stand in.
    double v = a ? item->data(0, Tree::role_user_volt).toDouble() : tree->cell_value(item, 1);
    // A role that was never set reads as 0, and anything no larger than no_value in size, whatever
    // its sign, counts as missing. Such a voltage becomes 12.0, and such a capacity 55.0 below.
    if (std::fabs(v) <= no_value)
        v = 12.0;
    double c = a ? item->data(0, Tree::role_user_capacity).toDouble() : tree->cell_value(item, 2);
    if (std::fabs(c) <= no_value)
        c = 55.0;
    TavoStagesEditor *stages = ui.stages_editor;
    stages->set_volt_cap_enabled(a);
    stages->set_voltage(v, false);
    stages->set_capacity(c, false);
    stages->set_method_id(id_of(item));
    stages->set_name(item->text(0));
    edited_item = item;
    opened_name = item->text(0);
}

void TavoMethodEditor::switch_edit_widget(bool checked)
{
    QAction *const hidden[] = { ui.actNew, ui.actNewChild, ui.actDelete, ui.actCopyModel, ui.actCopyMethod,
        ui.actUnload, ui.actLoad };
    if (checked) {
        // Works on the current row, so the caller has to select the row before checking the
        // action; create_item() depends on this order.
        open_method_for_edit(ui.methods_tree->currentItem());
        ui.param_widget->setCurrentWidget(ui.stages_page);
        set_dirty(true);
        ui.actAllMethods->setEnabled(false);
        ui.actLink->setEnabled(false);
        for (QAction *a : hidden)
            a->setVisible(false);
    } else {
        if (all_methods() && ui.methods_tree->currentItem()) {
            // Opening filled the row through read_method(); in the list of all methods it is read
            // again in that list's own form, silently, so that the row is not marked as edited.
            const QSignalBlocker blocker(ui.methods_tree);
            ui.methods_tree->read_method_abstract(ui.methods_tree->currentItem());
        }
        ui.param_widget->setCurrentWidget(ui.link_page);
        set_dirty(false);
        ui.actAllMethods->setEnabled(true);
        ui.actLink->setEnabled(!all_methods() && !ui.actApply->isEnabled());
        for (QAction *a : hidden)
            a->setVisible(true);
        // The loop above has just shown every action in the list, but a new type has no place in
        // the list of all methods.
        ui.actNew->setVisible(!all_methods());
        update_actions(ui.methods_tree->currentItem());
    }
    enforce_read_only();
    apply_button_visibility();
}

void TavoMethodEditor::on_actLink_toggled(bool checked)
{
    ui.frameAbstract->setVisible(checked);
    if (checked) {
        // Nothing is edited while linking: the edit buttons are hidden.
        set_editable_columns(ui.methods_tree->currentItem(), false, false, false);
        ui.methods_abstract->open_library(ui.methods_tree->library_kind(), true);
        // If edit mode was on, this runs switch_edit_widget(false), which shows the hidden actions
        // again. The visibility changes below therefore have to come after it.
        ui.actMethodEdit->setChecked(false);
    } else {
        // By now the action is unchecked, so update_actions() takes its normal branch and reopens
        // the current row's cells for editing.
        update_actions(ui.methods_tree->currentItem());
    }
    ui.actAllMethods->setEnabled(!checked);
    for (QAction *a : { ui.actMethodEdit, ui.actApply, ui.actUndo, ui.actNew, ui.actNewChild, ui.actDelete,
             ui.actUnload, ui.actLoad })
        a->setVisible(!checked);
    if (!checked)
        ui.actNew->setVisible(!all_methods());
    apply_button_visibility();
}

void TavoMethodEditor::abstract_method_changed(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    QTreeWidgetItem *target = ui.methods_tree->currentItem();
    const int k = kind_of(target);
    // Linking needs an offered method, a model or one of its methods as target, and both trees on
    // the same kind of library. A method already found for the target is refused, which prevents a
    // second link to it.
    ui.tbLinkMethod->setEnabled(current && (k == Tree::item_model || k == Tree::item_method)
        && ui.methods_abstract->library_kind() == ui.methods_tree->library_kind()
        && !ui.methods_tree->find_item(target, id_of(current)));
    enforce_read_only();
}

void TavoMethodEditor::link_abstract_method()
{
    // A method row stands for the model it belongs to. Without a parent, as in the list of all
    // methods, the check below ends the call.
    QTreeWidgetItem *model = ui.methods_tree->currentItem();
    if (kind_of(model) == Tree::item_method)
        model = model->parent();
    QTreeWidgetItem *method = ui.methods_abstract->currentItem();
    // A model not yet stored has no id to link to. refuse_read_only() is asked last because it
    // speaks to the user, which makes sense only when the link is otherwise possible.
    if (kind_of(model) != Tree::item_model || !method || !id_present(id_of(model)) || refuse_read_only())
        return;
    // A link joins rows of one library file: the method must be one of its own.
    const QSqlDatabase db = ui.methods_tree->database();
    if (ui.methods_abstract->library_kind() != ui.methods_tree->library_kind()
        || !select_method(db, id_of(method)).next())
        return;
    // Expanding reads the model's children, so it is done before the link is written. Afterwards
    // the reading would bring in the new method too, and addChild() below would show it twice.
    if (!model->isExpanded())
        model->setExpanded(true);
    if (!link_method(db, id_of(method), id_of(model)))
        return;
    QTreeWidgetItem *linked = ui.methods_tree->make_item(method->text(0), Tree::item_method, id_of(method), false);
    {
        const QSignalBlocker blocker(ui.methods_tree);
        ui.methods_tree->read_method(linked);
        model->addChild(linked);
    }
    // The row was added with signals blocked, so the link button is worked out again here; it goes
    // off because the method is now linked.
    abstract_method_changed(method, nullptr);
}

bool TavoMethodEditor::unlink_method(QTreeWidgetItem *method_item, bool del)
{
    QVariant model_filter;
    if (del) {
        if (!ask(this, tr("Удаление метода"), tr("Удалить метод ") + method_item->text(0) + tr(" ?")))
            return false;
    } else if (method_item->parent()) {
        // Limits the removal to this model's link, so other models keep the method. When the
        // method itself is deleted the filter stays null, tying the removal to no single model.
        model_filter = id_of(method_item->parent());
    }
    const QSqlDatabase db = ui.methods_tree->database();
    const bool unlinked = delete_method_links(db, id_of(method_item), model_filter);
    // The method is deleted after its links, and not at all if removing them failed.
    if (del && unlinked)
        return delete_method(db, id_of(method_item));
    return unlinked;
}

void TavoMethodEditor::on_actDelete_triggered()
{
    if (QTreeWidgetItem *item = ui.methods_tree->currentItem())
        remove_item(item, true);
}

void TavoMethodEditor::remove_item(QTreeWidgetItem *item, bool select_next)
{
    Tree *tree = ui.methods_tree;
    // A new row has not been stored, so it goes without a question or a write to the library, and
    // also while the library is read-only.
    if (!is_new(item)) {
        if (refuse_read_only())
            return;
        const QSqlDatabase db = tree->database();
        bool done = false;
        switch (kind_of(item)) {
        case Tree::item_model:
            done = ask(this, tr("Удаление модели"), tr("Удалить модель %1 ?").arg(item->text(0)))
                && delete_model(db, id_of(item), true);
            break;
        case Tree::item_method:
            done = unlink_method(item, all_methods());
            break;
        case Tree::item_type:
            if (ask(this, tr("Удаление типа"), tr("Удалить тип %1 ?").arg(item->text(0)))) {
                // Children are read on expansion. A type that was never opened would otherwise
                // give an empty list of models.
                item->setExpanded(true);
                QVariantList models;
                for (int i = 0; i < item->childCount(); ++i) {
                    if (kind_of(item->child(i)) == Tree::item_model)
                        models << id_of(item->child(i));
                }
                done = delete_type_with_models(db, id_of(item), models);
            }
            break;
        default:
            break;
        }
        // A declined question and a failed write end alike: the row stays, matching what the
        // library still holds.
        if (!done)
            return;
    }

    QTreeWidgetItem *parent = item->parent();
    // Taken before the item is removed, since it decides which neighbour is selected afterwards.
    const int index = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    {
        const QSignalBlocker blocker(tree);
        QList<QTreeWidgetItem *> gone;
        collect(item, gone);
        // The edited method may be the removed row or lie beneath it, so the whole subtree is
        // checked before the delete leaves the pointer dangling.
        if (gone.contains(edited_item))
            edited_item = nullptr;
        if (parent)
            parent->takeChild(index);
        else
            tree->takeTopLevelItem(index);
        // Taking an item out of the tree hands its ownership to the caller, and deleting it frees
        // its children as well.
        delete item;
        if (select_next) {
            QTreeWidgetItem *next = nullptr;
            const int count = parent ? parent->childCount() : tree->topLevelItemCount();
            if (count > 0) {
                // The next sibling moves into the gap, or the new last one is chosen: removing
                // index 2 of three rows leaves two, and min(2, 1) selects index 1. With no
                // siblings left the parent is selected, or nothing at top level.
                const int at = qMin(index, count - 1);
                next = parent ? parent->child(at) : tree->topLevelItem(at);
            } else {
                next = parent;
            }
            tree->setCurrentItem(next);
        }
    }
    // The selection changed while signals were blocked, so slot_current_item_changed() did not
    // run.
    if (select_next)
        update_actions(tree->currentItem());
}

void TavoMethodEditor::on_actNew_triggered()
{
    create_item(false);
}

void TavoMethodEditor::on_actNewChild_triggered()
{
    create_item(true);
}

void TavoMethodEditor::create_item(bool as_child)
{
    Tree *tree = ui.methods_tree;
    QTreeWidgetItem *current = tree->currentItem();
    const bool all = all_methods();
    // The flat list of all methods holds nothing but methods.
    int kind = all ? int(Tree::item_method) : int(Tree::item_type);
    QTreeWidgetItem *parent = nullptr;
    // Without a current row, or when no child is asked for, the tree view gets a new type at top
    // level. Otherwise a type gets a model, a model gets a method, and a method gets a sibling
    // under the same model.
    if (as_child && current && !all) {
        switch (kind_of(current)) {
        case Tree::item_type:
            kind = Tree::item_model;
            parent = current;
            break;
        case Tree::item_model:
            kind = Tree::item_method;
            parent = current;
            break;
        case Tree::item_method:
            kind = Tree::item_method;
            parent = current->parent();
            break;
        default:
            break;
        }
    }
    // The id is 0 until the row is stored; role_new, set below, is what tells remove_item() that
    // the library does not know it.
    QTreeWidgetItem *item = tree->make_item(QString(), kind, 0, false);
    const bool volt_cap = kind == Tree::item_model || (kind == Tree::item_method && all);
    if (volt_cap) {
        item->setText(1, QStringLiteral("?"));
        item->setText(2, QStringLiteral("?"));
    }
    set_editable_columns(item, true, volt_cap, volt_cap);
    set_new(item, true);
    // Expanding reads the parent's children, so it runs with the tree's signals on.
    if (parent && !parent->isExpanded()) {
        parent->setExpanded(true);
        QCoreApplication::processEvents();
    }
    {
        const QSignalBlocker blocker(tree);
        if (parent)
            parent->addChild(item);
        else
            tree->addTopLevelItem(item);
    }
    // Done with signals on, so that update_actions() runs for the new row, and before the edit
    // action is checked, because that opens whatever row is current.
    tree->setCurrentItem(item);
    if (kind == Tree::item_method)
        ui.actMethodEdit->setChecked(true);
    // Comes after edit mode is entered: set_modified() then sees the action checked and locks it,
    // so a new method has to be applied or undone before edit mode can be left.
    set_modified(item, modified_data, true);
    set_dirty(true);
}
