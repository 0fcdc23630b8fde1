#pragma once
// One stage of a method; its layout is also the wire layout (little-endian).
#include <QtGlobal>
#include <cstddef>

namespace tavo {

#pragma pack(push, 1)
struct stage_t
{
    static constexpr quint8 marker_value = 0x55;

    quint8 marker = marker_value;
    quint8 type = 0; // stage_type
    quint8 finish_flags = 0; // finish_flag bits
    // Rates are fractions of the header quantity, ×10000.
    quint16 ch_cur_rate = 0;
    quint16 ch_volt_rate = 0;
    quint16 dis_cur_rate = 0;
    quint16 dis_volt_rate = 0;
    quint8 ch_duration = 0; // impulse stage, s
    quint8 dis_duration = 0; // impulse stage, s
    quint16 finish_current_rate = 0;
    quint16 finish_voltage_rate = 0;
    quint16 finish_delta_volt_rate = 0;
    quint16 finish_temper = 0; // °C ×100
    quint16 finish_capacity_rate = 0;
    quint8 finish_hours = 0;
    quint8 finish_minutes = 0;
    quint8 finish_seconds = 0;
    quint8 pos = 0; // counted from 1
    quint8 stage_flags = 0; // stage_flag bits
    // Library id of the stage; on the wire it carries the method's id.
    quint16 id = 0;
    quint16 finish_cell_volt = 0; // V ×100
};
#pragma pack(pop)

// The record is exchanged with modules byte for byte, and only a
// little-endian host lays the multi-byte fields out as they travel.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "stage_t is copied to the wire unchanged");
static_assert(offsetof(stage_t, marker) == 0, "stage_t layout");
static_assert(offsetof(stage_t, type) == 1, "stage_t layout");
static_assert(offsetof(stage_t, finish_flags) == 2, "stage_t layout");
static_assert(offsetof(stage_t, ch_cur_rate) == 3, "stage_t layout");
static_assert(offsetof(stage_t, ch_volt_rate) == 5, "stage_t layout");
static_assert(offsetof(stage_t, dis_cur_rate) == 7, "stage_t layout");
static_assert(offsetof(stage_t, dis_volt_rate) == 9, "stage_t layout");
static_assert(offsetof(stage_t, ch_duration) == 11, "stage_t layout");
static_assert(offsetof(stage_t, dis_duration) == 12, "stage_t layout");
static_assert(offsetof(stage_t, finish_current_rate) == 13, "stage_t layout");
static_assert(offsetof(stage_t, finish_voltage_rate) == 15, "stage_t layout");
static_assert(offsetof(stage_t, finish_delta_volt_rate) == 17, "stage_t layout");
static_assert(offsetof(stage_t, finish_temper) == 19, "stage_t layout");
static_assert(offsetof(stage_t, finish_capacity_rate) == 21, "stage_t layout");
static_assert(offsetof(stage_t, finish_hours) == 23, "stage_t layout");
static_assert(offsetof(stage_t, finish_minutes) == 24, "stage_t layout");
static_assert(offsetof(stage_t, finish_seconds) == 25, "stage_t layout");
static_assert(offsetof(stage_t, pos) == 26, "stage_t layout");
static_assert(offsetof(stage_t, stage_flags) == 27, "stage_t layout");
static_assert(offsetof(stage_t, id) == 28, "stage_t layout");
static_assert(offsetof(stage_t, finish_cell_volt) == 30, "stage_t layout");
static_assert(sizeof(stage_t) == 32, "stage_t is 32 bytes on the wire");

} // namespace tavo
