// Applying, undoing and copying in the method editor: where marked edits reach the library or are taken back.
#include "libraryfiledialogs.h"
#include "librarystore.h"
#include "methodcomposite.h"
#include "methodeditoritems.h"
#include "methodqueries.h"
#include "methodwrites.h"
#include "signalblock.h"
#include "storeengine.h"
#include "tavomethodeditor.h"

#include <QCoreApplication>
#include <QMessageBox>

using namespace method_editor_items;

// Runs inside the transaction that store_items opens and leaves the rollback to it. An unmarked
// row counts as success. The write may fill the id of a new row, and it is then put back on the
// row so that children written later find their parent's id.
bool TavoMethodEditor::write_item(QTreeWidgetItem *item)
{
    const int bits = modified_bits(item);
    if (bits == 0)
        return true;
    Tree *tree = ui.methods_tree;
    const QSqlDatabase db = tree->database();
    QVariant id = id_of(item);
    bool ok = true;
    switch (kind_of(item)) {
    case Tree::item_type:
        ok = write_type(db, id, item->text(0));
        break;
    // A new model depends on its type having been written earlier in the same pass, which puts the
    // new id on the parent row.
    case Tree::item_model:
        // Never under a type that has no row.
        ok = id_present(id_of(item->parent()))
            && write_model(
                db, id_of(item->parent()), id, item->text(0), item->text(1).toDouble(), item->text(2).toDouble(), true);
        break;
    case Tree::item_method:
        // The stages editor holds the contents of one method, so this branch is for that row
        // alone; the two mark bits tell save which halves to write.
        if (item == edited_item) {
            const bool stored = id_present(id);
            // A conflict is kept in conflict_item because false alone does not tell it from other
            // failures; on_actApply_triggered reads it after the rollback.
            ok = ui.stages_editor->save(bits & modified_data, bits & modified_stages);
            if (!ok && ui.stages_editor->last_save_conflict())
                conflict_item = item;
            if (ok)
                id = ui.stages_editor->get_method_id();
            // A stored method is linked already to the model it is shown under.
            if (ok && !stored && kind_of(item->parent()) == Tree::item_model)
                ok = id_present(id_of(item->parent())) && link_method(db, id, id_of(item->parent()));
        } else {
            // Any other marked method had its battery values typed in the list of all methods.
            ok = tree->is_abstract_mode()
                && write_user_volt_capacity(db, id, tree->cell_value(item, 1), tree->cell_value(item, 2));
        }
        break;
    default:
        break;
    }
    if (ok) {
        const QSignalBlocker blocker(tree);
        item->setData(0, Tree::role_id, id);
    }
    return ok;
}

// Writes the marked rows in one transaction, so either all of them are stored or none. Success
// clears the marks. Failure keeps them and puts back the ids, the stages editor's contents and the
// method version from before the first write.
bool TavoMethodEditor::store_items(const QList<QTreeWidgetItem *> &items)
{
    Tree *tree = ui.methods_tree;
    QList<QPair<QTreeWidgetItem *, QVariant>> marked;
    for (QTreeWidgetItem *item : items) {
        if (modified_bits(item) != 0)
            marked.append({ item, id_of(item) });
    }
    if (marked.isEmpty())
        return true;
    // What a rolled-back apply has to take back besides the rows.
    TavoStagesEditor *stages = ui.stages_editor;
    const QVariant stages_id = stages->get_method_id();
    const QVariant stages_version = stages->method_version();
    conflict_item = nullptr;
    const std::vector<tavo::stage_t> stages_before = stages->edited_method().stages;
    const std::vector<tavo::stage_t> removed_before = stages->removed_stages();

    const QSqlDatabase db = tree->database();
    bool ok = trans_begin(db) != 0;
    // Parents come before their children, so the first failure stops the rest.
    bool edited_written = false;
    for (int i = 0; ok && i < marked.size(); ++i) {
        ok = write_item(marked.at(i).first);
        edited_written = edited_written || marked.at(i).first == edited_item;
    }
    // Links written after the method's own rows raise its version too; what this apply wrote is no conflict.
    if (ok && edited_written)
        stages->set_method_version(read_method_version(db, stages->get_method_id()));
    ok = ok && trans_commit(db);
    if (!ok) {
        trans_rollback(db);
        const QSignalBlocker blocker(tree);
        // Without this a new row would keep the id of a record that the rollback took away, and
        // the next apply would treat it as stored.
        for (const auto &entry : qAsConst(marked))
            entry.first->setData(0, Tree::role_id, entry.second);
        stages->restore_unsaved(stages_id, stages_before, removed_before);
        stages->set_method_version(stages_version);
        return false;
    }
    // Methods are read back so that the row shows what the library now holds. Signals are held
    // because read_method sets the name in column 0.
    for (const auto &entry : qAsConst(marked)) {
        if (kind_of(entry.first) == Tree::item_method) {
            const QSignalBlocker blocker(tree);
            tree->read_method(entry.first);
        }
        clear_modified(entry.first);
    }
    // Taken after the read above, so it is the stored name; reload_changed_method needs it when
    // the text in the row has been edited since.
    if (edited_written)
        opened_name = edited_item->text(0);
    return true;
}

