/*
 * Words the outcome of a run as a one-line summary and a longer body, and writes both to the debug
 * log.
 */
#include "tavonotifier.h"

#include <QCoreApplication>
#include <QDebug>

QString run_notice::summary() const
{
    return QStringLiteral("%1 — %2").arg(channel, result);
}

QString run_notice::body() const
{
    QStringList lines;
    // The battery line is present even without a battery, so the body is never empty.
    lines << (battery.isEmpty() ? QCoreApplication::translate("TavoNotifier", "АКБ не указана")
                                : QCoreApplication::translate("TavoNotifier", "АКБ %1").arg(battery));
    if (!method.isEmpty())
        lines << QCoreApplication::translate("TavoNotifier", "Метод: %1").arg(method);
    return lines.join(QLatin1Char('\n'));
}

TavoNotifier::~TavoNotifier() = default;

void TavoNotifier::notify(const run_notice &notice)
{
    qDebug().noquote() << notice.summary() << notice.body();
}
