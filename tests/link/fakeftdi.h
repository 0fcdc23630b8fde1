#pragma once
// The test's handle on the loopback adapter library: its control functions.
#include <QByteArray>
#include <QLibrary>
#include <QVector>

class FakeFtdi
{
public:
    // Loads the library at the path and resolves the control functions.
    bool load(const QString &path);
    QString error() const { return lib.errorString(); }

    void reset();
    void add_device(const QByteArray &serial);
    void inject(const QByteArray &serial, const QByteArray &data);
    QByteArray take_written(const QByteArray &serial);
    void fail_next(const char *function, quint32 status);
    // Calls of one D2XX function, or of all when function is null.
    quint32 calls(const char *function = nullptr);
    // baud, data bits, stop bits, parity, flow, xon, xoff, open; empty for an unknown adapter.
    QVector<quint32> settings(const QByteArray &serial);

private:
    QLibrary lib;
    void (*reset_fn)() = nullptr;
    void (*add_fn)(const char *) = nullptr;
    void (*inject_fn)(const char *, const void *, quint32) = nullptr;
    quint32 (*take_fn)(const char *, void *, quint32) = nullptr;
    void (*fail_fn)(const char *, quint32) = nullptr;
    quint32 (*calls_fn)(const char *) = nullptr;
    int (*settings_fn)(const char *, quint32 *) = nullptr;
};