// True means the caller has to stop, and the user has already been told why.
bool TavoMethodEditor::refuse_read_only()
{
    const QString reason = library_store::read_only_reason(ui.methods_tree->database());
    if (reason.isEmpty())
        return false;
    QMessageBox::warning(this, tr("Библиотека методов"), reason, QMessageBox::Ok);
    return true;
}

// Called after a rolled-back apply when the open method was in conflict. The first read tells
// whether the method still exists; revert_item then restores the row and the stages editor and
// clears the marks.
void TavoMethodEditor::reload_changed_method(QTreeWidgetItem *item)
{
    // Picked before the read, which overwrites the text. For a method opened as A and renamed to B
    // here, the message speaks of A.
    const QString name = item == edited_item && !opened_name.isEmpty() ? opened_name : item->text(0);
    Tree *tree = ui.methods_tree;
    bool found = false;
    {
        const QSignalBlocker blocker(tree);
        found = tree->read_method(item);
    }
    if (found) {
        revert_item(item);
        if (item == edited_item)
            opened_name = item->text(0);
    } else {
        // Deleted there: nothing of it is left to edit here.
        set_new(item, true);
        remove_item(item, true);
    }
    QMessageBox::warning(this, tr("Метод изменён"),
        tr("Метод «%1» изменён на другой станции, пока он был открыт здесь. Он загружен заново; повторите свои "
           "изменения.")
            .arg(name),
        QMessageBox::Ok);
}

// Stores the marks of the whole tree in one go. A conflict reloads that method, a lost connection
// leaves the edits for another try, and the buttons follow the marks that remain.
void TavoMethodEditor::on_actApply_triggered()
{
    if (refuse_read_only())
        return;
    // Edits made before the server went away are stored once it is back, over a connection opened anew.
    if (any_marks())
        revive_library_connection(ui.methods_tree->database().connectionName());
    QTreeWidgetItem *conflicting = nullptr;
    {
        const BlockWidgetSignals blocked(this);
        QList<QTreeWidgetItem *> items;
        for (int i = 0; i < ui.methods_tree->topLevelItemCount(); ++i)
            collect(ui.methods_tree->topLevelItem(i), items);
        // All or nothing. A failed apply keeps every mark, the new ones too,
        // so that undo still removes what was never stored.
        if (store_items(items)) {
            for (QTreeWidgetItem *item : qAsConst(items))
                set_new(item, false);
        } else {
            conflicting = conflict_item;
        }
    }
    if (conflicting) {
        reload_changed_method(conflicting);
    } else if (any_marks() && store_engine::is_connection_error(ui.methods_tree->database())) {
        // The server went away under edits made before: they stay here, for another try once it answers.
        QMessageBox::warning(this, tr("Библиотека методов"),
            tr("Сервер недоступен: изменения не сохранены и остаются в редакторе. Нажмите «Применить» ещё раз, "
               "когда сервер снова будет доступен."),
            QMessageBox::Ok);
    }
    const bool pending = any_marks();
    ui.actApply->setEnabled(pending);
    ui.actUndo->setEnabled(pending);
    set_dirty(pending);
    // A reloaded method stays open, for the edits to be made again.
    if (!pending && ui.actMethodEdit->isChecked() && !conflicting) {
        ui.actMethodEdit->setEnabled(true);
        ui.actMethodEdit->setChecked(false);
    }
}

