#pragma once
// Silences every child widget of a view while code writes values into them, so programmatic updates do not
// come back as operator edits.
#include <QSignalBlocker>
#include <QWidget>

#include <vector>

class ChildSignalBlocker
{
public:
    explicit ChildSignalBlocker(QWidget *parent)
    {
        const QList<QWidget *> children = parent->findChildren<QWidget *>();
        blockers.reserve(std::size_t(children.size()));
        for (QWidget *child : children)
            blockers.emplace_back(child);
    }
    ChildSignalBlocker(const ChildSignalBlocker &) = delete;
    ChildSignalBlocker &operator=(const ChildSignalBlocker &) = delete;

private:
    std::vector<QSignalBlocker> blockers;
};
