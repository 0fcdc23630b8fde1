#include "columnscrollarea.h"

#include <QAbstractSpinBox>
#include <QComboBox>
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
    else if (event->type() == QEvent::Show)
        guard_values();
    return QScrollArea::event(event);
}

// Controls added since the last showing are found too; installing twice is harmless.
void ColumnScrollArea::guard_values()
{
    QWidget *content = widget();
    if (!content)
        return;
    QList<QWidget *> values;
    const QList<QComboBox *> boxes = content->findChildren<QComboBox *>();
    const QList<QAbstractSpinBox *> spins = content->findChildren<QAbstractSpinBox *>();
    for (QComboBox *box : boxes)
        values << box;
    for (QAbstractSpinBox *spin : spins)
        values << spin;
    for (QWidget *value : values) {
        // A wheel turn over the control must not give it the focus on the way.
        if (value->focusPolicy() == Qt::WheelFocus)
            value->setFocusPolicy(Qt::StrongFocus);
        value->removeEventFilter(this);
        value->installEventFilter(this);
    }
}

bool ColumnScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // Left unaccepted, the turn goes on to the parents and so scrolls the column. The area watches its own scroll
    // bars too: those keep their wheel.
    const bool value = qobject_cast<QComboBox *>(watched) || qobject_cast<QAbstractSpinBox *>(watched);
    if (event->type() == QEvent::Wheel && value && !static_cast<QWidget *>(watched)->hasFocus()) {
        event->ignore();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}
