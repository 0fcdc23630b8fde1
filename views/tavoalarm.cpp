/*
 * Loops a sound until stopped, and keeps the loaded player while the same resource is asked for
 * again.
 */
#include "tavoalarm.h"

#include <QSound>

TavoAlarm::TavoAlarm() = default;

TavoAlarm::~TavoAlarm() = default;

void TavoAlarm::play(const QString &resource)
{
    if (!sound || sound->fileName() != resource) {
        sound = std::make_unique<QSound>(resource);
        sound->setLoops(QSound::Infinite);
    }
    sound->play();
}

void TavoAlarm::stop()
{
    if (sound)
        sound->stop();
}
