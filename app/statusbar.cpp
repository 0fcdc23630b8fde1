/*
 * Draws the status bar so that a long message stops short of the visible child widgets.
 * message_rect() measures the free space from where those widgets stand now, shown_message()
 * elides the text to that width, and paintEvent() uses both, so what is drawn matches what they
 * report.
 */
#include "statusbar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleOption>

namespace {
// The widgets the bar holds and shows; while a message shows, only the permanent ones are.
QList<QWidget *> shown_items(const QStatusBar *bar)
{
    // The size grip is skipped here because it gets no item frame.
    QList<QWidget *> items;
    const QList<QWidget *> children = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->isVisible() && !qobject_cast<QSizeGrip *>(w))
            items << w;
    return items;
}
} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    // Clearing the message sends an empty text, which removes the tooltip as well.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString &text) { setToolTip(text); });
}

QRect StatusBar::message_rect() const
{
    const int gap = 2 * fontMetrics().averageCharWidth();
    int left = 6;
    int right = width() - 12;
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The leftmost visible child wins: in a bar 800 wide, a label at 600 with gap 14 leaves 586 -
    // 6 = 580 pixels.
    for (QWidget *w : children) {
        if (!w->isVisible())
            continue;
        if (qobject_cast<QSizeGrip *>(w))
            right = qMin(right, w->x());
        else
            right = qMin(right, w->x() - gap);
    }
    // A child near the left edge would otherwise make the width negative.
    return QRect(left, 0, qMax(0, right - left), height());
}

QString StatusBar::shown_message() const
{
    return fontMetrics().elidedText(currentMessage(), Qt::ElideRight, message_rect().width());
}

// As the base bar paints, but the message elided to its own place.
void StatusBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &opt, &p, this);
    for (QWidget *item : shown_items(this)) {
        const QRect frame = item->geometry().adjusted(-2, -1, 2, 1);
        if (!event->rect().intersects(frame))
            continue;
        QStyleOption item_opt;
        item_opt.rect = frame;
        item_opt.palette = palette();
        item_opt.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item_opt, &p, item);
    }
    if (currentMessage().isEmpty())
        return;
    p.setPen(palette().windowText().color());
    p.drawText(message_rect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown_message());
}
