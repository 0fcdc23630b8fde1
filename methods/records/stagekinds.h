#pragma once
// Stage types, finish conditions, stage options and the two library kinds,
// with the names the operator sees.
#include <QString>
#include <QtGlobal>

namespace tavo {

// Bit 0 of a type means the stage charges, bit 1 that it discharges.
enum stage_type : quint8 {
    stage_pause = 0,
    stage_charge = 1,
    stage_discharge = 2,
    stage_impulse = 3,
};

// A stage ends when any of its active conditions is met.
enum finish_flag : quint8 {
    finish_by_time = 0x01,
    finish_by_current = 0x02,
    finish_by_voltage = 0x04,
    finish_by_delta_voltage = 0x08,
    finish_by_temperature = 0x10,
    finish_by_capacity = 0x20,
    finish_by_cell_voltage = 0x40,
};

enum stage_flag : quint8 {
    stage_capacity_measure = 0x01,
    stage_state_check = 0x02,
};

// Library kind: 0 is the power-source library, any other value the charger
// library. A channel's mode (0 source, 1 charger) serves as the kind.
enum library_kind : int {
    library_source = 0,
    library_charger = 1,
};

inline bool stage_charges(int type)
{
    return (type & stage_charge) != 0;
}
inline bool stage_discharges(int type)
{
    return (type & stage_discharge) != 0;
}

// Name of a stage type as the given library calls it; empty for a type
// outside 0..3.
QString stage_type_name(int type, int kind = library_charger);

// Name of one stage_flag bit; empty for any other value.
QString stage_flag_name(int flag);

// Connection and file name of a library: "pmethods" or "cmethods".
QString library_name(int kind);

} // namespace tavo
