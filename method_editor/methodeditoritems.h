#pragma once
// Small helpers shared by the method editor's source files.
#include "tavomethodstree.h"

#include <QMessageBox>

namespace method_editor_items {

using Tree = TavoMethodsTree;
constexpr double no_value = 1e-12;

inline int kind_of(const QTreeWidgetItem *item)
{
    return Tree::item_kind_of(item);
}

inline QVariant id_of(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Tree::role_id) : QVariant();
}

inline QString one_decimal(double value)
{
    return QString::number(value, 'f', 1);
}

inline bool ask(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Items in tree order, each before its children.
inline void collect(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &out)
{
    out << item;
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), out);
}

} // namespace method_editor_items
