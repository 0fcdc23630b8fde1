#pragma once
// The window's status bar: a passing message keeps clear of the permanent labels on its right (the store's
// state) and is cut short with "…" instead of running into them; the whole message is the bar's tooltip.
#include <QStatusBar>

class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    // Where the current message is drawn, and the part of it that fits there.
    QRect message_rect() const;
    QString shown_message() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
