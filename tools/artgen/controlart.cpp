// Pictures of the channel control panel: value badges, direction buttons and limit steps.
#include "drawings.h"
#include "palette.h"

#include <QtMath>

namespace art {

namespace {
// Every value badge is a white disc with a black rim, so the glyphs read on any panel colour.
void badge(QPainter &p)
{
    // The centre (20, 20) is also the reference point for the round glyphs drawn on the badge.
    QPainterPath disc;
    disc.addEllipse(QPointF(20, 20), 18, 18);
    fill_outlined(p, disc, white, 2.0);
}

// An upright battery: body, terminal and a level bar in colour.
void upright_battery(QPainter &p, const QRectF &body, qreal level, const QColor &color, qreal outline)
{
    // The terminal sticks out above the given rectangle by 12% of its height, so callers leave
    // room there. Its own height of 14% lets the last 2% vanish under the body.
    const QRectF cap(body.center().x() - body.width() * 0.22, body.top() - body.height() * 0.12, body.width() * 0.44,
        body.height() * 0.14);
    fill_outlined(p, rounded(cap, 1), ink, outline * 0.7);
    fill_outlined(p, rounded(body, 2), white, outline);
    const QRectF inner = body.adjusted(outline + 0.8, outline + 0.8, -outline - 0.8, -outline - 0.8);
    // The level bar grows from the bottom. At 0.7 in a body of 24 with outline 1.6, the inner
    // height is 19.2 and the bar about 13.4.
    const qreal h = inner.height() * level;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(inner.left(), inner.bottom() - h, inner.width(), h), 1, 1);
}

// The tip is the exact end point, and the base lies size units behind it. Angles follow the
// screen, where y grows downwards: 0 points right, 90 down and -90 up.
QPainterPath arrow_head(QPointF tip, qreal angle_deg, qreal size)
{
    const qreal a = qDegreesToRadians(angle_deg);
    const QPointF dir(qCos(a), qSin(a));
    // The direction turned by a right angle; 0.6 of the size to either side makes the base 1.2
    // times as wide as the head is long.
    const QPointF side(-dir.y(), dir.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - dir * size + side * size * 0.6);
    head.lineTo(tip - dir * size - side * size * 0.6);
    head.closeSubpath();
    return head;
}
} // namespace

void draw_voltage(QPainter &p)
{
    badge(p);
    QPainterPath bolt;
    bolt.moveTo(23, 6);
    bolt.lineTo(11, 22);
    bolt.lineTo(19, 22);
    bolt.lineTo(16, 34);
    bolt.lineTo(29, 17);
    bolt.lineTo(21, 17);
    bolt.closeSubpath();
    fill_outlined(p, bolt, amber, 1.6);
}

void draw_current(QPainter &p)
{
    badge(p);
    // A wire with the flow's arrow and a dial in its path.
    QPainterPath wire;
    wire.moveTo(6, 27);
    // The wire runs 2 units past the base of the arrow head at x = 28, so the head covers its end.
    wire.lineTo(30, 27);
    stroke_outlined(p, wire, steel, 3, 1.0);
    fill_outlined(p, arrow_head(QPointF(35, 27), 0, 7), steel, 1.2);
    QPainterPath dial;
    dial.addEllipse(QPointF(20, 15), 7.5, 7.5);
    fill_outlined(p, dial, white, 1.6);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 15), QPointF(24.5, 10.5));
}

void draw_capacity(QPainter &p)
{
    badge(p);
    upright_battery(p, QRectF(13, 10, 14, 24), 0.7, green, 1.6);
}

void draw_temperature(QPainter &p)
{
    badge(p);
    QPainterPath tube;
    tube.addRoundedRect(QRectF(16.5, 6, 7, 22), 3.5, 3.5);
    tube.addEllipse(QPointF(20, 29), 6, 6);
    // Merges tube and bulb into one outline. Otherwise their inner edges would be stroked too, and
    // the default odd-even rule would leave the overlap unfilled.
    tube = tube.simplified();
    fill_outlined(p, tube, white, 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QPointF(20, 29), 4, 4);
    // The column runs down into the red bulb, so the two read as one body of liquid.
    p.drawRoundedRect(QRectF(18.6, 14, 2.8, 14), 1.2, 1.2);
    p.setPen(QPen(ink, 1.2));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(24.5, 10 + i * 5), QPointF(27, 10 + i * 5));
}

