/*
 * Thins a time series for plotting by keeping the lowest and highest value of each column of the
 * time window. Both functions rely on samples sorted by time, because the window's bounds are
 * found by binary search.
 */
#include "decimate.h"

#include <algorithm>
#include <cmath>

namespace runlog {

int first_at_or_after(const samples_t &samples, qint64 t)
{
    const auto it = std::lower_bound(
        samples.cbegin(), samples.cend(), t, [](const sample &s, qint64 value) { return s.t < value; });
    return int(it - samples.cbegin());
}

QVector<QPointF> decimate_min_max(
    const samples_t &samples, double sample::*value, qint64 from_ms, qint64 to_ms, int columns)
{
    QVector<QPointF> out;
    if (samples.isEmpty() || to_ms < from_ms || columns < 1)
        return out;
    const int first = first_at_or_after(samples, from_ms);
    const int end = first_at_or_after(samples, to_ms + 1);

    // The nearest valid neighbours outside the window are added too, so a line drawn through the
    // points reaches its edges.
    for (int i = first - 1; i >= 0; --i) {
        if (!std::isnan(samples[i].*value)) {
            out.append(QPointF(qreal(samples[i].t), samples[i].*value));
            break;
        }
    }
    // The extra 1 keeps the last index in range: for 0 to 999 ms and 10 columns, 999 * 10 / 1000
    // gives column 9.
    const double span = double(to_ms - from_ms) + 1.0;
    int i = first;
    while (i < end) {
        const int column = int(double(samples[i].t - from_ms) * columns / span);
        int lo = -1;
        int hi = -1;
        for (; i < end && int(double(samples[i].t - from_ms) * columns / span) == column; ++i) {
            const double v = samples[i].*value;
            if (std::isnan(v))
                continue;
            if (lo < 0 || v < samples[lo].*value)
                lo = i;
            if (hi < 0 || v > samples[hi].*value)
                hi = i;
        }
        // A column holding nothing but NaN adds no point.
        if (lo < 0)
            continue;
        // Ordering by index keeps the output in time order; a constant column gives one point.
        const int a = std::min(lo, hi);
        const int b = std::max(lo, hi);
        out.append(QPointF(qreal(samples[a].t), samples[a].*value));
        if (b != a)
            out.append(QPointF(qreal(samples[b].t), samples[b].*value));
    }
    for (int j = end; j < samples.size(); ++j) {
        if (!std::isnan(samples[j].*value)) {
            out.append(QPointF(qreal(samples[j].t), samples[j].*value));
            break;
        }
    }
    return out;
}

} // namespace runlog
