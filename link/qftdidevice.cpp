/*
 * Presents the adapter as a sequential QIODevice. While it is open a timer ticks; each tick moves
 * the driver's received bytes into rx_data and emits readyRead() if there is something to read,
 * and reads are then served from rx_data. Writes go straight to the driver. A non-null handle
 * marks an open adapter, and set_params() has to come before open(), which applies the settings.
 */
#include "qftdidevice.h"

#include "logging.h"
#include "qftdilibrary.h"

#include <QTimerEvent>
#include <limits>
#include <vector>

namespace {
constexpr d2xx::dword_t read_chunk = 1024;
constexpr d2xx::dword_t purge_both = d2xx::purge_rx | d2xx::purge_tx;
} // namespace

QFtdiDevice::QFtdiDevice(QObject *parent)
    : QIODevice(parent)
{ }

QFtdiDevice::~QFtdiDevice()
{
    // A handle left open would keep the adapter busy until the process ends.
    QFtdiDevice::close();
}

// Only stores the values; an adapter already open keeps its settings until the next open().
void QFtdiDevice::set_params(const QString &name, quint32 baud, quint8 data_bits, quint8 stop_bits, quint8 parity,
    quint16 flow, quint8 xon, quint8 xoff)
{
    prm.name = name;
    prm.baud = baud;
    prm.data_bits = data_bits;
    prm.stop_bits = stop_bits;
    prm.parity = parity;
    prm.flow = flow;
    prm.xon = xon;
    prm.xoff = xoff;
}

bool QFtdiDevice::open(OpenMode mode)
{
    if (handle)
        close();
    // Accepts reading, writing or both and no other flag: ReadWrite | Text is refused, and so is a
    // mode with neither direction.
    if ((mode & ~OpenMode(ReadWrite)) || !(mode & ReadWrite)) {
        setErrorString(tr("Unsuported open mode"));
        return false;
    }
    if (prm.name.isEmpty()) {
        setErrorString(tr("No device name"));
        return false;
    }

    // A named buffer, because FT_OpenEx takes a non-const pointer that must stay valid during the
    // call.
    QByteArray serial = prm.name.toLocal8Bit();
    if (QFtdiLibrary::FT_OpenEx(serial.data(), d2xx::open_by_serial_number, &handle) != d2xx::ft_ok || !handle) {
        handle = nullptr;
        setErrorString(tr("Error open device"));
        return false;
    }

    QString failure;
    // Becomes true only if all four steps succeed. The purge runs last, so bytes received before
    // the line settings were in place are dropped.
    bool ok = false;
    if (QFtdiLibrary::FT_SetBaudRate(handle, prm.baud) != d2xx::ft_ok)
        failure = tr("Error setup device baud rate");
    else if (QFtdiLibrary::FT_SetDataCharacteristics(handle, prm.data_bits, prm.stop_bits, prm.parity) != d2xx::ft_ok)
        failure = tr("Error setup device charcteristics");
    else if (QFtdiLibrary::FT_SetFlowControl(handle, prm.flow, prm.xon, prm.xoff) != d2xx::ft_ok)
        failure = tr("Error setup device flow control");
    else
        ok = QFtdiLibrary::FT_Purge(handle, purge_both) == d2xx::ft_ok;

    setErrorString(failure);
    // A half-configured adapter is given back at once, so a failed open leaves neither a handle
    // nor a timer.
    if (!ok) {
        QFtdiLibrary::FT_Close(handle);
        handle = nullptr;
        return false;
    }
    rx_data.clear();
    timer_id = startTimer(poll_ms, Qt::PreciseTimer);
    QIODevice::open(mode);
    return true;
}

void QFtdiDevice::close()
{
    // QIODevice::close() announces the closing while the handle is still held.
    QIODevice::close();
    if (handle) {
        QFtdiLibrary::FT_Purge(handle, purge_both);
        QFtdiLibrary::FT_Close(handle);
        handle = nullptr;
    }
    if (timer_id) {
        killTimer(timer_id);
        timer_id = 0;
    }
    rx_data.clear();
}

