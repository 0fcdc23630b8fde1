#pragma once
// The report of a run names the battery the run took, without the operator picking it again.
#include "batterylookup.h"

class QComboBox;

// Puts the type and number lists on the battery; false (lists unchanged) when it is unknown or not listed.
bool pick_run_battery(QComboBox *type_box, QComboBox *number_box, const battery_info &battery);
