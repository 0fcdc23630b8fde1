#pragma once
// Durations held as hours, minutes and seconds bytes, to and from seconds.
#include "method_t.h"
#include "stage_t.h"

#include <QtGlobal>

namespace tavo {

struct duration_parts
{
    quint8 hours = 0; // only the low 8 bits of larger hour counts
    quint8 minutes = 0;
    quint8 seconds = 0;
};

// A negative duration means none and splits as 0:00:00.
duration_parts split_duration(qint64 total_seconds);
qint64 join_duration(quint8 hours, quint8 minutes, quint8 seconds);
inline qint64 join_duration(const duration_parts &d)
{
    return join_duration(d.hours, d.minutes, d.seconds);
}

// The overall limit of a method (0 = none).
qint64 method_duration(const method_t &method);
void set_method_duration(method_t &method, qint64 total_seconds);

// The finish-by-time limit of a stage.
qint64 stage_finish_duration(const stage_t &stage);
void set_stage_finish_duration(stage_t &stage, qint64 total_seconds);

} // namespace tavo
