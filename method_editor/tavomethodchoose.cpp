#include "tavomethodchoose.h"

#include "methoddb.h"
#include "tavomethodstree.h"

#include <QBoxLayout>
#include <QScreen>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The item's place in the tree's model, found through the public item calls.
QModelIndex index_of(const QTreeWidget *tree, QTreeWidgetItem *item)
{
    if (!item)
        return QModelIndex();
    QTreeWidgetItem *parent = item->parent();
    const int row = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    if (row < 0)
        return QModelIndex();
    return tree->model()->index(row, 0, index_of(tree, parent));
}

bool given(const QVariant &value)
{
    return std::fabs(value.toDouble()) > 1e-12;
}

} // namespace

TavoMethodChoose::TavoMethodChoose(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    connect(ui.methods, &TavoMethodsTree::method_selected, this, &TavoMethodChoose::sl_method_selected);
    connect(
        ui.doubleSpinBoxVolt, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoMethodChoose::editVoltage);
    connect(
        ui.doubleSpinBoxCap, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoMethodChoose::editCapacity);
    // Collapsing a model deletes its method rows without a word from the tree; the choice must not outlive them.
    QAbstractItemModel *model = ui.methods->model();
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TavoMethodChoose::forget_gone_selection);
    connect(model, &QAbstractItemModel::modelReset, this, &TavoMethodChoose::forget_gone_selection);
}

TavoMethodChoose::~TavoMethodChoose()
{
    close_library();
    // The tree empties its model as the base class deletes it, when this part of the dialog is gone already.
    disconnect(ui.methods->model(), nullptr, this, nullptr);
}

void TavoMethodChoose::set_kind(int new_kind)
{
    kind = new_kind;
}

void TavoMethodChoose::begin_choice(bool abstract)
{
    selected = nullptr;
    selected_index = QPersistentModelIndex();
    abstract_mode = abstract;
    ui.gbVC->setVisible(abstract);
    reconnect_method_library(kind);
    reopen(true);
    ui.methods->setFocus(Qt::OtherFocusReason);
    if (QTreeWidgetItem *current = ui.methods->currentItem()) {
        current->setSelected(true);
        sl_method_selected(current);
    } else {
        ui.method_minmax->clear_values();
    }
}

void TavoMethodChoose::reopen(bool clear)
{
    if (clear)
        ui.methods->clear();
    ui.methods->open_library(kind, abstract_mode);
}

void TavoMethodChoose::close_library()
{
    ui.methods->close_library();
    selected = nullptr;
    selected_index = QPersistentModelIndex();
}

