#pragma once
// Plain values of the run log, shared by the recorder, the readers and the views.
#include <QMetaType>
#include <QString>
#include <QVector>

#include <limits>

namespace runlog {

enum end_state : int {
    run_open = 0,
    run_finished = 1,
    // Left open by a station that stopped or crashed, and not running on the module when it came back.
    run_interrupted = 2,
};

struct run_info
{
    qint64 id = 0;
    QString connection;
    int channel = 0;
    QString method_name;
    int method_id = -1; // -1 when unknown
    double battery_voltage = std::numeric_limits<double>::quiet_NaN();
    double battery_capacity = std::numeric_limits<double>::quiet_NaN();
    qint64 started = 0; // ms since the epoch
    qint64 ended = 0; // 0 while open
    int end_mode = -1;
    int error = 0;
    int state = run_open;
    double last_capacity = std::numeric_limits<double>::quiet_NaN();
    qint64 sample_count = 0;
};

struct sample
{
    qint64 t = 0; // ms since the epoch
    double voltage = std::numeric_limits<double>::quiet_NaN(); // V
    double current = std::numeric_limits<double>::quiet_NaN(); // A
    double capacity = std::numeric_limits<double>::quiet_NaN(); // A·h
    double temperature = std::numeric_limits<double>::quiet_NaN(); // °C, only when polled
    int stage = 0;
    int cycle = 0;
    int mode = 0;
};

using samples_t = QVector<sample>;

} // namespace runlog

Q_DECLARE_METATYPE(runlog::run_info)
