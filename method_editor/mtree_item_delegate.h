#pragma once
// Cell editors of the methods tree: number boxes for voltage and capacity
// that echo every change into the tree, text editors that commit as typed.
#include <QItemDelegate>

class TavoMethodsTree;

class mtree_item_delegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit mtree_item_delegate(TavoMethodsTree *tree);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    TavoMethodsTree *tree;
};
