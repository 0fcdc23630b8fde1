#pragma once
// Answers the modal dialogs a view opens, one step per dialog, while the test waits in the view's exec().
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalDriver : public QObject
{
public:
    // A step gets the modal dialog on top and closes it in some way.
    using step = std::function<void(QWidget *)>;

    explicit ModalDriver(QList<step> steps)
        : steps_(std::move(steps))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == last_)
                return;
            last_ = modal;
            titles_ << modal->windowTitle();
            // Run outside this timer's slot: a step may open the next dialog, whose exec() would otherwise
            // hold the timer up.
            const step next = steps_.isEmpty() ? step([](QWidget *w) { w->close(); }) : steps_.takeFirst();
            QTimer::singleShot(0, modal, [next, modal] { next(modal); });
        });
        timer_.start(10);
    }

    // Titles of the dialogs met, in order.
    QStringList titles() const { return titles_; }
    bool done() const { return steps_.isEmpty(); }

private:
    QList<step> steps_;
    QTimer timer_;
    QWidget *last_ = nullptr;
    QStringList titles_;
};
