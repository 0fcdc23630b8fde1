#pragma once
// Colours and pen helpers shared by every drawing: steel blue, white, black outlines.
#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace art {

const QColor steel(70, 130, 180);
const QColor steel_dark(36, 74, 108);
const QColor steel_light(176, 196, 222);
const QColor sky(135, 206, 235);
const QColor ink(16, 20, 26);
const QColor white(255, 255, 255);
const QColor green(46, 204, 113);
const QColor amber(255, 179, 30);
const QColor red(232, 65, 72);

// Fills a path with a black outline of the given width.
inline void fill_outlined(QPainter &p, const QPainterPath &path, const QBrush &brush, qreal outline = 2.0)
{
    p.setPen(QPen(ink, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(brush);
    p.drawPath(path);
}

// Strokes a path in a colour over a slightly wider black stroke, so thin glyphs keep an outline.
inline void stroke_outlined(
    QPainter &p, const QPainterPath &path, const QColor &color, qreal width, qreal outline = 2.0)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, width + 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

inline QPainterPath rounded(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace art
