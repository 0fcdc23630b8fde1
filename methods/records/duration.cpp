/*
 * Converts between a count of seconds and the hour, minute and second bytes of method and stage
 * records, whose getters and setters build on join_duration and split_duration.
 */
#include "duration.h"

namespace tavo {

duration_parts split_duration(qint64 total_seconds)
{
    duration_parts d;
    if (total_seconds <= 0)
        return d;
    // 3725 s gives 1:02:05. Up to 255:59:59, which is 921599 s, join_duration gives the same count
    // back.
    d.hours = static_cast<quint8>(total_seconds / 3600);
    d.minutes = static_cast<quint8>(total_seconds % 3600 / 60);
    d.seconds = static_cast<quint8>(total_seconds % 60);
    return d;
}

// Bytes above 59 are accepted: 0:90:00 counts as 5400 s.
qint64 join_duration(quint8 hours, quint8 minutes, quint8 seconds)
{
    return qint64(hours) * 3600 + qint64(minutes) * 60 + seconds;
}

qint64 method_duration(const method_t &method)
{
    return join_duration(method.hours, method.minutes, method.seconds);
}

void set_method_duration(method_t &method, qint64 total_seconds)
{
    const duration_parts d = split_duration(total_seconds);
    method.hours = d.hours;
    method.minutes = d.minutes;
    method.seconds = d.seconds;
}

qint64 stage_finish_duration(const stage_t &stage)
{
    return join_duration(stage.finish_hours, stage.finish_minutes, stage.finish_seconds);
}

void set_stage_finish_duration(stage_t &stage, qint64 total_seconds)
{
    const duration_parts d = split_duration(total_seconds);
    stage.finish_hours = d.hours;
    stage.finish_minutes = d.minutes;
    stage.finish_seconds = d.seconds;
}

} // namespace tavo