// Linking can start only with no pending edits, outside the list of all methods and with no method
// being edited. While linking is on, its button is left alone.
void TavoMethodEditor::show_pending_actions()
{
    const bool pending = any_marks();
    ui.actApply->setEnabled(pending);
    ui.actUndo->setEnabled(pending);
    if (!ui.actLink->isChecked())
        ui.actLink->setEnabled(!pending && !all_methods() && !ui.actMethodEdit->isChecked());
}

// Takes the stored values from the library again. A row whose record is not found keeps its text,
// but its marks are cleared all the same.
void TavoMethodEditor::revert_item(QTreeWidgetItem *item)
{
    Tree *tree = ui.methods_tree;
    const QSqlDatabase db = tree->database();
    {
        const BlockWidgetSignals blocked(this);
        switch (kind_of(item)) {
        case Tree::item_type: {
            QSqlQuery row = select_type(db, id_of(item));
            if (row.next())
                item->setText(0, row.value(1).toString());
            break;
        }
        case Tree::item_model: {
            QSqlQuery row = select_model(db, id_of(item));
            if (row.next()) {
                item->setText(0, row.value(1).toString());
                item->setData(0, Tree::role_voltage, row.value(2));
                item->setData(0, Tree::role_capacity, row.value(3));
                item->setText(1, one_decimal(row.value(2).toDouble()));
                item->setText(2, one_decimal(row.value(3).toDouble()));
            }
            break;
        }
        case Tree::item_method:
            if (tree->is_abstract_mode())
                tree->read_method_abstract(item);
            else
                tree->read_method(item);
            // Edits of stages live in the editor and not in the row, so the editor is given the id
            // again as well.
            if (item == edited_item)
                ui.stages_editor->set_method_id(id_of(item));
            break;
        default:
            break;
        }
    }
    clear_modified(item);
}

// Walks the tree depth first; a null parent stands for the top level. Unmarked rows are entered
// too, since a marked child can sit under one.
void TavoMethodEditor::undo_children(QTreeWidgetItem *parent)
{
    Tree *tree = ui.methods_tree;
    int i = 0;
    while (i < (parent ? parent->childCount() : tree->topLevelItemCount())) {
        QTreeWidgetItem *item = parent ? parent->child(i) : tree->topLevelItem(i);
        if (modified_bits(item) != 0) {
            if (is_new(item)) {
                // The next row moves into this place, so i stays. With new rows at 1 and 2,
                // removing the first brings the second to 1. The loop relies on remove_item really
                // taking the row out.
                remove_item(item, false);
                continue;
            }
            revert_item(item);
        }
        undo_children(item);
        ++i;
    }
}

void TavoMethodEditor::on_actUndo_triggered()
{
    undo_children(nullptr);
    update_actions(ui.methods_tree->currentItem());
    ui.actApply->setEnabled(false);
    ui.actUndo->setEnabled(false);
    ui.actLink->setEnabled(!all_methods());
    set_dirty(false);
    if (ui.actMethodEdit->isChecked()) {
        ui.actMethodEdit->setEnabled(true);
        ui.actMethodEdit->setChecked(false);
    }
}