void draw_work_time(QPainter &p)
{
    badge(p);
    p.setPen(QPen(steel_dark, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        const qreal a = i * M_PI / 6;
        // Every third mark starts further in and is 3 units long instead of 1.5, which picks out
        // the quarter hours.
        const qreal r0 = i % 3 == 0 ? 11.5 : 13;
        p.drawLine(QPointF(20 + qCos(a) * r0, 20 + qSin(a) * r0), QPointF(20 + qCos(a) * 14.5, 20 + qSin(a) * 14.5));
    }
    p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(20, 10));
    p.setPen(QPen(steel, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(27, 24));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    // Drawn last to cover the point where the hands meet.
    p.drawEllipse(QPointF(20, 20), 2.2, 2.2);
}

void draw_stage_num(QPainter &p)
{
    badge(p);
    // Three steps climbing to the right, the top one lit.
    const QColor steps[] = { steel_light, steel, green };
    for (int i = 0; i < 3; ++i) {
        // Heights 7, 14 and 21 are subtracted from a common base at y = 31, and the width equals
        // the pitch of 8, so the steps touch.
        const qreal h = 7 + i * 7;
        fill_outlined(p, rounded(QRectF(8.5 + i * 8, 31 - h, 8, h), 1), steps[i], 1.3);
    }
}

void draw_cycle_num(QPainter &p)
{
    badge(p);
    const QRectF ring(9, 9, 22, 22);
    for (int half = 0; half < 2; ++half) {
        QPainterPath arc;
        // The arcs start at 20 and 200 degrees and sweep 140, which leaves two gaps of 40 degrees
        // for the arrow heads.
        const qreal start = half * 180 + 20;
        arc.arcMoveTo(ring, start);
        arc.arcTo(ring, start, 140);
        stroke_outlined(p, arc, steel, 3, 1.0);
        const qreal end = qDegreesToRadians(start + 140);
        // The sine is subtracted because arc angles count upwards while screen y grows downwards.
        // The first arc ends at 160 degrees, near (9.7, 16.2). The head is then pushed 3 units
        // along the tangent, beyond the end of the stroke.
        const QPointF tip(20 + 11 * qCos(end), 20 - 11 * qSin(end));
        // Tangent of a counter-clockwise arc, in screen angles.
        fill_outlined(p, arrow_head(tip + QPointF(-qSin(end), -qCos(end)) * 3, -(start + 140) - 90, 6), steel, 1.0);
    }
}

void draw_charge(QPainter &p)
{
    upright_battery(p, QRectF(3, 5, 10, 17), 0.45, green, 1.3);
    QPainterPath shaft;
    shaft.moveTo(18.5, 21);
    // The shaft stops at y = 9, exactly the base of a head 6.5 long with its tip at 2.5.
    shaft.lineTo(18.5, 9);
    stroke_outlined(p, shaft, green, 2.4, 1.0);
    fill_outlined(p, arrow_head(QPointF(18.5, 2.5), -90, 6.5), green, 1.0);
}

void draw_discharge(QPainter &p)
{
    upright_battery(p, QRectF(3, 5, 10, 17), 0.45, amber, 1.3);
    QPainterPath shaft;
    // Arrow coordinates are those of draw_charge() mirrored about y = 12. The battery level is the
    // same, so arrow direction and colour tell the two pictures apart.
    shaft.moveTo(18.5, 3);
    shaft.lineTo(18.5, 15);
    stroke_outlined(p, shaft, amber, 2.4, 1.0);
    fill_outlined(p, arrow_head(QPointF(18.5, 21.5), 90, 6.5), amber, 1.0);
}

void draw_navigate(QPainter &p, bool up)
{
    QPainterPath chevron;
    if (up) {
        chevron.moveTo(12, 5);
        chevron.lineTo(21, 17);
        chevron.lineTo(3, 17);
    } else {
        // Mirrors the upward shape about y = 12: the apex moves from 5 to 19 and the base from 17
        // to 7, so both buttons keep the same size.
        chevron.moveTo(12, 19);
        chevron.lineTo(21, 7);
        chevron.lineTo(3, 7);
    }
    chevron.closeSubpath();
    fill_outlined(p, chevron, white, 1.8);
}

} // namespace art
