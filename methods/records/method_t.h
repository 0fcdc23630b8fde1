#pragma once
// Method header: the part of a method shared by all its stages.
#include <QtGlobal>
#include <cstddef>

namespace tavo {

#pragma pack(push, 1)
struct method_t
{
    static constexpr int name_size = 33;
    static constexpr quint8 marker_value = 0xAA;
    static constexpr quint16 no_id = 0xFFFF;

    quint8 marker = marker_value;
    // Device-encoded name, zero-padded; a full field has no terminating zero.
    char name[name_size] = {};
    double current = 0.0; // A
    double voltage = 0.0; // V
    quint8 hours = 0;
    quint8 minutes = 0;
    quint8 seconds = 0;
    quint8 cycles = 1; // 0 = unlimited
    quint8 stages_count = 0;
    quint16 id = no_id;
    double capacity = 0.0; // A·h, never negative
};
#pragma pack(pop)

static_assert(offsetof(method_t, marker) == 0, "method_t layout");
static_assert(offsetof(method_t, name) == 1, "method_t layout");
static_assert(offsetof(method_t, current) == 34, "method_t layout");
static_assert(offsetof(method_t, voltage) == 42, "method_t layout");
static_assert(offsetof(method_t, hours) == 50, "method_t layout");
static_assert(offsetof(method_t, minutes) == 51, "method_t layout");
static_assert(offsetof(method_t, seconds) == 52, "method_t layout");
static_assert(offsetof(method_t, cycles) == 53, "method_t layout");
static_assert(offsetof(method_t, stages_count) == 54, "method_t layout");
static_assert(offsetof(method_t, id) == 55, "method_t layout");
static_assert(offsetof(method_t, capacity) == 57, "method_t layout");
static_assert(sizeof(method_t) == 65, "method_t must be packed");

} // namespace tavo
