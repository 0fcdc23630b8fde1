/*
 * Callers append lines through the slots and read them back by index. Appending only marks the
 * view for painting; a timer gathers what arrives within its delay into one pass. The scroll bars
 * belong to the caller and are set after each paint and when they are attached.
 */
#pragma once
// Append-only coloured line viewer with a bounded history, external scroll bars and coalesced repaints.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <deque>

class QScrollBar;

class QTextViewer : public QWidget
{
    Q_OBJECT
public:
    explicit QTextViewer(QWidget *parent = nullptr);

    void set_scrollbars(QScrollBar *v, QScrollBar *h);
    void set_font(const QFont &font);

    int line_count() const { return int(lines.size()); }
    // The index is checked by at(), which throws std::out_of_range; a negative one turns into a
    // huge unsigned number and throws as well.
    QString line_text(int index) const { return lines.at(std::size_t(index)).text; }
    QColor line_color(int index) const { return lines.at(std::size_t(index)).color; }
    unsigned max_lines() const { return m_max_lines; }
    void set_max_lines(unsigned count);
    int top_line() const { return m_top_line; }
    int first_column() const { return m_first_column; }
    int repaint_delay() const { return m_repaint_delay; }
    // A timer already running keeps its old delay; the new one counts from the next start.
    void set_repaint_delay(int ms) { m_repaint_delay = ms; }
    bool repaint_pending() const { return repaint_timer.isActive(); }
    // Paint passes run since construction; shows how well bursts are coalesced.
    quint64 paint_count() const { return paints; }

    QSize sizeHint() const override;

public slots:
    void clear();
    void line_add(const QString &text, const QColor &text_color, bool scroll_to_end);
    void line_add(const QString &text, const QColor &text_color);
    void line_add(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Follows a font set on the viewer or handed down from its window or the application.
    void changeEvent(QEvent *event) override;

private slots:
    void vsbar_changed(int pos);
    void hsbar_changed(int pos);

private:
    struct line_t
    {
        QColor color;
        QString text;
    };

    int text_line_height();
    // Takes the height as an argument so that resizeEvent can ask about the old one.
    int end_top_line(int widget_height);
    void scroll_to_end();
    void schedule_repaint();
    void sync_scrollbars();

    std::deque<line_t> lines;
    unsigned m_max_lines = 1024;
    // Characters in the longest line of the last paint, not of the whole history.
    int longest = 0;
    // Counted in characters, which are cut from the start of each drawn line.
    int m_first_column = 0;
    int m_top_line = 0;
    // 0 means not measured yet for the current font.
    int line_height = 0;
    int line_spacing = 2;
    int m_repaint_delay = 20;
    // Goes null when the bar is destroyed, which sync_scrollbars checks for.
    QPointer<QScrollBar> vbar;
    QPointer<QScrollBar> hbar;
    QTimer repaint_timer;
    quint64 paints = 0;
};
