// Method editor icons: stage list buttons, the impulse stage and the editor's actions (24-unit square).
#include "drawings.h"
#include "palette.h"

#include <QtMath>

namespace art {

namespace {
// Builds a triangle whose point is exactly at tip. The angle grows clockwise on screen because y
// points down: 0 is right, 90 is down. For tip (12, 21), angle 90 and size 7, the base lies at y =
// 14 and spans 4.55 units to either side of x = 12.
QPainterPath head_at(QPointF tip, qreal angle_deg, qreal size)
{
    const qreal a = qDegreesToRadians(angle_deg);
    const QPointF dir(qCos(a), qSin(a));
    const QPointF side(-dir.y(), dir.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - dir * size + side * size * 0.65);
    head.lineTo(tip - dir * size - side * size * 0.65);
    head.closeSubpath();
    return head;
}

// The angle is not worked out from the two points, so callers must pass the one that matches the
// direction from the start to the tip.
void arrow(QPainter &p, QPointF from, QPointF tip, qreal angle_deg, const QColor &color)
{
    QPainterPath shaft;
    shaft.moveTo(from);
    // The shaft stops 5 units short of the tip while the head is 7 long, so the head covers the
    // shaft's end and the shaft does not blunt the point.
    shaft.lineTo(tip - QPointF(qCos(qDegreesToRadians(angle_deg)), qSin(qDegreesToRadians(angle_deg))) * 5);
    stroke_outlined(p, shaft, color, 3, 1.0);
    fill_outlined(p, head_at(tip, angle_deg, 7), color, 1.0);
}

// Draws a page with its top right corner cut by 4 units and ruled lines across it.
void sheet(QPainter &p, const QRectF &r, const QColor &fill = white)
{
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - 4, r.top());
    page.lineTo(r.right(), r.top() + 4);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    fill_outlined(p, page, fill, 1.2);
    p.setPen(QPen(steel_light, 1.2));
    // The number of lines follows the height. A sheet from y = 2 to 20 gets lines at 8, 11.5 and
    // 15; the next, at 18.5, would come too close to the bottom edge.
    for (qreal y = r.top() + 6; y < r.bottom() - 2; y += 3.5)
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5, y));
}

// The disc reaches 5.5 units from c, so on the 24-unit square c must stay below 18.5 on both axes
// to leave it whole.
void plus_badge(QPainter &p, QPointF c, const QColor &color)
{
    QPainterPath disc;
    disc.addEllipse(c, 5.5, 5.5);
    fill_outlined(p, disc, color, 1.0);
    p.setPen(QPen(white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
    p.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
}

void folder(QPainter &p, const QRectF &r)
{
    QPainterPath tab;
    // The tab is left open at the bottom; the folder's body starts at the same height, top + 3,
    // and is painted over that edge.
    tab.moveTo(r.left(), r.top() + 3);
    tab.lineTo(r.left(), r.top());
    tab.lineTo(r.left() + r.width() * 0.4, r.top());
    tab.lineTo(r.left() + r.width() * 0.5, r.top() + 3);
    fill_outlined(p, tab, amber.darker(110), 1.2);
    fill_outlined(p, rounded(QRectF(r.left(), r.top() + 3, r.width(), r.height() - 3), 1.5), amber, 1.2);
}

// The rectangle includes the terminal: the top 2 units hold it and the case fills the rest.
void battery(QPainter &p, const QRectF &r, const QColor &fill)
{
    fill_outlined(p, rounded(QRectF(r.center().x() - 2, r.top(), 4, 2), 0.8), steel_dark, 1.0);
    fill_outlined(p, rounded(QRectF(r.left(), r.top() + 2, r.width(), r.height() - 2), 1.5), fill, 1.2);
}

void database(QPainter &p, const QRectF &r)
{
    QPainterPath body;
    body.addRoundedRect(r, 4, 3);
    fill_outlined(p, body, steel, 1.2);
    p.setPen(QPen(white, 1.2));
    // Starting at 180 degrees and sweeping 180 more gives the lower half of the ellipse, the
    // visible front rim of a disk.
    p.drawArc(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, 5), 180 * 16, 180 * 16);
    p.drawArc(QRectF(r.left() + 1, r.center().y() - 2, r.width() - 2, 5), 180 * 16, 180 * 16);
}
} // namespace

