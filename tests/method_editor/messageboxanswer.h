#pragma once
// Answers the next message box a widget under test opens, and keeps its
// title and text for the test to check.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

class MessageBoxAnswer : public QObject
{
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton button)
        : button_(button)
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            titles << box->windowTitle();
            texts << box->text();
            if (QAbstractButton *b = box->button(button_))
                b->click();
            else
                box->reject();
        });
        timer_.start();
    }

    QStringList titles;
    QStringList texts;

private:
    QMessageBox::StandardButton button_;
    QTimer timer_;
};
