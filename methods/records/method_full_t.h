#pragma once
// A method header with its stages: the unit in which methods move around.
#include "method_t.h"
#include "stage_t.h"

#include <vector>

namespace tavo {

struct method_full_t
{
    method_t method;
    std::vector<stage_t> stages; // in pos order
};

} // namespace tavo