void draw_plus(QPainter &p)
{
    fill_outlined(p, rounded(QRectF(9.5, 3, 5, 18), 1.2), green, 1.2);
    fill_outlined(p, rounded(QRectF(3, 9.5, 18, 5), 1.2), green, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawRect(QRectF(10.1, 10.1, 3.8, 3.8));
}

void draw_minus(QPainter &p)
{
    // The same bar as the horizontal one in draw_plus, so the two icons line up side by side.
    fill_outlined(p, rounded(QRectF(3, 9.5, 18, 5), 1.2), red, 1.2);
}

void draw_arrow_vertical(QPainter &p, bool down)
{
    if (down)
        arrow(p, QPointF(12, 3), QPointF(12, 21), 90, steel);
    else
        arrow(p, QPointF(12, 21), QPointF(12, 3), -90, steel);
}

void draw_left(QPainter &p)
{
    arrow(p, QPointF(21, 12), QPointF(3, 12), 180, green);
}

void draw_impulse(QPainter &p)
{
    QPainterPath wave;
    // With y growing downwards, 5 is the high level and 19 the low one.
    wave.moveTo(2, 16);
    wave.lineTo(6, 16);
    wave.lineTo(6, 5);
    wave.lineTo(11, 5);
    wave.lineTo(11, 19);
    wave.lineTo(16, 19);
    wave.lineTo(16, 5);
    wave.lineTo(21, 5);
    wave.lineTo(21, 12);
    stroke_outlined(p, wave, sky, 2.2, 1.0);
}

void draw_apply(QPainter &p)
{
    QPainterPath tick;
    tick.moveTo(3.5, 12.5);
    tick.lineTo(9.5, 18.5);
    tick.lineTo(20.5, 5.5);
    stroke_outlined(p, tick, green, 3.4, 1.2);
}

void draw_undo(QPainter &p)
{
    QPainterPath hook;
    // The hook starts at x = 7, while the head, 7 long from its tip at x = 2, reaches back to x =
    // 9 and hides the start.
    hook.moveTo(7, 9);
    hook.lineTo(15, 9);
    hook.cubicTo(23, 9, 23, 20, 15, 20);
    hook.lineTo(9, 20);
    stroke_outlined(p, hook, amber, 3, 1.0);
    fill_outlined(p, head_at(QPointF(2, 9), 180, 7), amber, 1.0);
}

void draw_delete(QPainter &p)
{
    QPainterPath cross;
    cross.moveTo(5, 5);
    cross.lineTo(19, 19);
    // A second moveTo starts a separate stroke, so no line joins the two diagonals.
    cross.moveTo(19, 5);
    cross.lineTo(5, 19);
    stroke_outlined(p, cross, red, 3.4, 1.2);
}

void draw_link(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    // The two rings share the strip from x = 10.5 to 13.5, which makes them look like joined chain
    // links; the right one is painted on top.
    for (const QRectF &r : { QRectF(2.5, 8, 11, 8), QRectF(10.5, 8, 11, 8) }) {
        QPainterPath ring;
        ring.addRoundedRect(r, 4, 4);
        stroke_outlined(p, ring, steel, 2.2, 1.0);
    }
}

void draw_new_group(QPainter &p)
{
    folder(p, QRectF(2, 4, 16, 14));
    plus_badge(p, QPointF(17.5, 17.5), green);
}

void draw_new(QPainter &p)
{
    sheet(p, QRectF(3, 2, 14, 18));
    plus_badge(p, QPointF(17.5, 17.5), green);
}

void draw_edit(QPainter &p)
{
    sheet(p, QRectF(3, 2, 14, 18));
    QPainterPath pencil;
    pencil.moveTo(9, 20);
    pencil.lineTo(10, 16);
    pencil.lineTo(20, 6);
    pencil.lineTo(23, 9);
    pencil.lineTo(13, 19);
    pencil.closeSubpath();
    fill_outlined(p, pencil, amber, 1.0);
}

void draw_all_methods(QPainter &p)
{
    for (int i = 0; i < 3; ++i) {
        // Rows start at 4, 10.5 and 17. The bar is 3 high against the square's 4, so the half-unit
        // offset below centres it.
        const qreal y = 4 + i * 6.5;
        fill_outlined(p, rounded(QRectF(3, y, 4, 4), 1), steel, 1.0);
        fill_outlined(p, rounded(QRectF(9, y + 0.5, 12, 3), 1), steel_light, 1.0);
    }
}

void draw_new_akb(QPainter &p)
{
    // Painted from back to front: the second battery covers part of the first, and the badge
    // covers the corner of both.
    battery(p, QRectF(3, 3, 10, 17), steel_light);
    battery(p, QRectF(8, 5, 10, 17), steel);
    plus_badge(p, QPointF(18, 18), green);
}

void draw_copy_method(QPainter &p)
{
    sheet(p, QRectF(2, 2, 12, 16), steel_light);
    sheet(p, QRectF(8, 6, 13, 16));
}

void draw_library_file(QPainter &p, bool out)
{
    // The arrow's left end at x = 12 lies just inside the database's right edge at 13, so it must
    // be painted afterwards. Going out it starts there; coming in its tip lands there.
    database(p, QRectF(2, 6, 11, 16));
    if (out)
        arrow(p, QPointF(12, 8), QPointF(22, 8), 0, green);
    else
        arrow(p, QPointF(22, 8), QPointF(12, 8), 180, amber);
}

} // namespace art
