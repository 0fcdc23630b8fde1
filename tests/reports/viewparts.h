#pragma once
// A named child of a view, failing the test run when the form lacks it.
#include <QString>
#include <QWidget>

namespace report_testing {

template<typename T> T *part(QWidget *view, const char *name)
{
    T *found = view->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s in the view", name);
    return found;
}

} // namespace report_testing
