#include "tavocharthistory.h"

#include <cmath>

std::size_t TavoChartHistory::window_start(qint64 from) const
{
    std::size_t i = samples.size();
    while (i > 0 && samples[i - 1].t >= from)
        --i;
    return i > 0 ? i - 1 : 0;
}

void TavoChartHistory::window_points(qint64 from, QVector<QPointF> &voltage, QVector<QPointF> &current) const
{
    const std::size_t first = window_start(from);
    const int n = int(samples.size() - first);
    voltage.clear();
    current.clear();
    voltage.reserve(n);
    current.reserve(n);
    for (std::size_t i = first; i < samples.size(); ++i) {
        const sample &s = samples[i];
        // A value not known yet is no point: a line drawn from 0 would show a value the channel never had.
        if (!std::isnan(s.voltage))
            voltage.append(QPointF(qreal(s.t), s.voltage));
        if (!std::isnan(s.current))
            current.append(QPointF(qreal(s.t), s.current));
    }
}

void TavoChartHistory::trim_before(qint64 t)
{
    while (samples.size() > 1 && samples[1].t < t)
        samples.pop_front();
}