// Opens the source in the stages editor, detaches the contents from it and saves them under the
// new row. That row sits at the top level, so write_item finds no model above it and stores no
// link.
void TavoMethodEditor::copy_method()
{
    Tree *tree = ui.methods_tree;
    QTreeWidgetItem *source = copy_source();
    if (kind_of(source) != Tree::item_method || refuse_read_only())
        return;
    if (!ask(this, tr("Копирование метода"), tr("Сделать копию метода ") + source->text(0) + tr(" ?")))
        return;
    QTreeWidgetItem *copy = tree->make_item(source->text(0) + tr(" - КОПИЯ"), Tree::item_method, 0, false);
    copy->setText(1, source->text(1));
    copy->setText(2, source->text(2));
    set_editable_columns(copy, true, true, true);
    set_new(copy, true);
    {
        const QSignalBlocker blocker(tree);
        tree->addTopLevelItem(copy);
    }
    tree->setCurrentItem(copy);

    open_method_for_edit(source);
    ui.stages_editor->detach_for_copy(0);
    ui.stages_editor->set_name(copy->text(0));
    // write_item saves through the stages editor just for edited_item, so this has to be set
    // before store_items. Both bits are marked to have the data and the stages written.
    edited_item = copy;
    set_modified(copy, modified_data | modified_stages, true);
    if (store_items({ copy })) {
        set_new(copy, false);
    } else {
        // Nothing of the copy was stored, so nothing of it stays on screen.
        remove_item(copy, false);
        tree->setCurrentItem(source);
    }
    // The copy's own marks say nothing about the edits still pending.
    show_pending_actions();
}

// The new model is linked to the same methods; the methods themselves are not duplicated. The
// model and its links share one transaction, so a failed link leaves no half-made model.
void TavoMethodEditor::copy_model()
{
    Tree *tree = ui.methods_tree;
    QTreeWidgetItem *model = copy_source();
    if (kind_of(model) != Tree::item_model || model->childCount() == 0 || refuse_read_only())
        return;
    setCursor(Qt::WaitCursor);
    const bool was_collapsed = !model->isExpanded();
    // A collapsed model keeps at most one child in the tree. Expanding it reads its methods,
    // without which the loop below would miss links.
    if (was_collapsed) {
        model->setExpanded(true);
        QCoreApplication::processEvents();
    }
    QTreeWidgetItem *copy = nullptr;
    {
        const QSignalBlocker blocker(tree);
        copy = tree->clone_item(model, model->parent());
        copy->setText(0, tr("%1 - КОПИЯ").arg(model->text(0)));
        // clone_item copies the source's id too; it is dropped so the copy is not taken for the
        // source's record.
        copy->setData(0, Tree::role_id, QVariant());
    }
    const QSqlDatabase db = tree->database();
    QVariant copy_id;
    bool ok = trans_begin(db) != 0
        && write_model(db, id_of(model->parent()), copy_id, copy->text(0), copy->text(1).toDouble(),
            copy->text(2).toDouble(), true);
    for (int i = model->childCount() - 1; ok && i >= 0; --i) {
        if (kind_of(model->child(i)) == Tree::item_method)
            ok = link_method(db, id_of(model->child(i)), copy_id);
    }
    if (ok)
        ok = trans_commit(db);
    if (ok) {
        {
            const QSignalBlocker blocker(tree);
            copy->setData(0, Tree::role_id, copy_id);
            // This empty child makes the row expandable. Making the row current then expands it
            // and reads the linked methods, which is why the commit comes first.
            new QTreeWidgetItem(copy);
        }
        clear_modified(copy);
        tree->setCurrentItem(copy);
        // Nothing is edited while linking.
        if (!ui.actLink->isChecked())
            set_editable_columns(copy, true, true, true);
    } else {
        trans_rollback(db);
        // Never stored, so nothing to delete and nothing to ask.
        set_new(copy, true);
        remove_item(copy, false);
    }
    if (was_collapsed)
        model->setExpanded(false);
    show_pending_actions();
    unsetCursor();
}

void TavoMethodEditor::unload()
{
    unload_library_file(ui.methods_tree->library_kind());
}

void TavoMethodEditor::load()
{
    const int kind = ui.methods_tree->library_kind();
    // Opening the library again may delete the rows, so the pointer must not outlive this point.
    edited_item = nullptr;
    load_library_file(kind);
    ui.methods_tree->open_library(kind, all_methods());
    if (ui.actLink->isChecked())
        ui.methods_abstract->open_library(kind, true);
}
