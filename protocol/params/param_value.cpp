/*
 * Turns a parameter's raw value into a QVariant for display. display_kind sorts the code into a
 * kind, and param_value converts the value accordingly: numbers stay numbers, while times, lists
 * and triples become text.
 */
#include "param_value.h"

#include "param_code.h"

#include <QStringList>

namespace tavo {

namespace {

// A new kind needs its codes in display_kind and its own case in param_value; without that case
// the value would reach the final return and be shown as an unsigned number.
enum class shown_as { word, hms_text, fixed, list_text, dword, triple_text, byte };

shown_as display_kind(int code)
{
    switch (code) {
    case param_state:
        return shown_as::word;
    case param_work_time:
    case param_time_limit:
        return shown_as::hms_text;
    case param_current:
    case param_current_limit:
    case param_voltage:
    case param_voltage_limit:
    case param_capacity:
    case param_16:
    case param_electrolyte_voltage:
    case param_output_power:
    case param_max_voltage:
    case param_max_current:
    case param_max_discharge_current:
    case param_max_discharge_power:
    case param_max_charge_power:
    case param_temperature_main:
    case param_hv_bus_voltage:
    case param_mains_voltage:
    case param_consumed_current:
        return shown_as::fixed;
    case param_values9:
    case param_temperature:
        return shown_as::list_text;
    case param_fans:
        return shown_as::triple_text;
    case param_protection_limit:
    case param_load_break_off:
        return shown_as::byte;
    // Codes such as param_mode and param_error land here and come out as numbers; mode_text and
    // error_text are not applied.
    default:
        return shown_as::dword;
    }
}

} // namespace

QVariant param_value(int code, const param_variant &value)
{
    if (!value.is_valid())
        return QVariant();

    switch (display_kind(code)) {
    case shown_as::word:
        return int(value.to_u16());
    case shown_as::hms_text: {
        // A time of the wrong size gives an empty text, not the invalid QVariant returned for an
        // invalid value.
        if (value.size != 3)
            return QString();
        const hms_t t = value.to_hms();
        // Bytes { 9, 5, 2 } give "02:05:09"; hms_to_text would pad the hours to three digits,
        // "002:05:09".
        return QString::asprintf("%02u:%02u:%02u", unsigned(t[2]), unsigned(t[1]), unsigned(t[0]));
    }
    case shown_as::fixed:
        return value.to_fixed();
    case shown_as::list_text: {
        QStringList texts;
        // Values are in thousandths: 12345 and -500 become "12.345, -0.500".
        const QVector<qint32> list = value.to_i32_list();
        for (qint32 v : list)
            texts.append(QString::asprintf("%2.3f", v / 1000.0));
        return texts.join(QStringLiteral(", "));
    }
    case shown_as::triple_text: {
        const std::array<qint8, 3> t = value.to_triple();
        return QStringLiteral("%1, %2, %3").arg(int(t[0])).arg(int(t[1])).arg(int(t[2]));
    }
    case shown_as::byte:
        return int(value.to_u8());
    case shown_as::dword:
        break;
    }
    // Unsigned, so values above 0x7FFFFFFF do not turn negative.
    return uint(value.to_u32());
}

} // namespace tavo
