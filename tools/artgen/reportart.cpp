// Report icons: save buttons of the report views and the reports browser's list buttons.
#include "drawings.h"
#include "palette.h"

#include <QFont>

namespace art {

namespace {
// A sheet of paper with a folded corner, filling most of the 24-unit square.
void sheet(QPainter &p)
{
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(15, 2);
    page.lineTo(20, 7);
    page.lineTo(20, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    fill_outlined(p, page, white, 1.2);
    // The path is left open: filling closes it by itself, while the outline skips the diagonal,
    // which the page's cut corner has already drawn.
    QPainterPath fold;
    fold.moveTo(15, 2);
    fold.lineTo(15, 7);
    fold.lineTo(20, 7);
    fill_outlined(p, fold, steel_light, 1.0);
}

// The pixel size follows the box height and is cut to a whole number: a height of 7 gives 5.6,
// hence 5. The pen is set after the background, because fill_outlined changes it.
void label(QPainter &p, const QRectF &box, const QString &text, const QColor &back)
{
    fill_outlined(p, rounded(box, 1.2), back, 0.8);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(int(box.height() * 0.8));
    p.setFont(font);
    p.setPen(white);
    p.drawText(box, Qt::AlignCenter, text);
}

// Rows are 3 apart from y = 10, long and short in turn. Two rows end at 13, just above the labels
// that start at 14; four end at 19, still on the page.
void text_lines(QPainter &p, int count)
{
    p.setPen(QPen(steel_dark, 1.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(8, 10 + i * 3), QPointF(i % 2 ? 14 : 17, 10 + i * 3));
}
} // namespace

void draw_report_icon(QPainter &p, report_icon kind)
{
    switch (kind) {
    case report_icon::save_pdf:
        sheet(p);
        text_lines(p, 2);
        label(p, QRectF(2, 14, 17, 7), QStringLiteral("PDF"), red);
        break;
    case report_icon::save_html:
        sheet(p);
        text_lines(p, 2);
        label(p, QRectF(2, 14, 17, 7), QStringLiteral("</>"), steel);
        break;
    case report_icon::save_store: {
        sheet(p);
        text_lines(p, 2);
        // A database drum in front of the page.
        QPainterPath drum;
        drum.addRect(QRectF(11, 14, 11, 7));
        fill_outlined(p, drum, green, 1.0);
        p.setPen(QPen(ink, 1.0));
        p.setBrush(green.lighter(130));
        // The lid is centred on the rectangle's top edge at 14 and hides it, which makes the box
        // look round.
        p.drawEllipse(QRectF(11, 12, 11, 4));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so this is the lower half of an ellipse
        // centred on the bottom edge at 21.
        p.drawArc(QRectF(11, 19, 11, 4), 180 * 16, 180 * 16);
        break;
    }
    case report_icon::show:
        sheet(p);
        text_lines(p, 4);
        break;
    case report_icon::users:
        // The figure at 15 comes first, so the one at 9 overlaps it and stands in front.
        for (const qreal x : { 15.0, 9.0 }) {
            fill_outlined(p, rounded(QRectF(x - 3.5, 3, 7, 7), 3.5), x > 10 ? steel_light : white, 1.0);
            QPainterPath body;
            body.addRoundedRect(QRectF(x - 6, 11, 12, 10), 4, 4);
            fill_outlined(p, body, x > 10 ? steel : sky, 1.0);
        }
        break;
    }
}

} // namespace art
