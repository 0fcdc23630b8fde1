// The program icon, the logo in the menu row and the window background.
#include "drawings.h"
#include "palette.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>

namespace art {

namespace {
// An upright battery with a lightning bolt, in the given box.
void battery_with_bolt(QPainter &p, const QRectF &box, qreal outline)
{
    // The box includes the cap. For the icon's box of 26 by 46 the cap takes 4.6 and the body the
    // other 41.4.
    const qreal cap_h = box.height() * 0.1;
    // The extra height of one outline tucks the cap under the body, which is drawn next and hides
    // the seam.
    const QRectF cap(box.center().x() - box.width() * 0.2, box.top(), box.width() * 0.4, cap_h + outline);
    fill_outlined(p, rounded(cap, outline), steel_light, outline);
    const QRectF body(box.left(), box.top() + cap_h, box.width(), box.height() - cap_h);
    // The gradient runs across, not down: the bright band near the middle makes the flat shape
    // look round.
    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, steel_light);
    shade.setColorAt(0.45, white);
    shade.setColorAt(1, steel_light);
    fill_outlined(p, rounded(body, box.width() * 0.14), shade, outline);
    // The charge begins 42% down the body. The other three sides keep two outline widths of
    // distance, so the fill does not touch the rim.
    const QRectF level = body.adjusted(outline * 2, body.height() * 0.42, -outline * 2, -outline * 2);
    p.setPen(Qt::NoPen);
    p.setBrush(steel);
    p.drawRoundedRect(level, box.width() * 0.08, box.width() * 0.08);

    const qreal w = body.width(), h = body.height();
    // The bolt's corners are fractions of the body, so it scales with the box. On the icon the top
    // corner is about 15.1 right and 4.1 below the body's corner.
    const QPointF o = body.topLeft();
    QPainterPath bolt;
    bolt.moveTo(o + QPointF(w * 0.58, h * 0.10));
    bolt.lineTo(o + QPointF(w * 0.24, h * 0.56));
    bolt.lineTo(o + QPointF(w * 0.48, h * 0.56));
    bolt.lineTo(o + QPointF(w * 0.40, h * 0.90));
    bolt.lineTo(o + QPointF(w * 0.76, h * 0.42));
    bolt.lineTo(o + QPointF(w * 0.52, h * 0.42));
    bolt.closeSubpath();
    fill_outlined(p, bolt, amber, outline * 0.8);
}
} // namespace

void draw_program_icon(QPainter &p)
{
    QLinearGradient back(0, 0, 0, 60);
    back.setColorAt(0, steel.lighter(115));
    back.setColorAt(1, steel_dark);
    fill_outlined(p, rounded(QRectF(2, 2, 56, 56), 12), back, 2.0);
    battery_with_bolt(p, QRectF(17, 7, 26, 46), 2.0);
}

void draw_logo(QPainter &p)
{
    battery_with_bolt(p, QRectF(10, 14, 34, 62), 2.2);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setBold(true);
    name.setPixelSize(30);
    // A value below 100 draws the letters slightly closer together.
    name.setLetterSpacing(QFont::PercentageSpacing, 96);
    const QString text = QStringLiteral("celvane");
    // The battery ends at x = 44, so the text area starts 8 units to its right.
    const QRectF area(52, 18, 94, 40);
    // Shrink until the name fits beside the battery.
    while (QFontMetricsF(name).horizontalAdvance(text) > area.width() && name.pixelSize() > 10)
        name.setPixelSize(name.pixelSize() - 1);
    // addText() takes the baseline, not the top edge. The glyphs become a path so that rim and
    // filling follow the same shape.
    QPainterPath glyphs;
    glyphs.addText(area.left(), area.bottom() - 6, name, text);
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glyphs);
    // The white filling comes second and covers the inner half of the 2.5 pen, so a rim of 1.25
    // remains and the letters keep their weight.
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawPath(glyphs);

    p.setPen(QPen(sky, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(area.left(), area.bottom() - 2), QPointF(area.right() - 4, area.bottom() - 2));
}

void draw_background(QPainter &p, int width, int height)
{
    QLinearGradient base(0, 0, 0, height);
    base.setColorAt(0, QColor(27, 43, 61));
    base.setColorAt(1, QColor(9, 14, 21));
    p.fillRect(QRectF(0, 0, width, height), base);

    QRadialGradient glow(QPointF(width * 0.3, height * 0.15), width * 0.7);
    // Both stops share one colour and differ in alpha alone, so the glow fades without changing
    // hue. Beyond the radius the transparent end colour continues, which lets the whole area be
    // filled without an edge.
    glow.setColorAt(0, QColor(70, 130, 180, 60));
    glow.setColorAt(1, QColor(70, 130, 180, 0));
    p.fillRect(QRectF(0, 0, width, height), glow);

    // A faint measuring grid.
    p.setPen(QPen(QColor(176, 196, 222, 10), 1));
    for (int x = 0; x < width; x += 48)
        p.drawLine(x, 0, x, height);
    for (int y = 0; y < height; y += 48)
        p.drawLine(0, y, width, y);

    // Charge and discharge curves drifting across the lower half.
    const qreal base_y = height * 0.78;
    for (int k = 0; k < 3; ++k) {
        QPainterPath curve;
        // Each curve starts 26 lower, but its plateau also rises by 20 more, so the plateaus lie
        // just 6 apart while the ends spread out.
        const qreal y0 = base_y + k * 26;
        curve.moveTo(0, y0);
        // Ends exactly where the flat part begins; the second cubic then falls to 20 above the
        // starting height at the right edge.
        curve.cubicTo(width * 0.18, y0 - 10, width * 0.22, y0 - 150 - k * 20, width * 0.42, y0 - 160 - k * 20);
        curve.lineTo(width * 0.62, y0 - 165 - k * 20);
        curve.cubicTo(width * 0.74, y0 - 165 - k * 20, width * 0.8, y0 - 40, width, y0 - 20);
        p.setBrush(Qt::NoBrush);
        // The further curves get fainter and thinner: alpha 22, 16, 10 and width 2.0, 1.6, 1.2.
        // More curves need a new formula, as the alpha would be negative at k = 4.
        p.setPen(QPen(QColor(135, 206, 235, 22 - k * 6), 2.0 - k * 0.4));
        p.drawPath(curve);
    }
}

} // namespace art
