#pragma once
// The overview's alarm sound, behind a small interface so another player (or a test's recorder) can stand in.
#include <QString>

class TavoAlarm
{
public:
    static inline const QString alarm_sound = QStringLiteral(":/tavo/sounds/alarm.wav");

    virtual ~TavoAlarm();
    // Starts the sound and returns at once; a machine without an audio device stays silent.
    virtual void play(const QString &resource);
};
