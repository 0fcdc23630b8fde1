#pragma once
// Remembers what the indicator asked to play instead of playing it.
#include "tavoalarm.h"

#include <QStringList>

namespace overview_testing {

class RecordingAlarm : public TavoAlarm
{
public:
    explicit RecordingAlarm(QStringList *played)
        : played(played)
    { }
    void play(const QString &resource) override { played->append(resource); }

private:
    QStringList *played;
};

} // namespace overview_testing
