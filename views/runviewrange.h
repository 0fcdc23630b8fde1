#pragma once
// The time span a whole-run chart shows: the full run, or a part of it the user zoomed to or panned along.
#include <QtGlobal>

class RunViewRange
{
public:
    // The shortest span a zoom can reach, so a view never shrinks to nothing.
    static constexpr qint64 min_span_ms = 2000;

    // The run's whole time; a view that is not zoomed follows it as the run grows.
    void set_full(qint64 from, qint64 to);
    bool zoomed() const { return m_zoomed; }
    qint64 from() const { return m_zoomed ? m_from : m_full_from; }
    qint64 to() const { return m_zoomed ? m_to : m_full_to; }
    qint64 full_from() const { return m_full_from; }
    qint64 full_to() const { return m_full_to; }

    // factor < 1 zooms in around `at`, keeping `at` where it is on screen.
    void zoom(double factor, qint64 at);
    void zoom_to(qint64 a, qint64 b);
    // Moves the span by dt, kept inside the run.
    void pan(qint64 dt);
    void reset() { m_zoomed = false; }

private:
    void set_span(qint64 from, qint64 to);

    qint64 m_full_from = 0;
    qint64 m_full_to = 0;
    qint64 m_from = 0;
    qint64 m_to = 0;
    bool m_zoomed = false;
};
