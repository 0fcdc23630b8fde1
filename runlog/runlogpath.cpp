#include "runlogpath.h"

#include "paths.h"

namespace runlog {

QString runlog_path()
{
    // No embedded copy exists: the recorder creates the file.
    return data_file_path(QStringLiteral("runlog"));
}

} // namespace runlog
