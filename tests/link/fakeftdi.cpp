/*
 * Forwards a test's calls to the fakeft_* functions of a library loaded at run time, turning Qt
 * byte arrays into pointers and lengths. load() fills the function pointers and must succeed
 * before the forwarding methods are used, as the pointers start out null. The adapters' state
 * lives in the library, not in this object.
 */
#include "fakeftdi.h"

namespace {
template<typename Fn> bool bind(QLibrary &lib, Fn &fn, const char *name)
{
    fn = reinterpret_cast<Fn>(lib.resolve(name));
    return fn != nullptr;
}
} // namespace

bool FakeFtdi::load(const QString &path)
{
    lib.setFileName(path);
    if (!lib.load())
        return false;
    return bind(lib, reset_fn, "fakeft_reset") && bind(lib, add_fn, "fakeft_add_device")
        && bind(lib, inject_fn, "fakeft_inject") && bind(lib, take_fn, "fakeft_take_written")
        && bind(lib, fail_fn, "fakeft_fail_next") && bind(lib, calls_fn, "fakeft_calls")
        && bind(lib, settings_fn, "fakeft_settings");
}

void FakeFtdi::reset()
{
    reset_fn();
}

void FakeFtdi::add_device(const QByteArray &serial)
{
    add_fn(serial.constData());
}

void FakeFtdi::inject(const QByteArray &serial, const QByteArray &data)
{
    inject_fn(serial.constData(), data.constData(), quint32(data.size()));
}

QByteArray FakeFtdi::take_written(const QByteArray &serial)
{
    // Takes at most 65536 bytes at a time; a longer backlog stays in the adapter for the next
    // call.
    QByteArray out(65536, Qt::Uninitialized);
    out.resize(int(take_fn(serial.constData(), out.data(), quint32(out.size()))));
    return out;
}

void FakeFtdi::fail_next(const char *function, quint32 status)
{
    fail_fn(function, status);
}

quint32 FakeFtdi::calls(const char *function)
{
    return calls_fn(function);
}

QVector<quint32> FakeFtdi::settings(const QByteArray &serial)
{
    QVector<quint32> out(8);
    if (!settings_fn(serial.constData(), out.data()))
        out.clear();
    return out;
}
