#pragma once
// What the stages editor shows and stores: absolute values against the
// method header, the overall duration text, and the detail rows of a stage.
#include "method_t.h"
#include "stage_t.h"

#include <QList>
#include <QPair>
#include <QString>

namespace tavo {

// The longest duration the header's hour byte holds: 255:59:59.
constexpr qint64 max_method_duration = 255 * 3600 + 59 * 60 + 59;

// An absolute value (V, A, A·h) as a rate record of its base; a zero base
// gives 0. Values beyond the u16 field are held at its top instead of
// wrapping, so what is stored is never smaller than what was asked for.
quint16 editor_rate_record(double value, double base);
// Temperature and cell voltage in hundredths, held at the top of the field.
quint16 editor_centi_record(double value);

// "hhh:mm:ss" of the header's limit, normalised through seconds.
QString method_duration_text(const method_t &method);
// Seconds typed as "h:m:s" (missing parts 0), held at max_method_duration;
// clamped tells whether the text asked for more.
qint64 duration_from_text(const QString &text, bool *clamped = nullptr);

// Label and value of each detail row of a stage, in display order: charge
// set point (and pulse time), discharge set point (and pulse time), then each
// active finish condition.
QList<QPair<QString, QString>> stage_details(const stage_t &stage, const method_t &method, int kind);

} // namespace tavo
