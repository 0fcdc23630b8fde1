#include "tavocharthistory.h"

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
    voltage.resize(n);
    current.resize(n);
    for (int k = 0; k < n; ++k) {
        const sample &s = samples[first + std::size_t(k)];
        voltage[k] = QPointF(qreal(s.t), s.voltage);
        current[k] = QPointF(qreal(s.t), s.current);
    }
}