void TavoMethodChoose::fit_width(int available)
{
    auto *limits = qobject_cast<QBoxLayout *>(ui.method_minmax->layout());
    if (!limits)
        return;
    const auto place = [&](bool beside) {
        if (beside) {
            ui.verticalLayout->removeWidget(ui.groupBox_5);
            ui.methods_row->addWidget(ui.groupBox_5, 0, Qt::AlignTop);
        } else {
            ui.methods_row->removeWidget(ui.groupBox_5);
            ui.verticalLayout->insertWidget(ui.verticalLayout->indexOf(ui.gbVC) + 1, ui.groupBox_5);
        }
        limits->setDirection(beside ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        // The size hints up the chain are cached until the next layout pass; measure now.
        limits->activate();
        ui.method_minmax->updateGeometry();
        ui.groupBox_5->updateGeometry();
        layout()->activate();
        beside_list = beside;
    };
    // Measured side by side under the list, as the form lays them out.
    if (beside_list)
        place(false);
    if (minimumSizeHint().width() > available)
        place(true);
}

int TavoMethodChoose::exec()
{
    // Without a window manager a maximise request is not carried out, and the dialog would keep its small size.
    if (QScreen *where = screen()) {
        fit_width(where->availableGeometry().width());
        setGeometry(where->availableGeometry());
    }
    showMaximized();
    return QDialog::exec();
}

bool TavoMethodChoose::get_selected_method(tavo::method_full_t &out, QTextCodec *codec, QString *model_name)
{
    if (!selected)
        return false;
    return ui.methods->get_current_method(out, codec, model_name);
}

void TavoMethodChoose::sl_method_selected(QTreeWidgetItem *item)
{
    selected = item;
    selected_index = index_of(ui.methods, item);
    // In the list of all methods a row shows the method's rates until a battery is typed for it; those are no
    // battery, so the method is on offer only once both values of its own are there.
    const bool battery_given = item
        && (!abstract_mode
            || (given(item->data(0, TavoMethodsTree::role_user_volt))
                && given(item->data(0, TavoMethodsTree::role_user_capacity))));
    const bool ok = battery_given && ui.methods->has_volt_cap(item);
    tavo::method_full_t m;
    if (item)
        ui.methods->get_current_method(m);
    {
        // The boxes show the battery the row holds. Writing them back into
        // the row would scale the voltage by the method's rate once more on
        // every pass, so only the operator's own edits reach the row.
        const QSignalBlocker volt_blocker(ui.doubleSpinBoxVolt);
        const QSignalBlocker cap_blocker(ui.doubleSpinBoxCap);
        double volt = item ? ui.methods->cell_value(item, 1) : 0.0;
        double cap = m.method.capacity;
        if (item && abstract_mode) {
            volt = item->data(0, TavoMethodsTree::role_user_volt).toDouble();
            cap = std::fabs(item->data(0, TavoMethodsTree::role_user_capacity).toDouble());
        }
        // An unchanged box keeps its text, so the operator's typing is not disturbed.
        if (ui.doubleSpinBoxVolt->value() != volt)
            ui.doubleSpinBoxVolt->setValue(volt);
        if (ui.doubleSpinBoxCap->value() != cap)
            ui.doubleSpinBoxCap->setValue(cap);
    }
    ui.gbVC->setEnabled(abstract_mode);
    ui.gbVC->setVisible(abstract_mode);
    ui.labelWarning->setVisible(item && abstract_mode && !ok);
    if (ok)
        ui.method_minmax->show_method(m);
    else
        ui.method_minmax->clear_values();
    ui.bOk->setEnabled(ok);
}

void TavoMethodChoose::forget_gone_selection()
{
    if (selected && !selected_index.isValid())
        sl_method_selected(nullptr);
}

void TavoMethodChoose::edit_cell(QDoubleSpinBox *box, int role, int column)
{
    if (!selected)
        return;
    selected->setData(0, role, box->value());
    // The tree reports the row again with the new value, which decides the warning and the button.
    selected->setText(column, QString::number(box->value(), 'f', 1));
}

void TavoMethodChoose::editVoltage()
{
    edit_cell(ui.doubleSpinBoxVolt, TavoMethodsTree::role_voltage, 1);
}

void TavoMethodChoose::editCapacity()
{
    edit_cell(ui.doubleSpinBoxCap, TavoMethodsTree::role_capacity, 2);
}

bool TavoMethodChoose::offer(const QString &model, quint16 method_id)
{
    TavoMethodsTree *tree = ui.methods;
    if (model.isEmpty() || abstract_mode)
        return false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *type = tree->topLevelItem(i);
        // Models are read as their type opens; a type that does not hold the model is closed again.
        const bool was_expanded = type->isExpanded();
        type->setExpanded(true);
        for (int j = 0; j < type->childCount(); ++j) {
            QTreeWidgetItem *model_item = type->child(j);
            if (TavoMethodsTree::item_kind_of(model_item) != TavoMethodsTree::item_model
                || model_item->text(0) != model)
                continue;
            model_item->setExpanded(true);
            QTreeWidgetItem *target = model_item;
            for (int k = 0; k < model_item->childCount(); ++k) {
                QTreeWidgetItem *method = model_item->child(k);
                if (TavoMethodsTree::item_kind_of(method) == TavoMethodsTree::item_method
                    && method->data(0, TavoMethodsTree::role_id).toUInt() == method_id) {
                    target = method;
                    break;
                }
            }
            tree->setCurrentItem(target);
            tree->scrollToItem(target);
            return true;
        }
        if (!was_expanded)
            type->setExpanded(false);
    }
    const QList<QTreeWidgetItem *> types = tree->findItems(model, Qt::MatchExactly, 0);
    for (QTreeWidgetItem *type : types) {
        if (TavoMethodsTree::item_kind_of(type) == TavoMethodsTree::item_type) {
            tree->setCurrentItem(type);
            return true;
        }
    }
    return false;
}
