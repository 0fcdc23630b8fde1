#pragma once
// One run held in memory for a chart: loaded once from the log, then only the rows added since are read.
#include "runlogtypes.h"

class QString;

namespace runlog {

class RunReader;

class RunTrace
{
public:
    void clear();
    // Loads the run whole; false when the log does not hold it.
    bool load(RunReader &reader, qint64 run);
    // Reads the samples committed since the last load or refresh, and the run's end once it has one.
    void refresh(RunReader &reader);

    const run_info &run() const { return m_run; }
    const samples_t &samples() const { return m_samples; }
    bool empty() const { return m_run.id == 0; }
    // Nearest sample to t, or -1 without samples.
    int nearest(qint64 t) const;

private:
    run_info m_run;
    samples_t m_samples;
};

} // namespace runlog
