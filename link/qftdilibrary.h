#pragma once
// The adapter library, loaded once per process on first use; every call
// degrades to "not supported" when the library or the function is missing.
#include "d2xx.h"

#include <QHash>
#include <QLibrary>
#include <QMutex>

class QFtdiLibrary : public QLibrary
{
    Q_OBJECT
public:
    static QFtdiLibrary *instance();

    // Points the process-wide library at another file (a path or a bare name);
    // the next call loads it. Call it only while no adapter is open.
    static void set_library_file(const QString &file);
    static QString library_file();

    static d2xx::status_t FT_OpenEx(void *arg, d2xx::dword_t flags, d2xx::handle_t *handle);
    static d2xx::status_t FT_SetBaudRate(d2xx::handle_t handle, d2xx::dword_t baud);
    static d2xx::status_t FT_SetDataCharacteristics(
        d2xx::handle_t handle, quint8 word_length, quint8 stop_bits, quint8 parity);
    static d2xx::status_t FT_SetFlowControl(d2xx::handle_t handle, quint16 flow, quint8 xon, quint8 xoff);
    static d2xx::status_t FT_Purge(d2xx::handle_t handle, d2xx::dword_t mask);
    static d2xx::status_t FT_Close(d2xx::handle_t handle);
    static d2xx::status_t FT_GetStatus(
        d2xx::handle_t handle, d2xx::dword_t *rx_queue, d2xx::dword_t *tx_queue, d2xx::dword_t *event_status);
    static d2xx::status_t FT_Read(d2xx::handle_t handle, void *buffer, d2xx::dword_t count, d2xx::dword_t *read);
    static d2xx::status_t FT_Write(
        d2xx::handle_t handle, const void *buffer, d2xx::dword_t count, d2xx::dword_t *written);
    static d2xx::status_t FT_CreateDeviceInfoList(d2xx::dword_t *count);
    static d2xx::status_t FT_GetDeviceInfoList(d2xx::device_info_t *list, d2xx::dword_t *count);

private:
    QFtdiLibrary();
    ~QFtdiLibrary() override;

    // Address of a library function, or null after logging why it is missing.
    QFunctionPointer function(const char *name);

    template<typename Fn> static Fn lookup(const char *name)
    {
        return reinterpret_cast<Fn>(instance()->function(name));
    }

    QMutex lock;
    QHash<QByteArray, QFunctionPointer> functions;
};