// Asking for the count also pulls from the driver, so the answer is current even between timer
// ticks; hence the cast away from const.
qint64 QFtdiDevice::bytesAvailable() const
{
    const_cast<QFtdiDevice *>(this)->fetch();
    // QIODevice may hold bytes it took from readData() but not yet handed out.
    return rx_data.size() + QIODevice::bytesAvailable();
}

// Empties the driver's queue in pieces: 2500 waiting bytes are read as 1024, 1024 and 452, then
// the next status shows 0 and the loop ends. It never asks for more than is queued, so the read
// need not wait for bytes still to come. On an error, what was already moved stays in rx_data.
void QFtdiDevice::fetch()
{
    if (!handle)
        return;
    char buffer[read_chunk];
    for (;;) {
        d2xx::dword_t rx_queue = 0, tx_queue = 0, events = 0;
        if (QFtdiLibrary::FT_GetStatus(handle, &rx_queue, &tx_queue, &events) != d2xx::ft_ok) {
            setErrorString(tr("Read error"));
            return;
        }
        if (rx_queue == 0)
            return;
        d2xx::dword_t got = 0;
        if (QFtdiLibrary::FT_Read(handle, buffer, qMin(rx_queue, read_chunk), &got) != d2xx::ft_ok) {
            setErrorString(tr("Read error"));
            return;
        }
        if (got == 0)
            return;
        rx_data.append(buffer, int(qMin(got, read_chunk)));
    }
}

// Returns 0 when nothing has arrived, which for a sequential device means "nothing yet" and not
// the end. Bytes leave from the front, keeping their order.
qint64 QFtdiDevice::readData(char *data, qint64 maxlen)
{
    fetch();
    const int n = int(qMin<qint64>(maxlen, rx_data.size()));
    memcpy(data, rx_data.constData(), size_t(n));
    rx_data.remove(0, n);
    return n;
}

// A length beyond 32 bits is capped, and the driver may take less than asked, so the caller must
// look at the returned count. bytesWritten() is emitted before this returns.
qint64 QFtdiDevice::writeData(const char *data, qint64 len)
{
    d2xx::dword_t written = 0;
    const auto count = d2xx::dword_t(qBound<qint64>(0, len, std::numeric_limits<d2xx::dword_t>::max()));
    if (!handle || QFtdiLibrary::FT_Write(handle, data, count, &written) != d2xx::ft_ok) {
        setErrorString(tr("Error write data"));
        return -1;
    }
    emit bytesWritten(written);
    return written;
}

void QFtdiDevice::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer_id) {
        QIODevice::timerEvent(event);
        return;
    }
    event->accept();
    // This call does the fetching. The signal repeats on each tick while bytes stay unread, not
    // just when new ones arrive.
    if (bytesAvailable() != 0)
        emit readyRead();
}

QStringList QFtdiDevice::device_names()
{
    QStringList names;
    d2xx::dword_t count = 0;
    d2xx::status_t status = QFtdiLibrary::FT_CreateDeviceInfoList(&count);
    if (status != d2xx::ft_ok || count == 0) {
        qCDebug(lcLink).noquote() << QStringLiteral("FT_STATUS %1").arg(status);
        return names;
    }
    // The first call gave the count that sizes this array; the second fills it and may report
    // fewer, so the list is cut to match.
    std::vector<d2xx::device_info_t> list(count);
    status = QFtdiLibrary::FT_GetDeviceInfoList(list.data(), &count);
    if (status != d2xx::ft_ok) {
        qCDebug(lcLink).noquote() << QStringLiteral("FT_STATUS %1").arg(status);
        return names;
    }
    list.resize(qMin<size_t>(count, list.size()));
    for (const d2xx::device_info_t &info : list) {
        // An adapter without a serial number is left out, since open() finds adapters by that
        // number alone.
        const int len = int(qstrnlen(info.serial_number, sizeof info.serial_number));
        if (len > 0)
            names << QString::fromLocal8Bit(info.serial_number, len);
    }
    return names;
}
