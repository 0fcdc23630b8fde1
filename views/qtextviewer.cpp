/*
 * Draws a bounded list of coloured lines and keeps two optional outside scroll bars in step with
 * it. Changes to the lines or the position start a single-shot timer; the paint that follows
 * measures the drawn lines and passes ranges and positions to the bars. Bar movements and the
 * wheel come the other way, changing the top line or first column and starting the same timer.
 * Added lines pull the view to the end unless the caller asks otherwise.
 */
#include "qtextviewer.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

QTextViewer::QTextViewer(QWidget *parent)
    : QWidget(parent)
{
    repaint_timer.setSingleShot(true);
    connect(&repaint_timer, &QTimer::timeout, this, qOverload<>(&QWidget::repaint));
}

void QTextViewer::set_max_lines(unsigned count)
{
    // One line is the least: with a limit of 0, line_add would pop from an empty deque.
    m_max_lines = std::max(1u, count);
    while (lines.size() > m_max_lines)
        lines.pop_front();
    scroll_to_end();
    schedule_repaint();
}

int QTextViewer::text_line_height()
{
    if (line_height == 0)
        line_height = fontMetrics().height();
    return line_height;
}

void QTextViewer::schedule_repaint()
{
    // A running timer is left alone. Restarting it would put the paint off for as long as lines
    // kept arriving faster than the delay.
    if (!repaint_timer.isActive())
        repaint_timer.start(m_repaint_delay);
}

void QTextViewer::line_add(const QString &text, const QColor &text_color, bool scroll_to_end)
{
    if (lines.size() >= m_max_lines)
        lines.pop_front();
    lines.push_back(line_t { text_color, text });
    // The parameter hides the method of the same name, hence the this-> in the call.
    if (scroll_to_end)
        this->scroll_to_end();
    schedule_repaint();
}

void QTextViewer::line_add(const QString &text, const QColor &text_color)
{
    line_add(text, text_color, true);
}

void QTextViewer::line_add(const QString &text)
{
    line_add(text, Qt::black, true);
}

int QTextViewer::end_top_line(int widget_height)
{
    const int visible = widget_height / (line_spacing + text_line_height());
    const int count = line_count();
    return count > visible ? count - visible : 0;
}

void QTextViewer::scroll_to_end()
{
    m_top_line = end_top_line(height());
}

// A view that showed the newest lines keeps showing them when it grows or shrinks.
void QTextViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The old height decides whether the end was in view. With 12 lines, growing from 5 rows to 8
    // moves the top line from 7 to 4; a view scrolled further back stays where it is.
    if (!event->oldSize().isValid() || m_top_line >= end_top_line(event->oldSize().height()))
        scroll_to_end();
}

void QTextViewer::clear()
{
    lines.clear();
    scroll_to_end();
    schedule_repaint();
}

void QTextViewer::set_font(const QFont &font)
{
    setFont(font);
    // Cleared before scrolling, so that the end is worked out with the new font's height.
    line_height = 0;
    scroll_to_end();
}

void QTextViewer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // The cached height belongs to the old font; lines drawn with it would overlap.
    line_height = 0;
    scroll_to_end();
    schedule_repaint();
}

void QTextViewer::paintEvent(QPaintEvent *)
{
    // A paint for whatever reason shows the pending changes too, so the timed one would only
    // repeat it.
    repaint_timer.stop();
    ++paints;
    // Measured afresh over the lines drawn, so the horizontal range follows what is in view.
    longest = 0;
    QPainter p(this);
    p.fillRect(rect(), palette().brush(backgroundRole()));
    const int step = text_line_height() + line_spacing;
    // drawText takes y as the baseline, so the first row starts a line height below the top.
    int y = line_spacing + text_line_height();
    const int bottom = height() - 1;
    QColor pen_color = p.pen().color();
    for (std::size_t i = std::size_t(std::max(0, m_top_line)); i < lines.size() && y <= bottom; ++i, y += step) {
        const line_t &line = lines[i];
        if (line.color != pen_color) {
            pen_color = line.color;
            p.setPen(pen_color);
        }
        longest = std::max(longest, int(line.text.size()));
        p.drawText(0, y, m_first_column == 0 ? line.text : line.text.mid(m_first_column));
    }
    p.end();
    sync_scrollbars();
}

// Each bar's signals are blocked while it is set, so setting it does not scroll the view again.
void QTextViewer::sync_scrollbars()
{
    const auto sync = [](QScrollBar *bar, bool visible, int maximum, int value) {
        if (!bar)
            return;
        const QSignalBlocker blocker(bar);
        // isVisibleTo tells whether the bar would show along with its parent; a bar on a covered
        // page is not mistaken for a hidden one.
        if (bar->isVisibleTo(bar->parentWidget()) != visible)
            bar->setVisible(visible);
        if (bar->maximum() != maximum)
            bar->setRange(0, maximum);
        if (bar->value() != value)
            bar->setValue(value);
    };
    const int count = line_count();
    // The range ends at the last line, not the last full page: 12 lines give 0 to 11, so the last
    // can be scrolled to the top.
    sync(vbar, count > 1, std::max(count - 1, 0), m_top_line);
    sync(hbar, longest > 1, std::max(longest - 1, 0), m_first_column);
}

void QTextViewer::set_scrollbars(QScrollBar *v, QScrollBar *h)
{
    // Passing the same bar again keeps its one connection; a second would call the slot twice per
    // change.
    if (v != vbar) {
        if (vbar)
            disconnect(vbar, &QScrollBar::valueChanged, this, &QTextViewer::vsbar_changed);
        vbar = v;
        if (vbar)
            connect(vbar, &QScrollBar::valueChanged, this, &QTextViewer::vsbar_changed);
    }
    if (h != hbar) {
        if (hbar)
            disconnect(hbar, &QScrollBar::valueChanged, this, &QTextViewer::hsbar_changed);
        hbar = h;
        if (hbar)
            connect(hbar, &QScrollBar::valueChanged, this, &QTextViewer::hsbar_changed);
    }
    sync_scrollbars();
}

void QTextViewer::vsbar_changed(int pos)
{
    if (pos == m_top_line)
        return;
    m_top_line = pos;
    schedule_repaint();
}

void QTextViewer::hsbar_changed(int pos)
{
    if (pos == m_first_column)
        return;
    m_first_column = pos;
    schedule_repaint();
}

void QTextViewer::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // An ignored event goes on to the parent widget. Past this check there is at least one line,
    // which keeps the upper bound of the clamp below from going negative.
    if (lines.empty() || delta == 0) {
        event->ignore();
        return;
    }
    const int moved = delta > 0 ? m_top_line - 1 : m_top_line + 1;
    m_top_line = std::clamp(moved, 0, line_count() - 1);
    event->accept();
    schedule_repaint();
}

QSize QTextViewer::sizeHint() const
{
    // A const method cannot fill the cache through text_line_height, so it measures the font
    // itself when the cache is empty.
    const int h = line_height != 0 ? line_height : fontMetrics().height();
    return QSize(width(), (h + line_spacing) * line_count());
}
