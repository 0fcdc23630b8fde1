// The nine page icons of the main window's menu.
#include "drawings.h"
#include "palette.h"

#include <QtMath>

namespace art {

namespace {
// A small battery lying flat, its charge level in colour.
void mini_battery(QPainter &p, const QRectF &r, qreal level, const QColor &color)
{
    // The terminal takes 18% of the height out of the width, so the whole battery stays inside r.
    // A box of 17 by 9 leaves a body about 15.4 wide.
    const qreal tip = r.height() * 0.18;
    QRectF body(r.left(), r.top(), r.width() - tip, r.height());
    // Drawn before the body and 0.5 into it, so the body's outline covers the joint.
    fill_outlined(p,
        rounded(QRectF(body.right() - 0.5, r.center().y() - r.height() * 0.22, tip + 0.5, r.height() * 0.44), 1), ink,
        1.2);
    fill_outlined(p, rounded(body, 2), white, 1.6);
    // The inset is larger than the 1.6 outline, which leaves a white margin around the charge.
    const QRectF inner = body.adjusted(2.2, 2.2, -2.2, -2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The level is a fraction from 0 to 1 that scales the width from the left; a larger value
    // would run out of the body.
    p.drawRoundedRect(QRectF(inner.left(), inner.top(), inner.width() * level, inner.height()), 1, 1);
}

// Builds one closed outline from four points per tooth: root, tip, tip, root. With 9 teeth a step
// is 40 degrees, so a tooth is 25.6 degrees wide at its root and 14.4 at its tip. The tooth count
// must be positive.
QPainterPath gear(QPointF c, qreal outer, qreal inner, int teeth)
{
    QPainterPath path;
    const qreal step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        const QPointF pts[] = {
            c + QPointF(qCos(a - step * 0.32), qSin(a - step * 0.32)) * inner,
            c + QPointF(qCos(a - step * 0.18), qSin(a - step * 0.18)) * outer,
            c + QPointF(qCos(a + step * 0.18), qSin(a + step * 0.18)) * outer,
            c + QPointF(qCos(a + step * 0.32), qSin(a + step * 0.32)) * inner,
        };
        // Only the first tooth opens the path. A moveTo for the later ones would break the outline
        // into separate pieces, whereas lineTo draws the root between neighbouring teeth.
        if (i == 0)
            path.moveTo(pts[0]);
        else
            path.lineTo(pts[0]);
        path.lineTo(pts[1]);
        path.lineTo(pts[2]);
        path.lineTo(pts[3]);
    }
    // Adds the root between the last tooth and the first.
    path.closeSubpath();
    return path;
}
} // namespace

void draw_ready_overview(QPainter &p)
{
    // The two arrays are read with the same index, so a level and its colour must stay at the same
    // position.
    const QColor levels[] = { green, green, amber, red };
    const qreal fill[] = { 0.9, 0.65, 0.4, 0.15 };
    for (int i = 0; i < 4; ++i) {
        // The remainder gives the column and the integer quotient the row. Index 3 lands at (31,
        // 31), and a pitch of 26 leaves 2 units between tiles of 24.
        const QRectF tile(5 + (i % 2) * 26, 5 + (i / 2) * 26, 24, 24);
        fill_outlined(p, rounded(tile, 5), white);
        p.setPen(Qt::NoPen);
        p.setBrush(steel_dark);
        p.drawRoundedRect(QRectF(tile.left() + 4, tile.top() + 4, tile.width() - 8, 4), 1.5, 1.5);
        mini_battery(p, QRectF(tile.left() + 4, tile.top() + 11, tile.width() - 7, 9), fill[i], levels[i]);
    }
}

void draw_device_control(QPainter &p)
{
    fill_outlined(p, rounded(QRectF(6, 8, 48, 44), 7), white);
    // Display with a charge curve.
    const QRectF screen(11, 13, 38, 18);
    fill_outlined(p, rounded(screen, 3), steel_dark, 1.6);
    QPainterPath curve;
    curve.moveTo(14, 28);
    curve.cubicTo(22, 27, 24, 17, 32, 17);
    curve.lineTo(46, 17);
    // Qt fills an open path as if it were closed, so a brush left over from earlier drawing would
    // colour the area under the curve.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(green, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);
    // Start and stop keys.
    QPainterPath key;
    key.addEllipse(QPointF(20, 42), 6.5, 6.5);
    fill_outlined(p, key, green, 1.6);
    QPainterPath triangle;
    // The corners average to (20, 42), the centre of the key, so the triangle looks centred
    // although its box is not.
    triangle.moveTo(18, 38.5);
    triangle.lineTo(24, 42);
    triangle.lineTo(18, 45.5);
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawPath(triangle);
    QPainterPath stop;
    stop.addEllipse(QPointF(36, 42), 6.5, 6.5);
    fill_outlined(p, stop, steel, 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    // A square of side 5 around (36, 42), the centre of the stop key.
    p.drawRect(QRectF(33.5, 39.5, 5, 5));
    p.setBrush(ink);
    p.drawEllipse(QPointF(47, 42), 2, 2);
}

void draw_method_editor(QPainter &p)
{
    QPainterPath sheet;
    // The line from (36, 5) to (46, 15) cuts off the corner that the fold then fills.
    sheet.moveTo(9, 5);
    sheet.lineTo(36, 5);
    sheet.lineTo(46, 15);
    sheet.lineTo(46, 55);
    sheet.lineTo(9, 55);
    sheet.closeSubpath();
    fill_outlined(p, sheet, white);
    QPainterPath fold;
    // Left open, because its third side is the cut edge already drawn with the sheet.
    fold.moveTo(36, 5);
    fold.lineTo(36, 15);
    fold.lineTo(46, 15);
    fill_outlined(p, fold, steel_light, 1.6);
    // A staged profile: charge steps, then a discharge.
    QPainterPath profile;
    // Since y grows downwards, 34 and then 24 are rising steps, and 40 is a drop.
    profile.moveTo(13, 46);
    profile.lineTo(13, 34);
    profile.lineTo(20, 34);
    profile.lineTo(20, 24);
    profile.lineTo(29, 24);
    profile.lineTo(29, 40);
    profile.lineTo(38, 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(steel, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(profile);
    p.setPen(QPen(ink, 1.2));
    p.drawLine(QPointF(13, 49), QPointF(40, 49));

    // Pencil across the corner.
    p.save();
    // The pencil is drawn along its own x axis, with the origin near the start of the shaft. The
    // negative rotation lifts the far end to the right. The point at (-11, 0) lands near (37.7,
    // 49), on the line drawn under the profile.
    p.translate(44, 40);
    p.rotate(-55);
    fill_outlined(p, rounded(QRectF(-2, -4.5, 24, 9), 1.5), sky, 1.8);
    // Overlaps the last 4 units of the shaft and so hides its rounded end.
    fill_outlined(p, rounded(QRectF(18, -4.5, 6, 9), 1.5), steel_light, 1.8);
    QPainterPath tip;
    tip.moveTo(-2, -4.5);
    tip.lineTo(-11, 0);
    tip.lineTo(-2, 4.5);
    tip.closeSubpath();
    fill_outlined(p, tip, QColor(245, 222, 179), 1.8);
    QPainterPath lead;
    // At x = -8 the cone is 1.5 units to either side of the axis, so the lead's corners lie
    // exactly on its edges.
    lead.moveTo(-8, -1.5);
    lead.lineTo(-11, 0);
    lead.lineTo(-8, 1.5);
    lead.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(lead);
    // Gives the caller back the unrotated coordinates.
    p.restore();
}

void draw_connection_settings(QPainter &p)
{
    // Cables.
    QPainterPath left;
    // The cables come first because their inner ends at x = 16 and x = 44 are to disappear under
    // the plug and the socket.
    left.moveTo(4, 48);
    left.cubicTo(10, 48, 10, 30, 16, 30);
    stroke_outlined(p, left, white, 4);
    QPainterPath right;
    right.moveTo(44, 30);
    right.cubicTo(50, 30, 50, 12, 56, 12);
    stroke_outlined(p, right, white, 4);
    // Plug with its two prongs.
    fill_outlined(p, rounded(QRectF(25, 23, 8, 3.5), 1), steel_light, 1.4);
    // The prongs reach 1 unit into the plug, which is drawn over them afterwards. They stop at x =
    // 33, 2 units short of the socket.
    fill_outlined(p, rounded(QRectF(25, 33.5, 8, 3.5), 1), steel_light, 1.4);
    fill_outlined(p, rounded(QRectF(14, 20, 12, 20), 3), white);
    p.setPen(QPen(ink, 1.4));
    p.drawLine(QPointF(18, 24), QPointF(18, 36));
    // Socket.
    fill_outlined(p, rounded(QRectF(35, 19, 11, 22), 3), steel_dark);
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    // The slots share the prongs' centre heights, 24.75 and 35.25, so the two halves visibly fit
    // together.
    p.drawRect(QRectF(35, 23.5, 3, 2.5));
    p.drawRect(QRectF(35, 34, 3, 2.5));
    // Spark in the gap.
    QPainterPath spark;
    spark.moveTo(31, 10);
    spark.lineTo(28, 16);
    spark.lineTo(32, 16);
    spark.lineTo(29, 22);
    stroke_outlined(p, spark, amber, 1.6, 1.0);
}

void draw_style(QPainter &p)
{
    QPainterPath palette;
    palette.addEllipse(QRectF(4, 10, 50, 40));
    QPainterPath hole;
    hole.addEllipse(QPointF(17, 38), 5, 5);
    QPainterPath notch;
    // The circle reaches from x = 0 to 12 while the ellipse starts at 4, so subtracting it leaves
    // a bite open to the outside. The hole lies fully inside. Both are real cut-outs that let the
    // background through.
    notch.addEllipse(QPointF(6, 30), 6, 6);
    fill_outlined(p, palette.subtracted(hole).subtracted(notch), white);
    const struct
    {
        QPointF at;
        QColor color;
    } paints[] = {
        { { 18, 21 }, red },
        { { 29, 17 }, amber },
        { { 40, 20 }, green },
        { { 45, 31 }, steel },
        { { 33, 41 }, ink },
    };
    for (const auto &paint : paints) {
        QPainterPath dot;
        dot.addEllipse(paint.at, 4.5, 4.5);
        fill_outlined(p, dot, paint.color, 1.4);
    }
    // Brush.
    p.save();
    // As with the pencil, the brush lies along a local x axis: handle to the right, bristles to
    // the left. The ferrule overlaps the handle by 1 unit to cover the joint.
    p.translate(40, 46);
    p.rotate(-40);
    fill_outlined(p, rounded(QRectF(0, -2.5, 20, 5), 2), steel_dark, 1.6);
    fill_outlined(p, rounded(QRectF(-6, -3.5, 7, 7), 1), steel_light, 1.6);
    QPainterPath bristles;
    bristles.moveTo(-6, -3.5);
    bristles.cubicTo(-11, -3, -13, 0, -15, 1);
    bristles.cubicTo(-11, 3, -9, 3.5, -6, 3.5);
    bristles.closeSubpath();
    fill_outlined(p, bristles, sky, 1.6);
    p.restore();
}

void draw_device_methods(QPainter &p)
{
    // Chip pins.
    for (int i = 0; i < 4; ++i) {
        // The same four centres, 17, 25, 33 and 41, serve all sides. The pins reach 2 units under
        // the chip body, which must therefore be drawn after them.
        const qreal at = 17 + i * 8;
        fill_outlined(p, rounded(QRectF(at - 2, 5, 4, 8), 1), white, 1.3);
        fill_outlined(p, rounded(QRectF(at - 2, 47, 4, 8), 1), white, 1.3);
        fill_outlined(p, rounded(QRectF(5, at - 2, 8, 4), 1), white, 1.3);
        fill_outlined(p, rounded(QRectF(47, at - 2, 8, 4), 1), white, 1.3);
    }
    fill_outlined(p, rounded(QRectF(11, 11, 38, 38), 5), steel_dark);
    // The method list held in the module.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 20 + i * 10;
        p.setPen(Qt::NoPen);
        // The first entry is picked out in green, and the middle one gets a shorter bar, so the
        // rows read as separate lines of text.
        p.setBrush(i == 0 ? green : sky);
        p.drawEllipse(QPointF(19, y), 2.5, 2.5);
        p.setBrush(white);
        p.drawRoundedRect(QRectF(24, y - 1.75, i == 1 ? 14 : 18, 3.5), 1.5, 1.5);
    }
}

void draw_reports(QPainter &p)
{
    fill_outlined(p, rounded(QRectF(9, 8, 42, 48), 5), steel_light);
    fill_outlined(p, rounded(QRectF(13, 13, 34, 39), 2), white, 1.6);
    fill_outlined(p, rounded(QRectF(21, 4, 18, 9), 3), steel_dark);
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawEllipse(QPointF(30, 8), 1.8, 1.8);
    // Bars and a trend line.
    const qreal heights[] = { 8, 14, 11, 19 };
    for (int i = 0; i < 4; ++i)
        fill_outlined(p, rounded(QRectF(17 + i * 7, 46 - heights[i], 5, heights[i]), 1), steel, 1.2);
    p.setPen(QPen(ink, 1.4));
    // Drawn after the bars, so the axis covers their lower outlines.
    p.drawLine(QPointF(16, 46.5), QPointF(44, 46.5));
    QPainterPath trend;
    trend.moveTo(17, 30);
    trend.lineTo(25, 24);
    trend.lineTo(32, 27);
    trend.lineTo(43, 18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(red, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trend);
}

void draw_device_params(QPainter &p)
{
    const QPointF c(30, 30);
    QPainterPath hub;
    hub.addEllipse(c, 8, 8);
    // The hub is subtracted, not painted over, which leaves a true hole through gear and ring.
    fill_outlined(p, gear(c, 25, 19, 9).subtracted(hub), white);
    QPainterPath ring;
    // The coloured ring runs from radius 8 to 13 and stays inside the root radius of 19, so white
    // remains between it and the teeth.
    ring.addEllipse(c, 13, 13);
    ring = ring.subtracted(hub);
    fill_outlined(p, ring, steel, 1.6);
}

void draw_exit(QPainter &p)
{
    const QRectF circle(11, 13, 38, 38);
    QPainterPath ring;
    // Without this move, arcTo() would first draw a line from the path's origin to the start of
    // the arc.
    ring.arcMoveTo(circle, 58);
    // Qt counts arc angles counter-clockwise from three o'clock, so the negative sweep runs
    // clockwise from 58 to -238, which equals 122 degrees. The remaining gap of 64 degrees is
    // centred on the top, where the bar passes through.
    ring.arcTo(circle, 58, -296);
    stroke_outlined(p, ring, white, 5);
    QPainterPath bar;
    bar.moveTo(30, 6);
    bar.lineTo(30, 30);
    stroke_outlined(p, bar, white, 5);
}

} // namespace art
