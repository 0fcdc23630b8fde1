// Status icons of the channel tiles, the packet monitor's buttons and the compact tiles' backgrounds.
#include "drawings.h"
#include "palette.h"

#include <QFont>
#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace art {

namespace {

// Stands for whatever is idle here: the arrow without traffic, the open relay's wires, the
// inactive tile's battery.
const QColor dim(120, 134, 150);
const QColor lcd(14, 28, 44);
const QColor cyan(0, 216, 230);

// A dark rounded badge the status glyphs sit on, so they read on any tile colour.
void badge(QPainter &p, const QRectF &r = QRectF(1.5, 1.5, 21, 21))
{
    // The gradient's ends come from r itself, so the shade spans the whole height of any badge,
    // the wide relay one included.
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, QColor(44, 62, 84));
    shade.setColorAt(1, QColor(20, 30, 44));
    fill_outlined(p, rounded(r, 4), shade, 1.2);
}

// Builds an open path, a shaft and a two-stroke head, meant to be stroked and not filled. The two
// points must differ, since their distance is a divisor.
QPainterPath arrow(QPointF from, QPointF to, qreal head)
{
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    // d is the unit vector along the shaft and n is d turned a quarter. From (8,18) to (8,5) with
    // head 3.2, d is (0,-1) and n is (1,0), so the barbs start at (10.56,8.2) and (5.44,8.2) and
    // meet at the tip.
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    path.moveTo(to - d * head + n * head * 0.8);
    path.lineTo(to);
    path.lineTo(to - d * head - n * head * 0.8);
    return path;
}

// The text becomes a path so that it can carry the same outline as the other shapes. It is laid
// out at the origin and then moved by the centre of its own bounds, which centres the drawn glyph
// in r whatever the font's ascent or side bearings.
void letter(QPainter &p, const QRectF &r, const QString &text, const QColor &color, qreal size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(int(size));
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(r.center() - box.center());
    fill_outlined(p, path, color, 0.6);
}

} // namespace

void draw_monitor_pause(QPainter &p)
{
    fill_outlined(p, rounded(QRectF(6, 4, 4.5, 16), 1), white, 1.2);
    fill_outlined(p, rounded(QRectF(13.5, 4, 4.5, 16), 1), white, 1.2);
}

void draw_monitor_clear(QPainter &p)
{
    // A waste bin: lid, handle and ribbed body.
    fill_outlined(p, rounded(QRectF(4, 5.5, 16, 3), 1), white, 1.2);
    // Drawn after the lid and reaching half a unit into it (6 against 5.5), so that no gap shows
    // between the two.
    fill_outlined(p, rounded(QRectF(9, 3, 6, 3), 1), white, 1.0);
    QPainterPath body;
    body.moveTo(5.5, 9);
    body.lineTo(18.5, 9);
    body.lineTo(17, 21);
    body.lineTo(7, 21);
    body.closeSubpath();
    fill_outlined(p, body, white, 1.2);
    // fill_outlined leaves its own ink pen on the painter, so the ribs need theirs set after the
    // body is filled.
    p.setPen(QPen(steel_dark, 1.2, Qt::SolidLine, Qt::RoundCap));
    for (const qreal x : { 9.5, 12.0, 14.5 })
        p.drawLine(QPointF(x, 11.5), QPointF(x, 18.5));
}

