#include "tavoalarm.h"

#include <QSound>

TavoAlarm::~TavoAlarm() = default;

void TavoAlarm::play(const QString &resource)
{
    QSound::play(resource);
}
