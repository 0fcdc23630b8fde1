#pragma once
// A byte device on an adapter driven through the D2XX library, polled by a
// timer of its own because the library has no readiness notification.
#include "d2xx.h"

#include <QIODevice>
#include <QStringList>

class QFtdiDevice : public QIODevice
{
    Q_OBJECT
public:
    struct params_t
    {
        QString name; // the adapter's serial number
        quint32 baud = 921600;
        quint8 data_bits = 8;
        quint8 stop_bits = 0;
        quint8 parity = 0;
        quint16 flow = 0;
        quint8 xon = 0;
        quint8 xoff = 0;
    };

    explicit QFtdiDevice(QObject *parent = nullptr);
    ~QFtdiDevice() override;

    void set_params(const QString &name, quint32 baud, quint8 data_bits, quint8 stop_bits, quint8 parity, quint16 flow,
        quint8 xon, quint8 xoff);
    const params_t &params() const { return prm; }
    int poll_interval() const { return poll_ms; }

    bool open(OpenMode mode) override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    qint64 pos() const override { return 0; }
    qint64 size() const override { return 0; }
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }
    bool atEnd() const override { return false; }
    qint64 bytesToWrite() const override { return 0; }

    // Serial numbers of the attached adapters.
    static QStringList device_names();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // Moves what the adapter has received into rx_data.
    void fetch();

    params_t prm;
    d2xx::handle_t handle = nullptr;
    QByteArray rx_data;
    int poll_ms = 10;
    int timer_id = 0;
};
