#pragma once
// Reads the run log from the calling thread over a read-only connection of its own.
#include "runlogtypes.h"

#include <QString>

namespace runlog {

class RunReader
{
public:
    explicit RunReader(const QString &path);
    ~RunReader();
    RunReader(const RunReader &) = delete;
    RunReader &operator=(const RunReader &) = delete;

    bool is_open() const;
    QString error() const { return m_error; }

    QVector<run_info> channel_runs(const QString &connection, int channel);
    run_info run(qint64 id);
    // The run's own columns, without counting its samples: cheap enough to ask every second.
    run_info run_header(qint64 id);
    // The newest run of the channel, 0 when there is none.
    qint64 last_run_id(const QString &connection, int channel);
    // The newest run of the channel (open or not); id 0 when there is none.
    run_info last_run(const QString &connection, int channel);
    samples_t samples(qint64 run, qint64 from_ms = 0);

private:
    bool ensure_open();

    QString m_path;
    QString m_name;
    QString m_error;
    bool m_open = false;
};

} // namespace runlog
