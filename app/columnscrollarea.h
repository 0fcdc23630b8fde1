#pragma once
// A column of controls that scrolls only vertically: it asks for its content's full width, so a narrow
// window takes the space from its neighbours rather than cutting the controls off. The wheel scrolls the column;
// it changes a choice box's or spin box's value only once that control has the focus.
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void guard_values();
};
