/*
 * Builds a device from a connection string, then opens, reads, writes and closes it while hiding
 * its kind. create_device() comes first and only configures; open() connects or opens. Sockets
 * deliver their own connected and disconnected signals, which are passed on, while for serial
 * ports and adapters open() and close() emit them. A connected TCP socket with empty buffers is
 * written and read directly through its descriptor. The device belongs to this object, and
 * device_type is -1 whenever there is none.
 */
#include "qmultiiodev.h"

#include "qftdidevice.h"

#include <QHash>
#include <QPointer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cerrno>
#include <sys/socket.h>

namespace {

// The position of a name is its conn_type_t value, tcp 0 to ftdi 3, so the order must follow that
// enum.
const QStringList &type_names()
{
    static const QStringList names { QStringLiteral("tcp"), QStringLiteral("udp"), QStringLiteral("serial"),
        QStringLiteral("ftdi") };
    return names;
}

const QHash<QString, int> &type_map()
{
    static const QHash<QString, int> map = [] {
        QHash<QString, int> m;
        for (int i = 0; i < type_names().size(); ++i)
            m.insert(type_names().at(i), i);
        return m;
    }();
    return map;
}

// Baud rate, data bits, stop bits, parity, flow control.
struct line_settings_t
{
    quint32 values[5];
};

// Missing trailing fields keep the defaults; a field that is not a number reads 0.
line_settings_t parse_settings(const QString &text, const line_settings_t &defaults)
{
    line_settings_t s = defaults;
    if (text.trimmed().isEmpty())
        return s;
    const QStringList fields = text.split(QLatin1Char(','));
    // With the serial defaults, "57600,x" gives 57600, 0, 1, 0, 0: the bad second field becomes 0
    // and the absent ones stay. Fields after the fifth are ignored.
    for (int i = 0; i < fields.size() && i < 5; ++i) {
        bool ok = false;
        const uint v = fields.at(i).trimmed().toUInt(&ok);
        s.values[i] = ok ? v : 0;
    }
    return s;
}

constexpr line_settings_t serial_defaults { { 115200, 8, 1, 0, 0 } };
// Stop bits differ from the serial defaults because the number goes unconverted to each library:
// one stop bit is 1 for QSerialPort but 0 for D2XX.
constexpr line_settings_t ftdi_defaults { { 115200, 8, 0, 0, 0 } };

// Windows needs the device prefix to open ports numbered above COM9.
QString serial_port_name(const QString &name)
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\%1").arg(name);
#else
    return name;
#endif
}

// Kept as dynamic properties on the device itself, so conn_type_of() can tell the kind from a bare
// QObject pointer.
const char *const prop_type = "con_type";
const char *const prop_host = "host_name";
const char *const prop_port = "dev_params";

} // namespace

QMultiIODev::QMultiIODev(QObject *parent)
    : QObject(parent)
{
    type_map();
}

QMultiIODev::~QMultiIODev()
{
    // Closing would emit disconnected() from an object already being destroyed.
    const QSignalBlocker quiet(this);
    close();
}

