#pragma once
// Keeps the rest of a double-click from acting on the page its first click opened: for a short while after
// arm(), mouse presses (and the releases that end them) anywhere in the application are dropped. A release
// whose press came before arm() still goes through.
#include <QElapsedTimer>
#include <QObject>

class ClickGuard : public QObject
{
    Q_OBJECT
public:
    explicit ClickGuard(QObject *parent = nullptr);
    ~ClickGuard() override;

    void arm(int ms);
    bool armed() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer since_armed;
    int armed_ms = 0;
    // Buttons whose press was dropped: their releases go too.
    int dropped_buttons = 0;
};
