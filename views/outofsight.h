#pragma once
// Views that ask their channel for values only they show stop asking while their page is not on screen.
#include <QWidget>

// The view's window is on screen but the view is not: another tab or page covers it. A view whose window was
// never shown counts as in sight, so that a view used on its own keeps its behaviour.
inline bool out_of_sight(const QWidget *view)
{
    return view->window()->isVisible() && !view->isVisible();
}
