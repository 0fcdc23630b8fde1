#include "qmultiodevworker.h"

#include "logging.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <utility>

QMultioDevWorker::QMultioDevWorker()
    : thread(new QThread)
    , wdg_timer(new QTimer(this))
    , iodev(new QMultiIODev(this))
{
    // The system's name for the thread, so that its CPU time can be told from the others'.
    thread->setObjectName(QStringLiteral("link"));
    connect(iodev, &QMultiIODev::readyRead, this, &QMultioDevWorker::sl_ready_read);
    connect(iodev, &QMultiIODev::writed, this, &QMultioDevWorker::sl_writed);
    connect(iodev, &QMultiIODev::connected, this, &QMultioDevWorker::sl_connected);
    connect(iodev, &QMultiIODev::disconnected, this, &QMultioDevWorker::sl_disconnected);
    connect(iodev, &QMultiIODev::failed, this, &QMultioDevWorker::sl_failed);
    connect(thread, &QThread::finished, this, &QMultioDevWorker::sl_finished, Qt::DirectConnection);
    connect(thread, &QThread::started, this, &QMultioDevWorker::sl_started, Qt::DirectConnection);
    connect(this, &QMultioDevWorker::sig_dev_wite, this, &QMultioDevWorker::sl_dev_write);
    connect(wdg_timer, &QTimer::timeout, this, &QMultioDevWorker::sl_wcdg_timer);
    // Moves iodev and the timer too: they are children.
    moveToThread(thread);
}

QMultioDevWorker::~QMultioDevWorker()
{
    stop();
    delete thread;
}

bool QMultioDevWorker::set_connection_string(const QString &s)
{
    {
        QMutexLocker locker(&mutex);
        if (s == conn_str)
            return false;
    }
    if (is_running()) {
        stop();
        {
            QMutexLocker locker(&mutex);
            conn_str = s;
        }
        start();
    } else {
        QMutexLocker locker(&mutex);
        conn_str = s;
    }
    return true;
}

qint64 QMultioDevWorker::write(const char *data, qint64 len)
{
    if (!iodev->is_open())
        return 0;
    const qint64 n = iodev->write(data, len);
    iodev->flush();
    return n;
}

bool QMultioDevWorker::open_device()
{
    set_reads_deferred(false);
    watchdog_reload();
    // A new device replaces any old one, which goes without a word if it still held unwritten data.
    if (is_connected())
        set_connected(false);
    QString text;
    bool ok = false;
    if (!iodev->create_device(connection_string())) {
        text = tr("Error create device");
    } else {
        iodev->get_device()->moveToThread(thread);
        ok = iodev->open(QIODevice::ReadWrite);
        if (!ok)
            text = iodev->error_string();
    }
    emit sig_device_error(text);
    return ok;
}

// Not under the mutex: closing may emit disconnected(), whose handlers take the connection's own lock, and that
// lock is always taken before this one. Only this thread touches the device anyway.
void QMultioDevWorker::close_device()
{
    set_reads_deferred(false);
    if (!iodev->is_open())
        return;
    iodev->close();
    watchdog_reload();
    // A socket deleted while it still held unwritten data never says it disconnected.
    if (is_connected())
        set_connected(false);
}

void QMultioDevWorker::set_connected(bool value)
{
    watchdog_reload();
    {
        QMutexLocker locker(&mutex);
        if (connected == value)
            return;
        connected = value;
    }
    emit sig_connect(value);
}

void QMultioDevWorker::on_received(const QByteArray &) { }

void QMultioDevWorker::on_thread_finished()
{
    close_device();
}

void QMultioDevWorker::on_thread_started()
{
    open_device();
    wdg_timer->start(watchdog_interval());
}

void QMultioDevWorker::on_written(qint64) { }

void QMultioDevWorker::start()
{
    QMutexLocker locker(&mutex);
    if (!conn_str.isEmpty() && !thread->isRunning())
        thread->start(QThread::InheritPriority);
}

void QMultioDevWorker::stop()
{
    if (QThread::currentThread() == thread) {
        if (thread->isRunning()) {
            thread->quit();
            qCWarning(lcLink) << "link worker asked to wait for its own thread";
        }
        return;
    }
    ask_to_stop();
    // Waited for even when it no longer counts as running: a thread told to quit before (ask_to_stop) is not
    // running while it finishes, and it may still be closing its link then. Returns at once for a thread that
    // never started or has finished.
    thread->wait();
}

