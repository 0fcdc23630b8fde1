#include "tavoflashtimer.h"

TavoFlashTimer *TavoFlashTimer::instance()
{
    static TavoFlashTimer clock;
    return &clock;
}

TavoFlashTimer::TavoFlashTimer()
{
    connect(&timer, &QTimer::timeout, this, &TavoFlashTimer::on_timeout);
}

void TavoFlashTimer::start()
{
    if (!timer.isActive())
        timer.start(interval_ms);
}

void TavoFlashTimer::stop()
{
    if (timer.isActive())
        timer.stop();
}

void TavoFlashTimer::on_timeout()
{
    // Never reset: a restart goes on with the phase where it stopped.
    ++ticks;
    emit flash(is_flash_on());
}
