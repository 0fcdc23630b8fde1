/*
 * Trims pane size lists to two entries per splitter: for one splitter, {300, 500, 80} gives {300,
 * 500}, {300} nothing.
 */
#include "panesizes.h"

QList<int> enough_pane_sizes(const QList<int> &sizes, int splitter_count)
{
    const int needed = 2 * splitter_count;
    return sizes.size() < needed ? QList<int>() : sizes.mid(0, needed);
}

void RememberedPaneSizes::apply_pane_sizes(const QList<int> &sizes)
{
    const QList<int> taken = enough_pane_sizes(sizes, splitter_count_);
    if (!taken.isEmpty())
        sizes_ = taken;
}
