/*
 * Forwards each adapter call to the function of the same name in a library loaded at run time. A
 * wrapper gets the address from function(), which loads the library when needed and remembers what
 * it found, then calls it or returns ft_not_supported. The single instance holds the address table
 * and the mutex guarding it.
 */
#include "qftdilibrary.h"

#include "logging.h"

namespace {
// A bare name: QLibrary adds the platform's prefix and suffix, for example libftd2xx.so on Linux.
QString default_library_file()
{
    return QStringLiteral("ftd2xx");
}
} // namespace

QFtdiLibrary::QFtdiLibrary()
    : QLibrary(default_library_file())
{ }

// QLibrary's own destructor does not unload, so it is done here.
QFtdiLibrary::~QFtdiLibrary()
{
    unload();
}

QFtdiLibrary *QFtdiLibrary::instance()
{
    // Built on the first call, even if several threads arrive together, and destroyed at process
    // exit.
    static QFtdiLibrary library;
    return &library;
}

void QFtdiLibrary::set_library_file(const QString &file)
{
    QFtdiLibrary *lib = instance();
    QMutexLocker locker(&lib->lock);
    // The remembered addresses point into the library about to be unloaded, so they must go with
    // it; keeping them would make the next call jump into unmapped memory.
    lib->functions.clear();
    if (lib->isLoaded())
        lib->unload();
    lib->setFileName(file);
}

QString QFtdiLibrary::library_file()
{
    QFtdiLibrary *lib = instance();
    QMutexLocker locker(&lib->lock);
    return lib->fileName();
}

// The mutex covers the lookup only; the caller uses the returned address after it is released.
// That is why the file may be changed only while no adapter is in use.
QFunctionPointer QFtdiLibrary::function(const char *name)
{
    QMutexLocker locker(&lock);
    const QByteArray key(name);
    auto it = functions.constFind(key);
    if (it != functions.constEnd())
        return it.value();
    // A failed load is not remembered, so each later call tries again and logs again; a library
    // installed meanwhile is picked up.
    if (!isLoaded() && !load()) {
        qCDebug(lcLink).noquote() << errorString();
        return nullptr;
    }
    QFunctionPointer fn = QLibrary::resolve(name);
    if (!fn) {
        qCDebug(lcLink).noquote() << errorString();
        return nullptr;
    }
    // Only addresses that were found are stored, so a hit in the table is never null.
    functions.insert(key, fn);
    return fn;
}

// If the function is missing, *handle is left as it was, so the caller has to initialise it.
d2xx::status_t QFtdiLibrary::FT_OpenEx(void *arg, d2xx::dword_t flags, d2xx::handle_t *handle)
{
    auto fn = lookup<d2xx::open_ex_fn>("FT_OpenEx");
    return fn ? fn(arg, flags, handle) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_SetBaudRate(d2xx::handle_t handle, d2xx::dword_t baud)
{
    auto fn = lookup<d2xx::set_baud_rate_fn>("FT_SetBaudRate");
    return fn ? fn(handle, baud) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_SetDataCharacteristics(
    d2xx::handle_t handle, quint8 word_length, quint8 stop_bits, quint8 parity)
{
    auto fn = lookup<d2xx::set_data_characteristics_fn>("FT_SetDataCharacteristics");
    return fn ? fn(handle, word_length, stop_bits, parity) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_SetFlowControl(d2xx::handle_t handle, quint16 flow, quint8 xon, quint8 xoff)
{
    auto fn = lookup<d2xx::set_flow_control_fn>("FT_SetFlowControl");
    return fn ? fn(handle, flow, xon, xoff) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_Purge(d2xx::handle_t handle, d2xx::dword_t mask)
{
    auto fn = lookup<d2xx::purge_fn>("FT_Purge");
    return fn ? fn(handle, mask) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_Close(d2xx::handle_t handle)
{
    auto fn = lookup<d2xx::close_fn>("FT_Close");
    return fn ? fn(handle) : d2xx::ft_not_supported;
}

// The three outputs are likewise untouched when the function is missing; check the status before
// using them.
d2xx::status_t QFtdiLibrary::FT_GetStatus(
    d2xx::handle_t handle, d2xx::dword_t *rx_queue, d2xx::dword_t *tx_queue, d2xx::dword_t *event_status)
{
    auto fn = lookup<d2xx::get_status_fn>("FT_GetStatus");
    return fn ? fn(handle, rx_queue, tx_queue, event_status) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_Read(d2xx::handle_t handle, void *buffer, d2xx::dword_t count, d2xx::dword_t *read)
{
    auto fn = lookup<d2xx::read_fn>("FT_Read");
    return fn ? fn(handle, buffer, count, read) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_Write(
    d2xx::handle_t handle, const void *buffer, d2xx::dword_t count, d2xx::dword_t *written)
{
    auto fn = lookup<d2xx::write_fn>("FT_Write");
    // The library's signature takes a non-const buffer but only reads it.
    return fn ? fn(handle, const_cast<void *>(buffer), count, written) : d2xx::ft_not_supported;
}

d2xx::status_t QFtdiLibrary::FT_CreateDeviceInfoList(d2xx::dword_t *count)
{
    auto fn = lookup<d2xx::create_device_info_list_fn>("FT_CreateDeviceInfoList");
    return fn ? fn(count) : d2xx::ft_not_supported;
}

// The array needs room for as many records as FT_CreateDeviceInfoList counted.
d2xx::status_t QFtdiLibrary::FT_GetDeviceInfoList(d2xx::device_info_t *list, d2xx::dword_t *count)
{
    auto fn = lookup<d2xx::get_device_info_list_fn>("FT_GetDeviceInfoList");
    return fn ? fn(list, count) : d2xx::ft_not_supported;
}
