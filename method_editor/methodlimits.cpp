/*
 * Finds the extremes in two passes. The first turns each stage's charge and discharge rates into
 * absolute values against the method header; the second walks these parts once and updates all
 * four limits together.
 */
#include "methodlimits.h"

#include "rates.h"
#include "stagekinds.h"

#include <optional>

namespace {

struct part
{
    double voltage = 0.0;
    double current = 0.0;
    int stage = 0;
};

} // namespace

method_limits_t find_method_limits(const tavo::method_full_t &method)
{
    const tavo::method_t &m = method.method;
    const size_t n = method.stages.size();
    // Charge parts at [0, n), discharge parts at [n, 2n).
    std::vector<std::optional<part>> parts(2 * n);
    // A stage that both charges and discharges fills two slots, one that does neither leaves both
    // empty. With two stages, the discharge of stage 1 sits at index 2, behind the charge of stage
    // 2 at index 1.
    for (size_t i = 0; i < n; ++i) {
        const tavo::stage_t &s = method.stages[i];
        const int number = int(i) + 1;
        if (tavo::stage_charges(s.type))
            parts[i] = part { tavo::rate_record_to_absolute(s.ch_volt_rate, m.voltage),
                tavo::rate_record_to_absolute(s.ch_cur_rate, m.current), number };
        if (tavo::stage_discharges(s.type))
            parts[n + i] = part { tavo::rate_record_to_absolute(s.dis_volt_rate, m.voltage),
                tavo::rate_record_to_absolute(s.dis_cur_rate, m.current), number };
    }

    method_limits_t limits;
    // The first part is taken whatever better says, because the limit's initial 0.0 is no real
    // value. With 14.4 V and then 10.8 V, u_min takes 14.4 although it is not below 0.0, then 10.8
    // replaces it. The strict comparisons below keep the earlier part on a tie.
    const auto consider = [](method_limit_t &limit, double value, double other, int stage, bool better) {
        if (limit.found && !better)
            return;
        limit = method_limit_t { true, stage, value, other };
    };
    for (const std::optional<part> &p : parts) {
        if (!p)
            continue;
        consider(limits.u_max, p->voltage, p->current, p->stage, p->voltage > limits.u_max.value);
        consider(limits.u_min, p->voltage, p->current, p->stage, p->voltage < limits.u_min.value);
        consider(limits.i_max, p->current, p->voltage, p->stage, p->current > limits.i_max.value);
        consider(limits.i_min, p->current, p->voltage, p->stage, p->current < limits.i_min.value);
    }
    return limits;
}
