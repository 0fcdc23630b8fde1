#include "tavotabmethodeditor.h"

#include "methoddb.h"

TavoTabMethodEditor::TavoTabMethodEditor(QWidget *parent)
    : TavoGroupWidget(parent)
{
    ui.setupUi(this);
    set_splitter_sizes({ 10000, 10000 });
    connect(ui.tabAKB, &TavoMethodEditor::editChanged, this, &TavoTabMethodEditor::editChanged);
    connect(ui.tabMethods, &TavoMethodEditor::editChanged, this, &TavoTabMethodEditor::editChanged);
    connect(ui.tabAKB, &TavoMethodEditor::read_only_changed, this, &TavoTabMethodEditor::show_read_only_notice);
    connect(ui.tabMethods, &TavoMethodEditor::read_only_changed, this, &TavoTabMethodEditor::show_read_only_notice);
}

void TavoTabMethodEditor::open_library(int kind)
{
    // Back on the server when it is there again; edits pending here stay where they are.
    if (!has_unsaved_edits())
        reconnect_method_library(kind);
    ui.tabAKB->open_library(kind, false);
    ui.tabMethods->open_library(kind, true);
    ui.tabAKB->set_all_methods_mode(false);
    ui.tabMethods->set_all_methods_mode(true);
    // Back on the page: what other stations, or this one elsewhere, changed meanwhile is listed.
    ui.tabAKB->refresh();
    ui.tabMethods->refresh();
    show_read_only_notice();
}

void TavoTabMethodEditor::show_read_only_notice()
{
    // Both tabs read one library; the shown one speaks for the page.
    TavoMethodEditor *shown = ui.tabWidget->currentIndex() == 1 ? ui.tabMethods : ui.tabAKB;
    const QString reason = shown->read_only_reason();
    ui.readOnlyNotice->setText(reason);
    ui.readOnlyNotice->setVisible(!reason.isEmpty());
}

void TavoTabMethodEditor::store_user_values()
{
    ui.tabAKB->store_user_values();
    ui.tabMethods->store_user_values();
}

bool TavoTabMethodEditor::has_unsaved_edits() const
{
    return ui.tabAKB->is_dirty() || ui.tabMethods->is_dirty();
}

QList<int> TavoTabMethodEditor::get_splitter_sizes() const
{
    return ui.tabMethods->get_splitter_sizes();
}

void TavoTabMethodEditor::set_splitter_sizes(const QList<int> &sizes)
{
    ui.tabAKB->set_splitter_sizes(sizes);
    ui.tabMethods->set_splitter_sizes(sizes);
}

void TavoTabMethodEditor::editChanged()
{
    const bool edits = has_unsaved_edits();
    for (int index = 0; index < 2; ++index) {
        if (ui.tabWidget->currentIndex() != index)
            ui.tabWidget->setTabEnabled(index, !edits);
    }
}

void TavoTabMethodEditor::on_tabWidget_currentChanged(int index)
{
    // The shown tab starts from the library as the other tab left it.
    if (index == 0) {
        ui.tabMethods->store_user_values();
        ui.tabAKB->reload();
    } else if (index == 1) {
        ui.tabAKB->store_user_values();
        ui.tabMethods->reload();
    }
    show_read_only_notice();
}
