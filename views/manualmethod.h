#pragma once
// The one-stage method an operator builds on the control panel, and the time-limit text both method views show.
#include "method_full_t.h"

#include <QString>

// "Ручной <direction>", the name of a manual method.
QString manual_method_name(const QString &direction);

// Writes a name into the 33-byte field in the device encoding, the rest filled with fill.
void set_method_name_filled(tavo::method_t &method, const QString &name, char fill);

// Reads "h:m:s" as the panel's time field holds it: a missing or unreadable part is 0, and a part beyond a byte
// is held at 255 rather than wrapped, so a long limit never turns into a short one.
void set_time_limit_from_text(tavo::method_t &method, const QString &text);

// "hh:mm:ss" of the method's limit, or "∞" when it has none.
QString method_time_limit_text(const tavo::method_t &method);

struct manual_method_values
{
    bool charge = true;
    QString direction_text; // text of the direction button, for the name
    double voltage = 0.0; // V
    double current = 0.0; // A, signed as the panel shows it
    QString time_limit;
    int cycles = 1;
};

// One stage charging or discharging at the given limits, identifier "none" (the engine installs it as manual).
tavo::method_full_t make_manual_method(const manual_method_values &values);
