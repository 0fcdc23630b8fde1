/*
 * Keeps one run and its samples in memory. A full load replaces whatever was held, and each
 * refresh then appends later rows and rereads the header until the run has an end.
 */
#include "runtrace.h"

#include "decimate.h"
#include "runreader.h"

#include <cstdlib>

namespace runlog {

void RunTrace::clear()
{
    m_run = run_info();
    m_samples.clear();
}

bool RunTrace::load(RunReader &reader, qint64 run)
{
    clear();
    m_run = reader.run(run);
    if (m_run.id == 0)
        return false;
    m_samples = reader.samples(run);
    return true;
}

void RunTrace::refresh(RunReader &reader)
{
    if (m_run.id == 0)
        return;
    // The read starts one past the last held time, 5001 after a last t of 5000, and at 0 when
    // nothing is held.
    const qint64 from = m_samples.isEmpty() ? 0 : m_samples.last().t + 1;
    const samples_t more = reader.samples(m_run.id, from);
    m_samples += more;
    if (m_run.ended == 0) {
        const run_info now = reader.run_header(m_run.id);
        if (now.id != 0)
            m_run = now;
    }
}

int RunTrace::nearest(qint64 t) const
{
    if (m_samples.isEmpty())
        return -1;
    const int i = first_at_or_after(m_samples, t);
    if (i >= m_samples.size())
        return m_samples.size() - 1;
    // On a tie the earlier sample wins: with samples at 1000 and 2000, t = 1500 gives index 0.
    if (i > 0 && std::llabs(m_samples[i - 1].t - t) <= std::llabs(m_samples[i].t - t))
        return i - 1;
    return i;
}

} // namespace runlog
