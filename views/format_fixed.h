#pragma once
// The number-to-text rule of the channel views: fixed decimals, halves rounded up, never a minus zero.
#include <QString>

QString format_fixed(double x, int decimals);
