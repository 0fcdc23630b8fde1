#pragma once
// The overview's alarm sound, behind a small interface so another player (or a test's recorder) can stand in.
#include <QString>

#include <memory>

class QSound;

class TavoAlarm
{
public:
    static inline const QString alarm_sound = QStringLiteral(":/tavo/sounds/alarm.wav");

    TavoAlarm();
    virtual ~TavoAlarm();
    // Starts the sound, repeated until stop(), and returns at once; a machine without an audio device stays silent.
    virtual void play(const QString &resource);
    virtual void stop();

private:
    std::unique_ptr<QSound> sound;
};
