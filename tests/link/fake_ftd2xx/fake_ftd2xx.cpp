// In-process loopback adapters behind the D2XX calls, plus the control
// functions the tests use to script them (fakeft_*).
#include "d2xx.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace d2xx;

namespace {

// An adapter's address serves as its D2XX handle, so an adapter must not move in memory while it
// is listed; state_t holds it through a unique_ptr for that reason.
struct adapter_t
{
    std::string serial;
    bool open = false;
    // Bytes injected by the test wait in rx until FT_Read takes them; bytes given to FT_Write
    // collect in tx until the test takes them.
    std::deque<unsigned char> rx;
    std::vector<unsigned char> tx;
    dword_t baud = 0;
    dword_t data_bits = 0, stop_bits = 0, parity = 0, flow = 0, xon = 0, xoff = 0;
};

// Shared by the D2XX calls and the control functions. The helpers enter(), by_handle() and
// by_serial() take no lock themselves, so their caller must already hold it; locking again inside
// them would deadlock, as std::mutex is not recursive.
struct state_t
{
    std::mutex lock;
    std::vector<std::unique_ptr<adapter_t>> adapters;
    std::map<std::string, status_t> fail_next;
    std::map<std::string, unsigned> calls;
};

state_t &state()
{
    static state_t s;
    return s;
}

// Counts the call and returns the scripted failure for it, if any.
status_t enter(const char *function)
{
    state_t &s = state();
    // Counted before the failure lookup, so calls that are scripted to fail or that bring a bad
    // handle count too.
    ++s.calls[function];
    auto it = s.fail_next.find(function);
    if (it == s.fail_next.end())
        return ft_ok;
    // Copied out before the erase, which invalidates the iterator. Erasing makes the failure a
    // one-shot: the following call works again.
    const status_t st = it->second;
    s.fail_next.erase(it);
    return st;
}

// Handles are only compared, not dereferenced, and a closed adapter does not match, so a handle
// stops working after FT_Close.
adapter_t *by_handle(handle_t h)
{
    for (auto &a : state().adapters)
        if (a.get() == h && a->open)
            return a.get();
    return nullptr;
}

// Finds open and closed adapters alike; with duplicate serial numbers the one added first wins.
adapter_t *by_serial(const char *serial)
{
    for (auto &a : state().adapters)
        if (a->serial == serial)
            return a.get();
    return nullptr;
}

} // namespace

// A macro because the guard must live in the calling function's scope, holding the lock until that
// function returns, and because a scripted failure must return from there. It comes first in a
// function, so a scripted failure leaves the adapter untouched.
#define ENTER(name)                                                                                                    \
    std::lock_guard<std::mutex> guard(state().lock);                                                                   \
    if (status_t st = enter(name))                                                                                     \
        return st;

// Needs ENTER before it, since by_handle() walks the list under the lock. Declares `a` for the
// rest of the function.
#define ADAPTER(h)                                                                                                     \
    adapter_t *a = by_handle(h);                                                                                       \
    if (!a)                                                                                                            \
        return ft_invalid_handle;

FAKE_EXPORT status_t FT_OpenEx(void *arg, dword_t flags, handle_t *handle)
{
    ENTER("FT_OpenEx")
    if (flags != open_by_serial_number || !arg || !handle)
        return ft_not_supported;
    adapter_t *a = by_serial(static_cast<const char *>(arg));
    if (!a)
        return ft_device_not_found;
    // An adapter has one user at a time; it must be closed before it can be opened again.
    if (a->open)
        return 3; // device not opened: already in use
    a->open = true;
    *handle = a;
    return ft_ok;
}

FAKE_EXPORT status_t FT_SetBaudRate(handle_t h, dword_t baud)
{
    ENTER("FT_SetBaudRate")
    ADAPTER(h)
    a->baud = baud;
    return ft_ok;
}

FAKE_EXPORT status_t FT_SetDataCharacteristics(handle_t h, std::uint8_t word, std::uint8_t stop, std::uint8_t parity)
{
    ENTER("FT_SetDataCharacteristics")
    ADAPTER(h)
    a->data_bits = word;
    a->stop_bits = stop;
    a->parity = parity;
    return ft_ok;
}

FAKE_EXPORT status_t FT_SetFlowControl(handle_t h, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff)
{
    ENTER("FT_SetFlowControl")
    ADAPTER(h)
    a->flow = flow;
    a->xon = xon;
    a->xoff = xoff;
    return ft_ok;
}

// Drops received bytes only. What was written stays in tx for fakeft_take_written().
FAKE_EXPORT status_t FT_Purge(handle_t h, dword_t mask)
{
    ENTER("FT_Purge")
    ADAPTER(h)
    if (mask & purge_rx)
        a->rx.clear();
    return ft_ok;
}

// Clears nothing but the open flag: queued bytes and line settings outlast the close and can still
// be inspected by serial number.
FAKE_EXPORT status_t FT_Close(handle_t h)
{
    ENTER("FT_Close")
    ADAPTER(h)
    a->open = false;
    return ft_ok;
}

FAKE_EXPORT status_t FT_GetStatus(handle_t h, dword_t *rx_queue, dword_t *tx_queue, dword_t *events)
{
    ENTER("FT_GetStatus")
    ADAPTER(h)
    *rx_queue = dword_t(a->rx.size());
    *tx_queue = 0;
    *events = 0;
    return ft_ok;
}

