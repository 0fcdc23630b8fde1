#pragma once
// Min/max decimation: a run of any length drawn with at most two points per pixel column, every extreme kept.
#include "runlogtypes.h"

#include <QPointF>
#include <QVector>

namespace runlog {

// The samples of one value between from_ms and to_ms cut into `columns` equal slices of time; each slice gives its
// lowest and highest point in time order (one point when they coincide). The last sample before from_ms and the
// first after to_ms are kept too, so the line reaches both edges. NaN values are skipped. x is ms since the epoch.
QVector<QPointF> decimate_min_max(
    const samples_t &samples, double sample::*value, qint64 from_ms, qint64 to_ms, int columns);

// The index of the first sample at or after t (samples in time order).
int first_at_or_after(const samples_t &samples, qint64 t);

} // namespace runlog
