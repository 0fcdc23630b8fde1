/*
 * Rounds by scaling, flooring and scaling back: 1.25 at one decimal becomes 12.5, then 13, then
 * 1.3.
 */
#include "format_fixed.h"

#include <cmath>

QString format_fixed(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Halves go towards +infinity: -2.5 -> -2, 2.5 -> 3.
    const double k = std::floor(x * scale + 0.5);
    double y = k / scale;
    if (std::fabs(y) <= 1e-12)
        y = 0.0;
    return QString::number(y, 'f', decimals);
}
