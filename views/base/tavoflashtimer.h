#pragma once
// The application-wide blink clock, so every flashing alarm flashes in step.
#include <QObject>
#include <QTimer>

class TavoFlashTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int interval_ms = 333;

    // The one instance, made in the GUI thread on first use and kept to the end of the process.
    static TavoFlashTimer *instance();

    // Starts the clock unless it runs; a running clock keeps its phase.
    void start();
    void stop();
    bool is_active() const { return timer.isActive(); }
    int interval() const { return timer.interval(); }
    bool is_flash_on() const { return (ticks & 1) != 0; }

signals:
    void flash(bool flash_on);

private slots:
    void on_timeout();

private:
    TavoFlashTimer();

    QTimer timer;
    qint32 ticks = 0;
};
