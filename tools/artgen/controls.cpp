// Run-control buttons and check-box indicators.
#include "drawings.h"
#include "palette.h"

#include <QRadialGradient>
#include <QtMath>

namespace art {

namespace {
// A round key: raised steel blue at rest; pressed, sunk and darker with a ring of the glyph's colour.
void round_key(QPainter &p, bool pressed, const QColor &lit)
{
    const QPointF c(25, 25);
    QPainterPath body;
    body.addEllipse(c, 22, 22);
    // At rest the gradient centre sits above the middle, so the light falls from the top; pressed,
    // it drops to y = 34 and the dark spot lies low. Parts of the disc more than 30 units away
    // keep the end colour.
    QRadialGradient shade(pressed ? QPointF(25, 34) : QPointF(25, 14), 30);
    shade.setColorAt(0, pressed ? steel_dark.darker(130) : steel_light);
    shade.setColorAt(1, pressed ? steel_dark : steel);
    fill_outlined(p, body, shade, 2.2);
    if (pressed) {
        // Without this the ellipse would be filled with whatever brush is current and hide the
        // shading.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(lit, 2.4));
        p.drawEllipse(c, 18.5, 18.5);
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, so the
        // highlight runs from 30 to 150 degrees, across the top.
        p.drawArc(QRectF(7, 7, 36, 36), 30 * 16, 120 * 16);
    }
}

// Callers give this the same colour as round_key, so that a pressed glyph matches its ring.
QColor glyph_color(bool pressed, const QColor &lit)
{
    return pressed ? lit : white;
}
} // namespace

void draw_start(QPainter &p, bool pressed)
{
    round_key(p, pressed, green);
    QPainterPath triangle;
    // The corners average x = (19 + 36 + 19) / 3, about 24.7, so the triangle balances on the
    // key's centre although its bounding box lies to the right.
    triangle.moveTo(19, 14);
    triangle.lineTo(36, 25);
    triangle.lineTo(19, 36);
    triangle.closeSubpath();
    fill_outlined(p, triangle, glyph_color(pressed, green), 1.8);
}

void draw_pause(QPainter &p, bool pressed)
{
    round_key(p, pressed, amber);
    fill_outlined(p, rounded(QRectF(16, 14, 6.5, 22), 1.5), glyph_color(pressed, amber), 1.8);
    fill_outlined(p, rounded(QRectF(27.5, 14, 6.5, 22), 1.5), glyph_color(pressed, amber), 1.8);
}

void draw_stop(QPainter &p, bool pressed)
{
    round_key(p, pressed, red);
    fill_outlined(p, rounded(QRectF(16, 16, 18, 18), 2.5), glyph_color(pressed, red), 1.8);
}

void draw_reset_error(QPainter &p, bool pressed)
{
    round_key(p, pressed, amber);
    const QColor color = glyph_color(pressed, amber);
    // A circular arrow around an exclamation mark.
    const QRectF circle(12, 12, 26, 26);
    QPainterPath arc;
    // Starts the path on the circle; arcTo alone would first draw a line from the origin. The
    // sweep ends at 100 + 290 = 390, that is 30 degrees, the angle used for the head below.
    arc.arcMoveTo(circle, 100);
    arc.arcTo(circle, 100, 290);
    stroke_outlined(p, arc, color, 3, 1.2);
    const qreal a = qDegreesToRadians(30.0);
    // Path angles run counter-clockwise while y grows downwards, hence the minus: the arc ends
    // near (36.3, 18.5).
    const QPointF end(25 + 13 * qCos(a), 25 - 13 * qSin(a));
    QPainterPath head;
    head.moveTo(end + QPointF(-6, -3));
    head.lineTo(end + QPointF(3.5, -4.5));
    head.lineTo(end + QPointF(2, 5));
    head.closeSubpath();
    fill_outlined(p, head, color, 1.2);
    fill_outlined(p, rounded(QRectF(23.3, 17, 3.4, 9.5), 1.5), color, 1.0);
    QPainterPath dot;
    dot.addEllipse(QPointF(25, 31), 2, 2);
    fill_outlined(p, dot, color, 1.0);
}

void draw_checkbox(QPainter &p, bool checked)
{
    fill_outlined(p, rounded(QRectF(2.5, 2.5, 19, 19), 4), checked ? white : QColor(236, 240, 245), 1.8);
    if (!checked)
        return;
    QPainterPath mark;
    mark.moveTo(6.5, 12.5);
    mark.lineTo(10.5, 16.5);
    mark.lineTo(18, 7.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(steel_dark, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(mark);
}

} // namespace art