// The form is type=name:rest. "tcp=localhost:4001" gives the name localhost and the port 4001;
// "serial=ttyS0:9600,8" gives the port name and its line settings. The old device is closed before
// the string is examined, so a bad string leaves none.
bool QMultiIODev::create_device(const QString &conn_str)
{
    close();

    const QStringList parts = conn_str.split(QLatin1Char('='));
    if (parts.size() < 2)
        return false;
    const int type = type_map().value(parts.at(0).trimmed(), -1);
    if (type < 0)
        return false;
    const QString param = parts.at(1).trimmed();
    const int colon = param.indexOf(QLatin1Char(':'));
    const QString name = (colon < 0 ? param : param.left(colon)).trimmed();
    const QString rest = colon < 0 ? QString() : param.mid(colon + 1).trimmed();

    QIODevice *dev = nullptr;
    if (type == conn_tcp || type == conn_udp) {
        QAbstractSocket *socket = type == conn_tcp ? static_cast<QAbstractSocket *>(new QTcpSocket)
                                                   : static_cast<QAbstractSocket *>(new QUdpSocket);
        // Port 0 lets the system choose the local port.
        socket->bind(0, QAbstractSocket::ReuseAddressHint);
        socket->setProperty(prop_host, name);
        // The port stays text until open(), which can then quote it in its error. Without a colon
        // the property is never set and open() refuses the empty text.
        if (colon >= 0)
            socket->setProperty(prop_port, rest.section(QLatin1Char(':'), 0, 0).trimmed());
        connect(socket, &QAbstractSocket::connected, this, &QMultiIODev::connected);
        connect(socket, &QAbstractSocket::disconnected, this, &QMultiIODev::disconnected);
        dev = socket;
    } else if (type == conn_serial) {
        const line_settings_t s = parse_settings(rest, serial_defaults);
        auto port = new QSerialPort;
        port->setPortName(serial_port_name(name));
        port->setBaudRate(qint32(s.values[0]), QSerialPort::AllDirections);
        port->setDataBits(QSerialPort::DataBits(s.values[1]));
        port->setStopBits(QSerialPort::StopBits(s.values[2]));
        port->setParity(QSerialPort::Parity(s.values[3]));
        port->setFlowControl(QSerialPort::FlowControl(s.values[4]));
        connect(port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { on_serial_error(int(e)); });
        dev = port;
    } else {
        const line_settings_t s = parse_settings(rest, ftdi_defaults);
        auto ftdi = new QFtdiDevice;
        ftdi->set_params(name, s.values[0], quint8(s.values[1]), quint8(s.values[2]), quint8(s.values[3]),
            quint16(s.values[4]), 0, 0);
        dev = ftdi;
    }

    // The device has no parent; close() deletes it.
    dev->setProperty(prop_type, type);
    device_type = type;
    connect(dev, &QIODevice::readyRead, this, &QMultiIODev::readyRead);
    connect(dev, &QIODevice::bytesWritten, this, [this](qint64 n) { emit writed(n); });
    device = dev;
    failing = false;
    open_error.clear();
    return true;
}

// For a socket, true means that connecting was started, not that it succeeded; connected() or
// is_connected() tells that.
bool QMultiIODev::open(QIODevice::OpenMode mode)
{
    if (!device)
        return false;
    open_error.clear();
    auto socket = qobject_cast<QAbstractSocket *>(device);
    quint16 port = 0;
    if (socket) {
        // Cutting a wrong port to 16 bits would reach some other port without a word.
        const QString text = socket->property(prop_port).toString();
        bool ok = false;
        const uint value = text.toUInt(&ok);
        // Cut to 16 bits, 70000 would become port 4464.
        if (!ok || value == 0 || value > 65535) {
            open_error = tr("port \"%1\" is not a number from 1 to 65535").arg(text);
            // A bound datagram socket is open already; a refused link leaves nothing open.
            device->close();
            return false;
        }
        port = quint16(value);
    }
    // A bound datagram socket is already open.
    const bool ok = device->isOpen() || device->open(mode);
    if (!ok)
        return false;
    if (socket) {
        socket->connectToHost(socket->property(prop_host).toString(), port, mode, QAbstractSocket::AnyIPProtocol);
        // Blocks for at most 300 ms, and the result is ignored: a slower connection completes
        // later through the event loop.
        socket->waitForConnected(300);
    } else {
        emit connected();
    }
    return true;
}

void QMultiIODev::close()
{
    if (!device)
        return;
    // The socket is told to disconnect while its signals are still wired, so its disconnected()
    // can reach the listeners; other kinds have no such signal. Only then are the connections cut,
    // so that closing and deleting the device stay silent.
    if (auto socket = qobject_cast<QAbstractSocket *>(device))
        socket->disconnectFromHost();
    else
        emit disconnected();
    disconnect(device, nullptr, this, nullptr);
    device->close();
    delete device;
    device = nullptr;
    device_type = -1;
}

// Both socket buffers must be empty to keep the byte order: reading past buffered input would
// deliver later bytes first, and sending past waiting output would overtake it.
int QMultiIODev::direct_descriptor() const
{
    if (device_type != conn_tcp)
        return -1;
    const auto socket = static_cast<QAbstractSocket *>(device);
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() != 0
        || socket->bytesToWrite() != 0)
        return -1;
    return int(socket->socketDescriptor());
}

// A frame is written to a TCP socket with one system call when nothing else waits to go: through the socket's
// own buffer it would also switch its write notifier on and off each time. What the system does not take at
// once goes through that buffer, in order.
qint64 QMultiIODev::write(const char *data, qint64 len)
{
    if (!device || !data || len <= 0)
        return 0;
    const int fd = direct_descriptor();
    if (fd < 0)
        return device->write(data, len);
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process; MSG_DONTWAIT keeps a full system buffer from blocking the caller.
    const ssize_t sent = ::send(fd, data, size_t(len), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent == len) {
        emit writed(len);
        return len;
    }
    // The socket finds out about an error by itself as it writes.
    const qint64 done = sent > 0 ? qint64(sent) : 0;
    if (done > 0)
        emit writed(done);
    // If 60 of 100 bytes were sent, writed(60) has gone out and the other 40 are queued in the
    // socket, which reports them later; the result is 100. If queuing fails, the result is 60, or
    // the socket's error value when nothing was sent.
    const qint64 rest = device->write(data + done, len - done);
    return rest < 0 ? (done > 0 ? done : rest) : done + rest;
}