void draw_network(QPainter &p, network_icon kind)
{
    badge(p);
    // The offline case draws everything it needs and returns. The cross comes last so that it lies
    // over both arrows.
    if (kind == network_icon::offline) {
        stroke_outlined(p, arrow(QPointF(8, 18), QPointF(8, 6), 3), dim, 1.8, 0.8);
        stroke_outlined(p, arrow(QPointF(16, 6), QPointF(16, 18), 3), dim, 1.8, 0.8);
        QPainterPath cross;
        cross.moveTo(5, 5);
        cross.lineTo(19, 19);
        cross.moveTo(19, 5);
        cross.lineTo(5, 19);
        stroke_outlined(p, cross, red, 2.4, 0.8);
        return;
    }
    // At most one arrow is lit: the one pointing up for transmit, the one pointing down for
    // receive. Any other kind leaves both dim.
    const QColor up = kind == network_icon::transmit ? amber : dim;
    const QColor down = kind == network_icon::receive ? green : dim;
    stroke_outlined(p, arrow(QPointF(8, 18), QPointF(8, 5), 3.2), up, 2.0, 0.8);
    stroke_outlined(p, arrow(QPointF(16, 5), QPointF(16, 18), 3.2), down, 2.0, 0.8);
}

void draw_led_red(QPainter &p)
{
    // The halo fades to zero alpha at radius 11, just inside the ellipse of 11.5, and has no pen,
    // so no hard rim shows around it.
    QRadialGradient glow(QPointF(12, 12), 11);
    glow.setColorAt(0, QColor(255, 70, 70, 200));
    glow.setColorAt(1, QColor(255, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(12, 12), 11.5, 11.5);
    // The gradient's centre lies up and left of the lamp's, which gives an off-centre highlight.
    // Parts of the body farther than 8 from it keep the last, darkest colour.
    QRadialGradient lamp(QPointF(10, 9), 8);
    lamp.setColorAt(0, QColor(255, 190, 190));
    lamp.setColorAt(0.45, QColor(255, 40, 40));
    lamp.setColorAt(1, QColor(150, 0, 0));
    QPainterPath body;
    body.addEllipse(QPointF(12, 12), 7.5, 7.5);
    fill_outlined(p, body, lamp, 1.2);
}

void draw_mode(QPainter &p, char mode, bool stabilised)
{
    badge(p);
    // Only 'I' and 'P' have colours of their own; any other character is drawn in sky.
    const QColor color = mode == 'I' ? amber : mode == 'P' ? QColor(190, 140, 255) : sky;
    // With the bar below, the letter's box ends at 17 and its centre rises from 12 to 9.5.
    // Together with the smaller size this leaves room for the bar, which starts at 17.5.
    const QRectF glyph = stabilised ? QRectF(3, 2, 18, 15) : QRectF(3, 3, 18, 18);
    letter(p, glyph, QString(QChar(mode)), color, stabilised ? 13 : 15);
    if (stabilised) {
        // A steady line under the letter: the value is held.
        fill_outlined(p, rounded(QRectF(6, 17.5, 12, 2.4), 1), color, 0.6);
    }
}

void draw_current_direction(QPainter &p, bool out)
{
    badge(p);
    // A battery on the left, the arrow leaving it or entering it.
    fill_outlined(p, rounded(QRectF(4, 7, 7, 10), 1.2), steel_light, 1.0);
    // Drops the ink pen left by the body, so the terminal is a plain block standing on the body's
    // top edge at 7.
    p.setPen(Qt::NoPen);
    p.setBrush(steel_light);
    p.drawRect(QRectF(6, 5.5, 3, 1.5));
    const QColor color = out ? amber : green;
    // Both directions use the same span with the ends swapped, so only the head changes sides.
    const QPainterPath path
        = out ? arrow(QPointF(12.5, 12), QPointF(20, 12), 3.2) : arrow(QPointF(20, 12), QPointF(12.5, 12), 3.2);
    stroke_outlined(p, path, color, 2.2, 0.8);
}

void draw_relay(QPainter &p, bool on)
{
    // Designed on 100 by 24: a contact, open or closed, and a lamp.
    badge(p, QRectF(1.5, 1.5, 97, 21));
    const QColor wire = on ? green : dim;
    // This pen also outlines the two contact dots, so they must be drawn before stroke_outlined
    // replaces it.
    p.setPen(QPen(wire, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 14), QPointF(26, 14));
    p.drawLine(QPointF(48, 14), QPointF(66, 14));
    p.setBrush(wire);
    p.drawEllipse(QPointF(27, 14), 2, 2);
    p.drawEllipse(QPointF(47, 14), 2, 2);
    QPainterPath lever;
    lever.moveTo(28, 14);
    // The lever turns on the left contact. Closed, it ends at (46,13), touching the right contact;
    // open, its end is lifted to (44,5).
    lever.lineTo(on ? QPointF(46, 13) : QPointF(44, 5));
    stroke_outlined(p, lever, on ? green : white, 2.2, 0.8);
    QRadialGradient lamp(QPointF(84, 10), 8);
    lamp.setColorAt(0, on ? QColor(200, 255, 210) : QColor(110, 120, 130));
    lamp.setColorAt(0.5, on ? green : QColor(60, 70, 80));
    lamp.setColorAt(1, on ? QColor(20, 120, 60) : QColor(30, 36, 44));
    QPainterPath body;
    body.addEllipse(QPointF(84, 12), 6.5, 6.5);
    fill_outlined(p, body, lamp, 1.0);
}

void draw_pause_sign(QPainter &p)
{
    badge(p);
    fill_outlined(p, rounded(QRectF(7, 6, 3.6, 12), 1), amber, 0.8);
    fill_outlined(p, rounded(QRectF(13.4, 6, 3.6, 12), 1), amber, 0.8);
}

void draw_channel_tile(QPainter &p, bool active)
{
    // Designed on 184 by 82; the tile's text is painted over the windows at run time.
    const QRectF body(1.5, 1.5, 181, 79);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0, active ? QColor(96, 164, 214) : steel.lighter(108));
    shade.setColorAt(1, active ? QColor(40, 96, 150) : steel_dark);
    fill_outlined(p, rounded(body, 9), shade, 2);
    if (active) {
        // Clears the shade brush left by fill_outlined, so that only the ring is painted.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(cyan, 3));
        // The inset puts the ring right against the outline: the outline, 2 wide around 1.5, ends
        // at 2.5, and the ring, 3 wide around 4, begins there.
        p.drawRoundedRect(body.adjusted(2.5, 2.5, -2.5, -2.5), 7, 7);
    }
    const auto window = [&](const QRectF &r) {
        QLinearGradient glass(r.topLeft(), r.bottomLeft());
        glass.setColorAt(0, lcd.lighter(140));
        glass.setColorAt(1, lcd);
        fill_outlined(p, rounded(r, 4), glass, 1.2);
    };
    // The outer windows share their left edge and width with the captions drawn at 50 below, which
    // keeps each caption centred under its window. Move them together.
    window(QRectF(5, 22, 52, 26));
    window(QRectF(116, 22, 52, 26));
    window(QRectF(63, 22, 48, 22));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    // The windows left the ink pen set, and drawText takes its colour from the pen.
    p.setPen(active ? white : steel_light);
    p.drawText(QRectF(5, 50, 52, 16), Qt::AlignCenter, QStringLiteral("U, В"));
    p.drawText(QRectF(116, 50, 52, 16), Qt::AlignCenter, QStringLiteral("I, А"));

    // A lamp on the right edge: lit on the active tile.
    QRadialGradient lamp(QPointF(176, 38), 6);
    lamp.setColorAt(0, active ? QColor(210, 255, 255) : QColor(120, 134, 150));
    lamp.setColorAt(1, active ? cyan.darker(130) : QColor(40, 50, 62));
    QPainterPath dot;
    dot.addEllipse(QPointF(176, 38), 4.5, 4.5);
    fill_outlined(p, dot, lamp, 1.0);
    // A battery between the captions.
    fill_outlined(p, rounded(QRectF(76, 52, 22, 12), 2), active ? green : dim, 1.0);
    // The terminal starts at 98, where the battery's body (76 plus 22) ends.
    fill_outlined(p, rounded(QRectF(98, 55, 3, 6), 1), active ? green : dim, 0.8);
}

} // namespace art
