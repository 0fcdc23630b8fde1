#pragma once
// Blocks the signals of a widget and everything inside it for one scope, so
// the editors' own writes to their widgets do not come back as user edits.
#include <QSignalBlocker>
#include <QWidget>

#include <memory>
#include <vector>

class BlockWidgetSignals
{
public:
    explicit BlockWidgetSignals(const QList<QWidget *> &widgets)
    {
        for (QWidget *w : widgets)
            blockers_.emplace_back(std::make_unique<QSignalBlocker>(w));
    }
    explicit BlockWidgetSignals(QWidget *root)
        : BlockWidgetSignals(with_descendants(root))
    { }

    static QList<QWidget *> with_descendants(QWidget *root)
    {
        QList<QWidget *> all = root->findChildren<QWidget *>();
        all.prepend(root);
        return all;
    }

private:
    std::vector<std::unique_ptr<QSignalBlocker>> blockers_;
};
