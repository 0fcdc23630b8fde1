#pragma once
// A column of controls that scrolls only vertically: it asks for its content's full width, so a narrow
// window takes the space from its neighbours rather than cutting the controls off.
#include <QScrollArea>

class ColumnScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
};
