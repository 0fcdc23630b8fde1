/*
 * Holds either the full run or a zoomed part of it. Zooms and pans end in set_span, which settles
 * the width first and then shifts it inside the run.
 */
#include "runviewrange.h"

#include <algorithm>
#include <cmath>

void RunViewRange::set_full(qint64 from, qint64 to)
{
    m_full_from = from;
    m_full_to = std::max(to, from + min_span_ms);
}

void RunViewRange::set_span(qint64 from, qint64 to)
{
    qint64 span = std::max(to - from, min_span_ms);
    const qint64 full = m_full_to - m_full_from;
    // A span as wide as the run returns the view to following it.
    if (span >= full) {
        m_zoomed = false;
        return;
    }
    // Shifted, not cut: in a run of 0 to 10000, 9000 to 12000 becomes 7000 to 10000.
    from = std::clamp(from, m_full_from, m_full_to - span);
    m_from = from;
    m_to = from + span;
    m_zoomed = true;
}

void RunViewRange::zoom(double factor, qint64 at)
{
    // Written this way round, the test turns away NaN too.
    if (!(factor > 0))
        return;
    const qint64 a = from();
    const qint64 b = to();
    at = std::clamp(at, a, b);
    set_span(at - qint64(std::llround((at - a) * factor)), at + qint64(std::llround((b - at) * factor)));
}

void RunViewRange::zoom_to(qint64 a, qint64 b)
{
    if (b < a)
        std::swap(a, b);
    // A span narrower than the shortest one is widened around its middle.
    if (b - a < min_span_ms) {
        const qint64 mid = (a + b) / 2;
        a = mid - min_span_ms / 2;
        b = a + min_span_ms;
    }
    set_span(a, b);
}

void RunViewRange::pan(qint64 dt)
{
    if (!m_zoomed)
        return;
    set_span(m_from + dt, m_to + dt);
}
