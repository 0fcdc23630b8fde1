/*
 * Gives columns 1 and 2 a number box and leaves the other editable cells to QItemDelegate. Text
 * changes in a box go straight to the tree's volt_cap_changed, while a line edit commits through
 * setModelData on each change. The connections made in createEditor are cut again in
 * destroyEditor.
 */
#include "mtree_item_delegate.h"

#include "tavomethodstree.h"

#include <QDoubleSpinBox>
#include <QLineEdit>

mtree_item_delegate::mtree_item_delegate(TavoMethodsTree *tree)
    : QItemDelegate(tree)
    , tree(tree)
{ }

QWidget *mtree_item_delegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Without an editor the view leaves the cell as it is.
    if (!tree->is_column_editable(index))
        return nullptr;
    if (index.column() == 1 || index.column() == 2) {
        auto *box = new QDoubleSpinBox(parent);
        box->setSingleStep(0.1);
        box->setDecimals(1);
        box->setRange(0, index.column() == 1 ? 1000 : 2000);
        box->setLocale(QLocale::c());
        connect(box, &QDoubleSpinBox::textChanged, tree, &TavoMethodsTree::volt_cap_changed);
        return box;
    }
    QWidget *editor = QItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // createEditor is const, but emitting commitData needs a non-const delegate.
        auto *self = const_cast<mtree_item_delegate *>(this);
        connect(line, &QLineEdit::textChanged, self, [self, line] { emit self->commitData(line); });
    }
    return editor;
}

void mtree_item_delegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // The base class only schedules the editor for deletion, so it is cut off first; a late text
    // change then cannot reach the tree or commit to a closed cell.
    disconnect(editor, nullptr, this, nullptr);
    disconnect(editor, nullptr, tree, nullptr);
    QItemDelegate::destroyEditor(editor, index);
}

void mtree_item_delegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (index.column() == 0 || !box) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // Text that is not a number becomes 0, and a value above the box's range is held at its
    // maximum.
    box->setValue(index.data(Qt::DisplayRole).toString().trimmed().toDouble());
}

void mtree_item_delegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (index.column() == 0 || !box) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Takes over typed text that the box has not yet turned into its value; otherwise the previous
    // number could be stored.
    box->interpretText();
    model->setData(index, box->value(), Qt::EditRole);
}
