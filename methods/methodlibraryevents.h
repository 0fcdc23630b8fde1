#pragma once
// Process-wide notices about a library connection, so every holder of a
// connection handle can let go of it before its file is replaced.
#include <QObject>

class MethodLibraryEvents : public QObject
{
    Q_OBJECT

public:
    static MethodLibraryEvents *instance();

signals:
    // The connection of this kind is about to be closed and removed: drop
    // every handle to it now.
    void library_released(int kind);
    // The connection of this kind is registered again (possibly on a new file).
    void library_reopened(int kind);

private:
    using QObject::QObject;
};
