#pragma once
// Where the station keeps its run log.
#include <QString>

namespace runlog {

// data/runlog.db3 in the station's data folder.
QString runlog_path();

} // namespace runlog
