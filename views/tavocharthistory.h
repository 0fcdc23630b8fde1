#pragma once
// The samples the live chart took for its minute: a plain buffer that forgets what the minute no longer needs.
#include <QPointF>
#include <QVector>

#include <cstddef>
#include <deque>

class TavoChartHistory
{
public:
    struct sample
    {
        qint64 t; // ms since the epoch
        double voltage; // NaN while the channel has not reported it
        double current; // NaN likewise
    };

    void append(qint64 t, double voltage, double current) { samples.push_back({ t, voltage, current }); }
    void clear() { samples.clear(); }
    // Forgets the samples before t, keeping the last one before it so a line still reaches t.
    void trim_before(qint64 t);
    std::size_t size() const { return samples.size(); }
    bool empty() const { return samples.empty(); }
    const sample &at(std::size_t i) const { return samples.at(i); }

    // First sample a window opening at `from` needs: the last one before `from`, so the line reaches the
    // left edge. Walks back from the newest sample, so the cost follows the window, not the history.
    std::size_t window_start(qint64 from) const;
    // The samples from window_start(from) on, as points of the two lines.
    void window_points(qint64 from, QVector<QPointF> &voltage, QVector<QPointF> &current) const;

private:
    // A deque drops at the front and grows at the back without moving what it holds.
    std::deque<sample> samples;
};
