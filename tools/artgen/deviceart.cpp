// Icons of the connection editors and the device pages, designed on a 24-unit square.
#include "drawings.h"
#include "palette.h"

#include <QFont>

namespace art {

namespace {

// A rounded badge with a short label, for the link type buttons.
void link_badge(QPainter &p, const QColor &fill, const QString &label)
{
    fill_outlined(p, rounded(QRectF(1.5, 4, 21, 16), 3), fill, 1.4);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Pixel size counts in drawing units here and grows with the painter's scale. The three-letter
    // labels used below get 8; a longer one drops to 6 to fit the 21-unit badge.
    font.setPixelSize(label.size() > 3 ? 6 : 8);
    p.setFont(font);
    p.setPen(white);
    p.drawText(QRectF(1.5, 4, 21, 16), Qt::AlignCenter, label);
}

// A plus sign in a green disc at the lower right corner.
void plus_badge(QPainter &p)
{
    QPainterPath disc;
    // The disc reaches 17.5 + 5.5 = 23, which leaves one unit of the square for its outline.
    disc.addEllipse(QPointF(17.5, 17.5), 5.5, 5.5);
    fill_outlined(p, disc, green, 1.2);
    p.setPen(QPen(white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17.5, 14.5), QPointF(17.5, 20.5));
    p.drawLine(QPointF(14.5, 17.5), QPointF(20.5, 17.5));
}

void plug(QPainter &p)
{
    QPainterPath cable;
    cable.moveTo(2, 20);
    // The cable ends at x = 8, one unit inside the plug's body, so the body painted next covers
    // the joint.
    cable.cubicTo(5, 20, 5, 12, 8, 12);
    stroke_outlined(p, cable, white, 2, 1);
    fill_outlined(p, rounded(QRectF(7, 7, 7, 10), 2), steel_light, 1.2);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 9.5), QPointF(17, 9.5));
    p.drawLine(QPointF(14, 14.5), QPointF(17, 14.5));
}

// An arrow along the given direction, centred in the square.
void arrow(QPainter &p, qreal angle, const QColor &color)
{
    // The move and turn below would otherwise stay on the caller's painter and displace whatever
    // it draws next.
    p.save();
    p.translate(12, 12);
    // The shape points right at angle 0, and positive angles turn it clockwise on screen. At 90
    // its tip (10, 0) goes to (0, 10), which is (12, 22) in the square: an arrow pointing down.
    p.rotate(angle);
    QPainterPath shape;
    shape.moveTo(-9, -3);
    shape.lineTo(1, -3);
    shape.lineTo(1, -8);
    shape.lineTo(10, 0);
    shape.lineTo(1, 8);
    shape.lineTo(1, 3);
    shape.lineTo(-9, 3);
    shape.closeSubpath();
    fill_outlined(p, shape, color, 1.4);
    p.restore();
}

} // namespace

void draw_link_type(QPainter &p, link_icon kind)
{
    // There is no default branch, so a new link_icon value draws nothing until it gets a case
    // here.
    switch (kind) {
    case link_icon::tcp:
        link_badge(p, steel, QStringLiteral("TCP"));
        break;
    case link_icon::udp:
        link_badge(p, steel_dark, QStringLiteral("UDP"));
        break;
    case link_icon::serial:
        link_badge(p, QColor(90, 110, 130), QStringLiteral("COM"));
        break;
    case link_icon::usb:
        link_badge(p, QColor(60, 140, 110), QStringLiteral("USB"));
        break;
    }
}

void draw_refresh(QPainter &p)
{
    QPainterPath ring;
    // The ring runs from 60 counter-clockwise to 340 degrees, leaving an 80-degree gap on the
    // right. The head sits at the start, near (16, 5), and points right, so the arrow reads as
    // clockwise.
    ring.arcMoveTo(QRectF(4, 4, 16, 16), 60);
    ring.arcTo(QRectF(4, 4, 16, 16), 60, 280);
    stroke_outlined(p, ring, steel_light, 2.4, 1.2);
    QPainterPath head;
    head.moveTo(13, 2);
    head.lineTo(19, 5.5);
    head.lineTo(13, 9);
    head.closeSubpath();
    fill_outlined(p, head, steel_light, 1.2);
}

void draw_connection_add(QPainter &p)
{
    // The plug goes first because the badge overlaps it and covers its lower prong.
    plug(p);
    plus_badge(p);
}

void draw_channel_add(QPainter &p)
{
    fill_outlined(p, rounded(QRectF(2, 3, 14, 16), 2), steel, 1.4);
    p.setPen(QPen(white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 8), QPointF(13, 8));
    p.drawLine(QPointF(5, 12), QPointF(11, 12));
    plus_badge(p);
}

void draw_connection_remove(QPainter &p)
{
    plug(p);
    QPainterPath disc;
    // Same place and size as the disc in plus_badge, so the add and remove icons match; only the
    // colour and the missing upright stroke differ.
    disc.addEllipse(QPointF(17.5, 17.5), 5.5, 5.5);
    fill_outlined(p, disc, red, 1.2);
    p.setPen(QPen(white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14.5, 17.5), QPointF(20.5, 17.5));
}

void draw_transfer_arrow(QPainter &p, transfer_arrow kind)
{
    switch (kind) {
    case transfer_arrow::down:
        arrow(p, 90, sky);
        break;
    case transfer_arrow::up:
        arrow(p, -90, amber);
        break;
    case transfer_arrow::right:
        arrow(p, 0, green);
        break;
    case transfer_arrow::left:
        arrow(p, 180, red);
        break;
    }
}

} // namespace art
