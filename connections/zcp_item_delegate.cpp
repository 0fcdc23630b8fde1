/*
 * Picks the editor for a cell of the connections tree and carries values between it and the item.
 * In mode and number cells the value itself sits in Qt::UserRole and the text only displays it, so
 * both are written. Each change raises the tree's itemChanged, where TavoConnectivityParam passes
 * it to the connection, so the order of writes matters.
 */
#include "zcp_item_delegate.h"

#include "tavoconnectivity.h"
#include "tavoconnectivityparam.h"

#include <QComboBox>
#include <QSpinBox>

zcp_item_delegate::zcp_item_delegate(TavoConnectivityParam *owner)
    : QItemDelegate(owner)
    , owner(owner)
{ }

QWidget *zcp_item_delegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!owner->edit_panel_visible() || !owner->tree()->currentItem())
        return nullptr;
    const bool channel_row = index.parent().isValid();
    // A connection's string gets no editor here; it is changed through the parameters form.
    if (!channel_row)
        return index.column() == 0 ? QItemDelegate::createEditor(parent, option, index) : nullptr;
    if (index.column() == 1) {
        auto *spin = new QSpinBox(parent);
        // Zero is excluded because row_channel uses it for no number.
        spin->setRange(1, TavoConnectivityParam::max_channel_number);
        return spin;
    }
    auto *combo = new QComboBox(parent);
    for (int mode : { 0, 1 })
        combo->addItem(tavo::TavoConnectivity::mode_name(mode), mode);
    return combo;
}

void zcp_item_delegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::UserRole);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(combo->findData(value.toInt()));
        return;
    }
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        spin->setValue(value.toInt());
        return;
    }
    QItemDelegate::setEditorData(editor, index);
}

void zcp_item_delegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The mode goes in before its text, so that the itemChanged raised by the text already
        // finds it.
        model->setData(index, combo->currentData(), Qt::UserRole);
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // Must be read before the writes below replace it: for 3 changed to 5 it keeps the 3.
        const QVariant old_number = index.data(Qt::UserRole);
        model->setData(index, QString::number(spin->value()), Qt::EditRole);
        model->setData(index, spin->value(), Qt::UserRole);
        // Written last: only this change finds both numbers and renumbers the channel.
        model->setData(index, old_number, TavoConnectivityParam::role_old_number);
        return;
    }
    QItemDelegate::setModelData(editor, model, index);
}
