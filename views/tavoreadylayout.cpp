/*
 * Arranges widgets as equal tiles in rows that wrap at the right edge. minimumSize derives the
 * common tile size from the items, and setGeometry uses it to place them in list order and to
 * record the used width and height that sizeHint then reports. The item list is both the order on
 * screen and the ownership: set_order only permutes it, and the destructor deletes the widgets
 * along with the items.
 */
#include "tavoreadylayout.h"

#include <QWidget>

#include <algorithm>

TavoReadyLayout::TavoReadyLayout(QWidget *parent)
    : QLayout(parent)
{
    setSizeConstraint(QLayout::SetMinAndMaxSize);
    setContentsMargins(0, 0, 0, 0);
    setSpacing(6);
}

TavoReadyLayout::~TavoReadyLayout()
{
    // An item leaves the list before its widget dies: QLayout answers a removed child by looking
    // for its item, and must not find one that is deleted here.
    while (!items.isEmpty()) {
        QLayoutItem *item = items.takeLast();
        delete item->widget();
        delete item;
    }
}

void TavoReadyLayout::addItem(QLayoutItem *item)
{
    if (!item)
        return;
    if (items.contains(item) || !item->widget()) {
        // QLayout::addWidget hands over a new item: one that is not kept must not leak.
        if (!items.contains(item))
            delete item;
        return;
    }
    items.append(item);
    if (QWidget *host = parentWidget(); host && item->widget()->parentWidget() != host)
        item->widget()->setParent(host);
    item->widget()->show();
    invalidate();
}

int TavoReadyLayout::count() const
{
    return items.size();
}

QLayoutItem *TavoReadyLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem *TavoReadyLayout::takeAt(int index)
{
    if (index < 0 || index >= items.size())
        return nullptr;
    QLayoutItem *item = items.takeAt(index);
    invalidate();
    return item;
}

QSize TavoReadyLayout::minimumSize() const
{
    // The common tile is the largest minimum in each direction, at least 100x50: minimums of
    // 120x40 and 90x70 give 120x70.
    QSize size(100, 50);
    for (const QLayoutItem *item : items)
        size = size.expandedTo(item->minimumSize());
    tile_width = size.width();
    tile_height = size.height();
    return size;
}

QSize TavoReadyLayout::sizeHint() const
{
    return QSize(std::max(tile_width, used_width), std::max(tile_height, total_height));
}

bool TavoReadyLayout::hasHeightForWidth() const
{
    return !scroll_area.isNull();
}

int TavoReadyLayout::heightForWidth(int) const
{
    if (!scroll_area)
        return -1;
    const QLayout *own = scroll_area->layout();
    // The width plays no part. With an area 400 high, no layout of its own and a spacing of 6, the
    // result is 400 - 18 = 382.
    const int cut = own ? 2 * (own->contentsMargins().top() + own->spacing()) : 3 * spacing();
    return scroll_area->height() - cut;
}

void TavoReadyLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (tile_width == 0 || tile_height == 0)
        minimumSize();
    const int s = std::max(0, spacing());
    const QRect r = alignmentRect(rect);
    const int x0 = r.left() + s;
    // A row takes a tile while the tile and the spacing after it stay within the right edge.
    column_count = std::max(1, (r.right() - x0) / (tile_width + s));
    // With r starting at 0 and 400 wide, tiles of 100 and spacing 6, (399 - 6) / 106 gives 3
    // columns, and filling widens each tile to 393 / 3 - 6 = 125.
    const int width = fill_width ? std::max(tile_width, (r.right() - x0) / column_count - s) : tile_width;
    int x = x0;
    int y = r.top() + s;
    used_width = 0;
    for (QLayoutItem *item : qAsConst(items)) {
        item->setGeometry(QRect(x, y, width, tile_height));
        x += width + s;
        used_width = std::max(used_width, x);
        if (x + width + s > r.right()) {
            x = x0;
            y += tile_height + s;
        }
    }
    // A full last row has already moved y down; only a partly filled one still needs its height
    // added.
    if (x != x0)
        y += tile_height + s;
    total_height = y;
    if (QWidget *host = parentWidget())
        host->setMinimumHeight(total_height);
}

void TavoReadyLayout::set_fill_width(bool on)
{
    if (fill_width == on)
        return;
    fill_width = on;
    invalidate();
}

void TavoReadyLayout::set_order(const QList<QWidget *> &order)
{
    QList<QLayoutItem *> placed;
    placed.reserve(items.size());
    // Widgets without an item here are skipped and repeats count once: items A B C D with the
    // order C, A become C A B D.
    for (QWidget *w : order) {
        for (QLayoutItem *item : qAsConst(items)) {
            if (item->widget() == w && !placed.contains(item)) {
                placed.append(item);
                break;
            }
        }
    }
    for (QLayoutItem *item : qAsConst(items)) {
        if (!placed.contains(item))
            placed.append(item);
    }
    if (placed == items)
        return;
    items = placed;
    invalidate();
}

void TavoReadyLayout::resize_to(int width, int height)
{
    setGeometry(QRect(geometry().topLeft(), QSize(width, height)));
}
