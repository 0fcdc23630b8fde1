#pragma once
// Parameter values by code, ascending: what a channel holds and what the
// change notifications carry across threads.
#include "param_variant.h"

#include <QMap>
#include <QMetaType>

namespace tavo {

using params_list_t = QMap<int, param_variant>;

// Makes the value types usable in queued signals under the names
// "tavo::param_variant" and "tavo::params_list_t". Safe to call more than once.
void register_param_types();

} // namespace tavo
