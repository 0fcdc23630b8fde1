#pragma once
// In-place editors of the connections tree: a name for a connection, a mode and a number for a channel.
#include <QItemDelegate>

class TavoConnectivityParam;

class zcp_item_delegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit zcp_item_delegate(TavoConnectivityParam *owner);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    TavoConnectivityParam *owner;
};