void QMultioDevWorker::ask_to_stop()
{
    if (thread->isRunning())
        thread->quit();
}

bool QMultioDevWorker::is_running() const
{
    return thread->isRunning();
}

bool QMultioDevWorker::is_open() const
{
    return iodev->is_open();
}

bool QMultioDevWorker::is_connected() const
{
    QMutexLocker locker(&mutex);
    return connected;
}

QString QMultioDevWorker::connection_string() const
{
    QMutexLocker locker(&mutex);
    return conn_str;
}

void QMultioDevWorker::set_reads_deferred(bool on)
{
    if (!on) {
        const QList<QPointer<QSocketNotifier>> held = std::exchange(deferred_notifiers, {});
        for (const QPointer<QSocketNotifier> &notifier : held) {
            if (notifier)
                notifier->setEnabled(true);
        }
        return;
    }
    QIODevice *dev = iodev->get_device();
    if (!own_event_loop || !dev || !deferred_notifiers.isEmpty())
        return;
    // A socket's or a serial port's read notifier sits below the device; enabled again, it fires at once when
    // something arrived meanwhile. Looked up once per device (a frame defers reads each time), and again when
    // one of them is gone or none was there yet.
    const bool stale = read_notifiers_of != dev || read_notifiers.isEmpty()
        || std::any_of(read_notifiers.cbegin(), read_notifiers.cend(),
            [](const QPointer<QSocketNotifier> &n) { return n.isNull(); });
    if (stale) {
        read_notifiers.clear();
        read_notifiers_of = dev;
        const QList<QSocketNotifier *> notifiers = dev->findChildren<QSocketNotifier *>();
        for (QSocketNotifier *notifier : notifiers) {
            if (notifier->type() == QSocketNotifier::Read)
                read_notifiers.append(notifier);
        }
    }
    for (const QPointer<QSocketNotifier> &notifier : qAsConst(read_notifiers)) {
        if (notifier->isEnabled()) {
            notifier->setEnabled(false);
            deferred_notifiers.append(notifier);
        }
    }
}

bool QMultioDevWorker::watchdog_tick()
{
    // Below zero only before the first reload; still counts as run out.
    return wdg_counter.fetchAndSubOrdered(1) - 1 <= 0;
}

void QMultioDevWorker::watchdog_reload()
{
    wdg_counter.storeRelease(wdg_reload);
}

void QMultioDevWorker::sl_ready_read()
{
    QIODevice *dev = iodev->get_device();
    if (!dev)
        return;
    const QByteArray data = dev->readAll();
    if (data.isEmpty())
        return;
    emit sig_receive(data);
    on_received(data);
}

bool QMultioDevWorker::read_waiting()
{
    QByteArray data;
    char chunk[4096];
    for (;;) {
        const qint64 got = iodev->read_waiting(chunk, qint64(sizeof chunk));
        if (got <= 0)
            break;
        data.append(chunk, int(got));
        if (got < qint64(sizeof chunk))
            break;
    }
    if (data.isEmpty())
        return false;
    emit sig_receive(data);
    on_received(data);
    return true;
}

void QMultioDevWorker::sl_writed(qlonglong bytes)
{
    on_written(bytes);
}

void QMultioDevWorker::sl_connected()
{
    set_connected(true);
}

void QMultioDevWorker::sl_disconnected()
{
    set_connected(false);
}

void QMultioDevWorker::sl_finished()
{
    wdg_timer->stop();
    on_thread_finished();
}

void QMultioDevWorker::sl_started()
{
    const QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
    own_event_loop = loop && !loop->inherits("QEventDispatcherGlib");
    on_thread_started();
}

void QMultioDevWorker::sl_dev_write(QByteArray data)
{
    write(data.constData(), data.size());
}

void QMultioDevWorker::sl_wcdg_timer()
{
    if (!watchdog_tick())
        return;
    if (is_open())
        close_device();
    else
        open_device();
}

void QMultioDevWorker::sl_failed(QString error)
{
    emit sig_device_error(error);
}
