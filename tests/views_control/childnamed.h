#pragma once
// Walking the method library's tree the way a user opens it.
#include <QTreeWidgetItem>

namespace views_testing {

// The child of item whose first column reads text, with item expanded first; null when there is none.
inline QTreeWidgetItem *child_named(QTreeWidgetItem *item, const QString &text)
{
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

} // namespace views_testing
