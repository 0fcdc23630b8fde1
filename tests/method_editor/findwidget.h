#pragma once
// A named widget inside a form under test; a missing name is reported.
#include <QDebug>
#include <QWidget>

template<typename T> T *widget(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning() << "no widget" << name;
    return w;
}
