/*
 * Turns stage types, stage flags and library kinds into text. Stage and flag names are translated
 * at each call, so they follow the translator installed at that moment, while library names stay
 * fixed because they identify a connection and file.
 */
#include "stagekinds.h"

#include <QCoreApplication>

namespace tavo {

namespace {
const char *const context = "tavo::stage";
}

QString stage_type_name(int type, int kind)
{
    // Only kind 0 selects the source wording; an unknown kind reads as a charger.
    const bool source = kind == library_source;
    switch (type) {
    case stage_pause:
        return QCoreApplication::translate(context, "Пауза");
    case stage_charge:
        return source ? QCoreApplication::translate(context, "Источник")
                      : QCoreApplication::translate(context, "Заряд");
    case stage_discharge:
        return source ? QCoreApplication::translate(context, "Нагрузка")
                      : QCoreApplication::translate(context, "Разряд");
    case stage_impulse:
        return QCoreApplication::translate(context, "Импульс");
    default:
        return QString();
    }
}

QString stage_flag_name(int flag)
{
    // Matched whole, not bit by bit: 0x03 gives an empty string.
    switch (flag) {
    case stage_capacity_measure:
        return QCoreApplication::translate(context, "Замер ёмкости");
    case stage_state_check:
        return QCoreApplication::translate(context, "Проверка состояния");
    default:
        return QString();
    }
}

QString library_name(int kind)
{
    return kind == library_source ? QStringLiteral("pmethods") : QStringLiteral("cmethods");
}

} // namespace tavo
