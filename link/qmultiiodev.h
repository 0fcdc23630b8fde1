#pragma once
// Turns a one-line connection string into one byte link (TCP, UDP, serial or
// adapter) and hides which kind it is from the link worker.
#include <QIODevice>
#include <QObject>
#include <QStringList>

class QMultiIODev : public QObject
{
    Q_OBJECT
public:
    enum conn_type_t { conn_tcp = 0, conn_udp = 1, conn_serial = 2, conn_ftdi = 3 };

    explicit QMultiIODev(QObject *parent = nullptr);
    ~QMultiIODev() override;

    // Replaces the present device by the one the string describes; false
    // (and no device) when the string describes none.
    bool create_device(const QString &conn_str);
    bool open(QIODevice::OpenMode mode);
    void close();
    qint64 write(const char *data, qint64 len);
    void flush();
    // What a connected TCP link holds unread in the system right now, without waiting and without a turn of the
    // event loop: bytes read into buf (at most max), 0 when nothing is there, -1 when this device cannot be
    // read that way at the moment (another kind, bytes already buffered by the device, end of stream or an
    // error): then its readyRead tells, as usual.
    qint64 read_waiting(char *buf, qint64 max);

    bool is_open() const;
    bool is_connected() const;
    QString device_name() const;
    QString error_string() const;
    QIODevice *get_device() const { return device; }

    static QString conn_type_name(int type);
    static QStringList conn_type_names();
    static int conn_type_id(const QString &name);
    static int conn_type_of(const QObject *dev);

signals:
    void readyRead();
    void writed(qlonglong bytes);
    void connected();
    void disconnected();
    // The open device broke down (a serial port whose device went away) and
    // has been closed; the text says why. Emitted once per failure.
    void failed(QString error);

private:
    void on_serial_error(int error);

    // The native descriptor of a connected TCP socket whose own buffers are empty, else -1.
    int direct_descriptor() const;

    QIODevice *device = nullptr;
    // The kind of the present device, or -1.
    int device_type = -1;
    bool failing = false;
    // Why the last open was refused before the device was asked, if it was.
    QString open_error;
};
