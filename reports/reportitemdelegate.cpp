/*
 * Formats and draws two columns of the report list itself, a date and a duration in seconds, and
 * hands the others to QItemDelegate. paint() takes its string from text(), so both must name the
 * same columns; one added to paint() alone would be drawn blank.
 */
#include "reportitemdelegate.h"

#include "reportdocument.h"

#include <QDateTime>
#include <QPainter>

QString ReportItemDelegate::text(const QModelIndex &index)
{
    const QVariant value = index.data(Qt::DisplayRole);
    switch (index.column()) {
    case 3:
        return value.toDateTime().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
    case 5:
        // Hours are not wrapped at 256, unlike a device's three-byte time.
        return report_doc::long_duration_text(qint64(value.toULongLong()));
    default:
        return QString();
    }
}

void ReportItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 3 && index.column() != 5) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    // The base class is bypassed here, so the selection background must be filled before the text
    // goes over it.
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.highlight());
        painter->setPen(option.palette.highlightedText().color());
    } else {
        painter->setPen(option.palette.text().color());
    }
    painter->drawText(option.rect, Qt::AlignCenter, text(index));
    painter->restore();
}
