#pragma once
// Reads "number=text" tables shipped as UTF-8 resources.
#include <QMap>
#include <QString>

class QIODevice;

namespace tavo {

using text_table_t = QMap<uint, QString>;

// Reads every line of an open device. Lines without "=" are skipped, a number
// that does not parse counts as 0, the first line of a number wins, and text
// after a second "=" is dropped.
text_table_t read_text_table(QIODevice &device);

} // namespace tavo
