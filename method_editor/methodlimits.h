#pragma once
// The highest and lowest voltage and current a method's stages set, each
// with the stage that sets it and the other quantity of that stage.
#include "method_full_t.h"

struct method_limit_t
{
    bool found = false;
    int stage = 0; // counted from 1
    double value = 0.0;
    double other = 0.0; // current at a voltage limit, voltage at a current limit
};

struct method_limits_t
{
    method_limit_t u_max;
    method_limit_t u_min;
    method_limit_t i_max;
    method_limit_t i_min;
};

// Charge parts come before discharge parts and earlier stages before later
// ones, so on equal values the first of them wins. Pauses set nothing.
method_limits_t find_method_limits(const tavo::method_full_t &method);
