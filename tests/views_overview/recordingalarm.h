#pragma once
// Remembers what the indicator asked to play, and each stop as "stop", instead of playing; and the run-end notices
// it was given instead of showing them.
#include "tavoalarm.h"
#include "tavonotifier.h"

#include <QList>
#include <QStringList>

namespace overview_testing {

class RecordingAlarm : public TavoAlarm
{
public:
    explicit RecordingAlarm(QStringList *played, QStringList *stops = nullptr)
        : played(played)
        , stops(stops)
    { }
    void play(const QString &resource) override { played->append(resource); }
    void stop() override
    {
        if (stops)
            stops->append(QStringLiteral("stop"));
    }

private:
    QStringList *played;
    QStringList *stops;
};

class RecordingNotifier : public TavoNotifier
{
public:
    explicit RecordingNotifier(QList<run_notice> *told)
        : told(told)
    { }
    void notify(const run_notice &notice) override { told->append(notice); }

private:
    QList<run_notice> *told;
};

} // namespace overview_testing