qint64 QMultiIODev::read_waiting(char *buf, qint64 max)
{
    const int fd = direct_descriptor();
    if (fd < 0 || !buf || max <= 0)
        return -1;
    const ssize_t got = ::recv(fd, buf, size_t(max), MSG_DONTWAIT);
    if (got > 0)
        return qint64(got);
    // Only "nothing there yet" and an interrupted call count as 0. A recv() result of 0 means that
    // the peer closed the stream, so it must not end up here.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    // The end of the stream or an error: the socket learns it by itself when it reads.
    return -1;
}

void QMultiIODev::flush()
{
    // Without a device the kind is -1 and falls to the default, so the null pointer is not
    // touched. An adapter has nothing to flush, as its writes go straight to the driver.
    switch (device_type) {
    case conn_tcp:
    case conn_udp:
        if (static_cast<QAbstractSocket *>(device)->bytesToWrite() != 0)
            static_cast<QAbstractSocket *>(device)->flush();
        break;
    case conn_serial:
        static_cast<QSerialPort *>(device)->flush();
        break;
    default:
        break;
    }
}

bool QMultiIODev::is_open() const
{
    return device && device->isOpen();
}

bool QMultiIODev::is_connected() const
{
    if (!is_open())
        return false;
    // Being open is not enough for a socket: it may be merely bound or still connecting.
    if (auto socket = qobject_cast<QAbstractSocket *>(device))
        return socket->state() == QAbstractSocket::ConnectedState;
    return true;
}

QString QMultiIODev::device_name() const
{
    if (!device)
        return QString();
    // Only sockets carry this property, so its presence settles the kind.
    const QVariant host = device->property(prop_host);
    if (host.isValid())
        return host.toString();
    if (auto port = qobject_cast<QSerialPort *>(device))
        return port->portName();
    if (auto ftdi = qobject_cast<QFtdiDevice *>(device))
        return ftdi->params().name;
    return QString();
}

QString QMultiIODev::error_string() const
{
    if (!device)
        return tr("no device");
    // A refusal by open() itself takes precedence, since the device knows nothing of it. Passing
    // both texts in one arg() call keeps a percent sign in the name from being taken for a
    // placeholder.
    return tr("%1 : %2").arg(device_name(), open_error.isEmpty() ? device->errorString() : open_error);
}

QString QMultiIODev::conn_type_name(int type)
{
    if (type < 0 || type >= type_names().size())
        return tr("unknown");
    return type_names().at(type);
}

QStringList QMultiIODev::conn_type_names()
{
    return type_names();
}

// The match is exact: "tcp" gives 0, while "TCP" or an unknown name gives -1.
int QMultiIODev::conn_type_id(const QString &name)
{
    return type_map().value(name, -1);
}

int QMultiIODev::conn_type_of(const QObject *dev)
{
    if (!dev)
        return -1;
    const QVariant v = dev->property(prop_type);
    bool ok = false;
    const uint type = v.toUInt(&ok);
    return v.isValid() && ok ? int(type) : -1;
}

void QMultiIODev::on_serial_error(int error)
{
    // A port whose device is gone keeps failing on every poll of its descriptor;
    // report it once and drop the device so the watchdog can try it afresh.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    // The flag stays set until create_device() clears it, so errors arriving before the queued
    // close runs are dropped.
    if (failing || !is_open())
        return;
    failing = true;
    // Taken now, while the device still holds the error that caused this.
    const QString text = error_string();
    QPointer<QIODevice> broken = device;
    // Closing inside the port's own error signal would delete it under its feet.
    QMetaObject::invokeMethod(
        this,
        [this, broken, text] {
            // By the time this runs the device may have been deleted, which empties the QPointer,
            // or replaced by another that must not be closed for the old one's error.
            if (!broken || broken != device)
                return;
            // failed() goes out while the device still exists; close() then emits disconnected().
            emit failed(text);
            close();
        },
        Qt::QueuedConnection);
}
