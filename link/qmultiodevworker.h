#pragma once
// Runs one link in a thread of its own: opens it when the thread starts,
// reopens it when the watchdog runs out, and republishes its traffic as signals.
#include "qmultiiodev.h"

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

class QMultioDevWorker : public QObject
{
    Q_OBJECT
public:
    // No parent: the worker moves itself into its thread. A subclass calls
    // stop() in its own destructor so its hooks still run when the link closes.
    QMultioDevWorker();
    ~QMultioDevWorker() override;

    // Any thread; restarts a running link when the string changed.
    virtual bool set_connection_string(const QString &s);
    // The calls below run in the worker's thread.
    virtual qint64 write(const char *data, qint64 len);
    virtual bool open_device();
    virtual void close_device();
    virtual void set_connected(bool value);

    // Any thread, except stop() from the worker's own thread.
    void start();
    void stop();
    // Asks the thread to finish without waiting for it: several links then close at the same time, and stop()
    // waits for each.
    void ask_to_stop();
    bool is_running() const;
    bool is_connected() const;
    QString connection_string() const;

    // Worker's thread only.
    bool is_open() const;
    QMultiIODev *get_iodev() const { return iodev; }

    // Worker's thread. While deferred, what arrives waits in the system's buffer and wakes no one; it is read,
    // and readyRead comes, as soon as deferral ends. A caller that knows nothing is due before a moment of its own
    // saves the thread a wake-up that way. Devices that announce arrivals otherwise are not affected, nor a thread
    // that runs GLib's event loop: that loop wakes itself whenever a notifier is switched, so nothing is saved,
    // and it does not reliably see a notifier switched back on from a timer's handler.
    void set_reads_deferred(bool on);
    bool reads_deferred() const { return !deferred_notifiers.isEmpty(); }
    // Worker's thread. Takes what the link holds unread right now, as readyRead would, without a turn of the
    // event loop; true when something came. Only a TCP link is read that way; others tell by readyRead.
    bool read_waiting();

    bool watchdog_tick();
    void watchdog_reload();
    // Period of the watchdog tick; applies from the next start.
    void set_watchdog_interval(int ms) { wdg_interval.storeRelaxed(ms); }
    int watchdog_interval() const { return wdg_interval.loadRelaxed(); }

signals:
    void sig_receive(QByteArray rcv_data);
    void sig_connect(bool connected);
    void sig_device_error(QString error);
    void sig_dev_wite(QByteArray data);

protected:
    virtual void on_received(const QByteArray &data);
    virtual void on_thread_finished();
    virtual void on_thread_started();
    virtual void on_written(qint64 bytes);

    mutable QRecursiveMutex mutex;
    // Owned, but not a child: moving the worker into it would move it into itself.
    QThread *const thread;
    QTimer *wdg_timer;

private slots:
    void sl_ready_read();
    void sl_writed(qlonglong bytes);
    void sl_connected();
    void sl_disconnected();
    void sl_finished();
    void sl_started();
    void sl_dev_write(QByteArray data);
    void sl_wcdg_timer();
    void sl_failed(QString error);

private:
    QList<QPointer<QSocketNotifier>> deferred_notifiers;
    // The read notifiers found below the device read_notifiers_of.
    QList<QPointer<QSocketNotifier>> read_notifiers;
    QPointer<QIODevice> read_notifiers_of;
    // The thread runs Qt's own event loop (see set_reads_deferred).
    bool own_event_loop = false;
    QString conn_str;
    bool connected = false;
    QMultiIODev *iodev;
    QAtomicInt wdg_counter { 0 };
    const int wdg_reload = 3;
    QAtomicInt wdg_interval { 1000 };
};
