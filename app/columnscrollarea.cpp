#include "columnscrollarea.h"

#include <QEvent>
#include <QScrollBar>

namespace {
int extra_width(const QScrollArea *area)
{
    return area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth();
}
} // namespace

QSize ColumnScrollArea::sizeHint() const
{
    QSize size = QScrollArea::sizeHint();
    if (const QWidget *content = widget())
        size.setWidth(qMax(content->sizeHint().width(), content->minimumSizeHint().width()) + extra_width(this));
    return size;
}

QSize ColumnScrollArea::minimumSizeHint() const
{
    QSize size = QScrollArea::minimumSizeHint();
    if (const QWidget *content = widget())
        size.setWidth(content->minimumSizeHint().width() + extra_width(this));
    return size;
}

bool ColumnScrollArea::event(QEvent *event)
{
    // A new font changes the content's width; the page's layout must ask again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::event(event);
}
