/*
 * Sends a run notice over the session bus without waiting for the answer to it, and hands a line
 * of text to the fallback when that fails. notify first asks service_present; with no service the
 * fallback gets the line at once. Otherwise the call goes out and a watcher reports later, so the
 * fallback may also be called some seconds after notify has returned.
 */
#include "desktopnotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
// Urgency levels of the notification hints.
constexpr uchar urgency_normal = 1;
constexpr uchar urgency_critical = 2;
// A busy desktop must not keep a notice from the status bar for long.
constexpr int reply_timeout_ms = 5000;
} // namespace

DesktopNotifier::DesktopNotifier(fallback_t fallback, QObject *parent)
    : QObject(parent)
    , fallback(std::move(fallback))
{ }

bool DesktopNotifier::service_present() const
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(service).value())
        return true;
    // A daemon that the bus starts on the first call is not registered until then.
    return bus.interface()->activatableServiceNames().value().contains(service);
}

void DesktopNotifier::notify(const run_notice &notice)
{
    const QString line = QStringLiteral("%1; %2").arg(notice.summary(), QString(notice.body()).replace('\n', "; "));
    if (!service_present()) {
        if (fallback)
            fallback(line);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    QVariantMap hints;
    // Both levels are uchar so that the hint travels as a byte, the type the service expects.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(notice.fault ? urgency_critical : urgency_normal));
    // The casts fix the D-Bus types: an unsigned id, where 0 asks for a new notice, and a signed
    // timeout, where -1 leaves the duration to the desktop.
    call << QCoreApplication::applicationName() << uint(0)
         << (notice.fault ? QStringLiteral("dialog-warning") : QStringLiteral("dialog-information"))
         << notice.summary() << notice.body() << QStringList() << hints << int(-1);
    auto *watcher
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, reply_timeout_ms), this);
    const fallback_t to_status = fallback;
    // With this as the context, an answer that comes after the notifier is gone runs nothing.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, to_status, line] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        qDebug().noquote() << watcher->error().message();
        if (to_status)
            to_status(line);
    });
}
