#pragma once
// What a view shows for a parameter value, chosen by its code.
#include "param_variant.h"

#include <QVariant>

namespace tavo {

// int, unsigned int, double or text depending on the code; an invalid
// QVariant when the value is empty or its size is out of range.
QVariant param_value(int code, const param_variant &value);

} // namespace tavo
