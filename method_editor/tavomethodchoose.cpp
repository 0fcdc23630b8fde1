#include "tavomethodchoose.h"

#include "tavomethodstree.h"

#include <QSignalBlocker>

TavoMethodChoose::TavoMethodChoose(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    connect(ui.methods, &TavoMethodsTree::method_selected, this, &TavoMethodChoose::sl_method_selected);
    connect(
        ui.doubleSpinBoxVolt, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoMethodChoose::editVoltage);
    connect(
        ui.doubleSpinBoxCap, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoMethodChoose::editCapacity);
}

TavoMethodChoose::~TavoMethodChoose()
{
    close_library();
}

void TavoMethodChoose::set_kind(int new_kind)
{
    kind = new_kind;
}

void TavoMethodChoose::begin_choice(bool abstract)
{
    selected = nullptr;
    abstract_mode = abstract;
    ui.gbVC->setVisible(abstract);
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
}

int TavoMethodChoose::exec()
{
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
    const bool ok = item && ui.methods->has_volt_cap(item);
    tavo::method_full_t m;
    if (item)
        ui.methods->get_current_method(m);
    {
        // The boxes show the battery the row holds. Writing them back into
        // the row would scale the voltage by the method's rate once more on
        // every pass, so only the operator's own edits reach the row.
        const QSignalBlocker volt_blocker(ui.doubleSpinBoxVolt);
        const QSignalBlocker cap_blocker(ui.doubleSpinBoxCap);
        ui.doubleSpinBoxVolt->setValue(item ? ui.methods->cell_value(item, 1) : 0.0);
        ui.doubleSpinBoxCap->setValue(m.method.capacity);
    }
    ui.gbVC->setEnabled(abstract_mode);
    ui.gbVC->setVisible(abstract_mode);
    ui.labelWarning->setVisible(ok && abstract_mode);
    ui.method_minmax->show_method(m);
    ui.bOk->setEnabled(ok);
}

void TavoMethodChoose::edit_cell(QDoubleSpinBox *box, int role, int column)
{
    if (!selected)
        return;
    selected->setData(0, role, box->value());
    selected->setText(column, QString::number(box->value(), 'f', 1));
    ui.labelWarning->hide();
}

void TavoMethodChoose::editVoltage()
{
    edit_cell(ui.doubleSpinBoxVolt, TavoMethodsTree::role_voltage, 1);
}

void TavoMethodChoose::editCapacity()
{
    edit_cell(ui.doubleSpinBoxCap, TavoMethodsTree::role_capacity, 2);
}
