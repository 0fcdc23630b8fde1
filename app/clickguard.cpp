#include "clickguard.h"

#include <QCoreApplication>
#include <QMouseEvent>

ClickGuard::ClickGuard(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ClickGuard::~ClickGuard()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void ClickGuard::arm(int ms)
{
    armed_ms = ms;
    since_armed.start();
}

bool ClickGuard::armed() const
{
    return since_armed.isValid() && since_armed.elapsed() < armed_ms;
}

bool ClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse event reaches the window before any widget: only its delivery to widgets is dropped, so the window
    // still keeps track of the buttons and of double-clicks.
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const int button = int(static_cast<QMouseEvent *>(event)->button());
        if (!armed()) {
            // A press let through starts a click of its own, whatever became of the last release.
            dropped_buttons &= ~button;
            return false;
        }
        dropped_buttons |= button;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const int button = int(static_cast<QMouseEvent *>(event)->button());
        if (!(dropped_buttons & button))
            return false;
        dropped_buttons &= ~button;
        return true;
    }
    default:
        return false;
    }
}