FAKE_EXPORT status_t FT_Read(handle_t h, void *buffer, dword_t count, dword_t *read)
{
    ENTER("FT_Read")
    ADAPTER(h)
    const dword_t n = std::min<dword_t>(count, dword_t(a->rx.size()));
    std::copy_n(a->rx.begin(), n, static_cast<unsigned char *>(buffer));
    a->rx.erase(a->rx.begin(), a->rx.begin() + n);
    *read = n;
    return ft_ok;
}

FAKE_EXPORT status_t FT_Write(handle_t h, void *buffer, dword_t count, dword_t *written)
{
    ENTER("FT_Write")
    ADAPTER(h)
    const auto *p = static_cast<const unsigned char *>(buffer);
    a->tx.insert(a->tx.end(), p, p + count);
    *written = count;
    return ft_ok;
}

FAKE_EXPORT status_t FT_CreateDeviceInfoList(dword_t *count)
{
    ENTER("FT_CreateDeviceInfoList")
    *count = dword_t(state().adapters.size());
    return ft_ok;
}

FAKE_EXPORT status_t FT_GetDeviceInfoList(device_info_t *list, dword_t *count)
{
    ENTER("FT_GetDeviceInfoList")
    const auto &adapters = state().adapters;
    // On entry count is the room in the list, on return the number of entries filled: room for 2
    // with 3 adapters present gives 2.
    const size_t n = std::min<size_t>(*count, adapters.size());
    for (size_t i = 0; i < n; ++i) {
        device_info_t &info = list[i];
        // Zeroing first keeps the strings terminated, because strncpy writes no terminator when it
        // cuts a text to the size minus one.
        std::memset(&info, 0, sizeof info);
        std::strncpy(info.serial_number, adapters[i]->serial.c_str(), sizeof info.serial_number - 1);
        std::strncpy(info.description, "loopback adapter", sizeof info.description - 1);
        info.handle = adapters[i]->open ? adapters[i].get() : nullptr;
    }
    *count = dword_t(n);
    return ft_ok;
}

// Forgets every adapter, scripted failure and call count.
FAKE_EXPORT void fakeft_reset()
{
    // Destroys the adapters, so handles opened earlier must not be used afterwards.
    std::lock_guard<std::mutex> guard(state().lock);
    state().adapters.clear();
    state().fail_next.clear();
    state().calls.clear();
}

// An empty serial number gives an adapter the device list must skip.
FAKE_EXPORT void fakeft_add_device(const char *serial)
{
    std::lock_guard<std::mutex> guard(state().lock);
    auto a = std::make_unique<adapter_t>();
    a->serial = serial;
    state().adapters.push_back(std::move(a));
}

// Bytes the adapter "receives" from its far end.
FAKE_EXPORT void fakeft_inject(const char *serial, const void *data, dword_t len)
{
    std::lock_guard<std::mutex> guard(state().lock);
    // An unknown serial number is ignored. A closed adapter still queues the bytes.
    if (adapter_t *a = by_serial(serial)) {
        const auto *p = static_cast<const unsigned char *>(data);
        a->rx.insert(a->rx.end(), p, p + len);
    }
}

// Moves up to cap written bytes out; returns how many.
FAKE_EXPORT dword_t fakeft_take_written(const char *serial, void *buffer, dword_t cap)
{
    std::lock_guard<std::mutex> guard(state().lock);
    adapter_t *a = by_serial(serial);
    if (!a)
        return 0;
    const dword_t n = std::min<dword_t>(cap, dword_t(a->tx.size()));
    std::copy_n(a->tx.begin(), n, static_cast<unsigned char *>(buffer));
    a->tx.erase(a->tx.begin(), a->tx.begin() + n);
    return n;
}

// The next call of the named D2XX function returns status instead of working.
FAKE_EXPORT void fakeft_fail_next(const char *function, status_t status)
{
    std::lock_guard<std::mutex> guard(state().lock);
    // Keeps one pending failure per function, the latest replacing an earlier one. The name must
    // match the text given to ENTER exactly, or the entry waits unused until the reset.
    state().fail_next[function] = status;
}

// How often a D2XX function was called, all functions when name is null.
FAKE_EXPORT dword_t fakeft_calls(const char *function)
{
    std::lock_guard<std::mutex> guard(state().lock);
    dword_t n = 0;
    for (const auto &c : state().calls)
        if (!function || c.first == function)
            n += c.second;
    return n;
}

// Line settings as last set: baud, data bits, stop bits, parity, flow, xon, xoff, open.
FAKE_EXPORT int fakeft_settings(const char *serial, dword_t *out)
{
    std::lock_guard<std::mutex> guard(state().lock);
    adapter_t *a = by_serial(serial);
    if (!a)
        return 0;
    // The open flag becomes 0 or 1 in the last place. The caller provides room for eight values;
    // for an unknown adapter they are left as they were.
    const dword_t values[8] { a->baud, a->data_bits, a->stop_bits, a->parity, a->flow, a->xon, a->xoff, a->open };
    std::copy(values, values + 8, out);
    return 1;
}
