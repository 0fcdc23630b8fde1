#pragma once
// Run-end notices as desktop notifications through the session bus's notification service; without that service
// (or when it does not answer) the notice goes to the given fallback, the main window's status bar.
#include "tavonotifier.h"

#include <QObject>

#include <functional>

class DesktopNotifier : public QObject, public TavoNotifier
{
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    using fallback_t = std::function<void(const QString &text)>;
    explicit DesktopNotifier(fallback_t fallback, QObject *parent = nullptr);

    void notify(const run_notice &notice) override;

private:
    bool service_present() const;

    fallback_t fallback;
};
