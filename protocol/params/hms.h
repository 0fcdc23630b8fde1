#pragma once
// Times held as three bytes [seconds, minutes, hours] and the
// "hours:minutes:seconds" text the forms use for them.
#include "param_variant.h"

#include <QString>

namespace tavo {

// "009:09:09": hours to 3 digits, minutes and seconds to 2.
QString hms_to_text(const hms_t &hms);

// Reads "h:m:s"; missing parts are 0, a part that is not a number reads 0,
// each is kept to its low 8 bits and anything after a third ":" is ignored.
hms_t text_to_hms(const QString &text);

} // namespace tavo
