#pragma once
// The report list's date and total duration, drawn centred in their readable form.
#include <QItemDelegate>

class ReportItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text a column shows; empty for the columns painted as they are.
    static QString text(const QModelIndex &index);
};
