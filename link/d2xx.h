/*
 * Declares the call signatures, status codes and device record through which the adapter library
 * is called at an address looked up at run time. Nothing here is linked against the library, so
 * the compiler cannot catch a mismatch: widths, argument order and calling convention have to
 * agree with the binary.
 */
#pragma once
// Types and constants of the D2XX adapter library, written from its published
// calling conventions; shared by the binding and the test double.
#include <cstdint>

#if defined(_WIN32)
// On 32-bit Windows a wrong convention would unbalance the stack on return.
#define D2XX_API __stdcall
#else
#define D2XX_API
#endif

namespace d2xx {

using handle_t = void *;
using status_t = std::uint32_t;
using dword_t = std::uint32_t;

enum : status_t {
    ft_ok = 0,
    ft_invalid_handle = 1,
    ft_device_not_found = 2,
    ft_io_error = 4,
    ft_not_supported = 17,
};

// Values for different arguments: open_by_serial_number goes to FT_OpenEx, the purge bits form a
// mask for FT_Purge, where 1 | 2 = 3 clears both directions.
enum : dword_t {
    open_by_serial_number = 1,
    purge_rx = 1,
    purge_tx = 2,
};

// The library fills an array of these, so field order and sizes are fixed.
struct device_info_t
{
    dword_t flags;
    dword_t type;
    dword_t id;
    dword_t loc_id;
    // Readers bound the length by the array size instead of relying on a terminating zero.
    char serial_number[16];
    char description[64];
    handle_t handle;
};

using open_ex_fn = status_t(D2XX_API *)(void *arg, dword_t flags, handle_t *handle);
using set_baud_rate_fn = status_t(D2XX_API *)(handle_t handle, dword_t baud);
using set_data_characteristics_fn
    = status_t(D2XX_API *)(handle_t handle, std::uint8_t word_length, std::uint8_t stop_bits, std::uint8_t parity);
using set_flow_control_fn
    = status_t(D2XX_API *)(handle_t handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff);
using purge_fn = status_t(D2XX_API *)(handle_t handle, dword_t mask);
using close_fn = status_t(D2XX_API *)(handle_t handle);
using get_status_fn
    = status_t(D2XX_API *)(handle_t handle, dword_t *rx_queue, dword_t *tx_queue, dword_t *event_status);
using read_fn = status_t(D2XX_API *)(handle_t handle, void *buffer, dword_t count, dword_t *read);
using write_fn = status_t(D2XX_API *)(handle_t handle, void *buffer, dword_t count, dword_t *written);
using create_device_info_list_fn = status_t(D2XX_API *)(dword_t *count);
using get_device_info_list_fn = status_t(D2XX_API *)(device_info_t *list, dword_t *count);

} // namespace d2xx
