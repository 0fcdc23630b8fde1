/*
 * Turns the values set on a control panel into a one-stage method record, and converts the
 * record's time limit from and to text. make_manual_method fills the header through the name and
 * time helpers, then appends its single stage. The limits sit in the header; the stage holds the
 * direction and the rates.
 */
#include "manualmethod.h"

#include "methodname.h"
#include "rates.h"
#include "stagekinds.h"
#include "tavobasewidget.h"

#include <QStringList>

#include <cmath>
#include <cstring>

using namespace tavo;

QString manual_method_name(const QString &direction)
{
    return QObject::tr("Ручной %1").arg(direction);
}

void set_method_name_filled(method_t &method, const QString &name, char fill)
{
    const QByteArray bytes = encode_device_text(name, method_t::name_size);
    // The fill goes in first, so it remains wherever the encoded name does not reach.
    std::memset(method.name, fill, sizeof(method.name));
    std::memcpy(method.name, bytes.constData(), std::size_t(bytes.size()));
}

void set_time_limit_from_text(method_t &method, const QString &text)
{
    // Empty parts are kept so the others hold their places: ":5:" reads as 0 hours, 5 minutes, 0
    // seconds.
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    const auto part = [&parts](int i) -> quint8 {
        if (i >= parts.size())
            return 0;
        bool ok = false;
        const uint v = parts.at(i).trimmed().toUInt(&ok, 10);
        // "300" gives 255, while "-1" is not an unsigned number and gives 0.
        return ok ? quint8(qMin(v, 255u)) : 0;
    };
    method.hours = part(0);
    method.minutes = part(1);
    method.seconds = part(2);
}

QString method_time_limit_text(const method_t &method)
{
    if (method.hours == 0 && method.minutes == 0 && method.seconds == 0)
        return infinity_text;
    return QString::asprintf(
        "%02u:%02u:%02u", unsigned(method.hours), unsigned(method.minutes), unsigned(method.seconds));
}

method_full_t make_manual_method(const manual_method_values &values)
{
    method_full_t full;
    method_t &m = full.method;
    m.marker = method_t::marker_value;
    m.cycles = 1;
    m.id = method_t::no_id;
    set_method_name_filled(m, manual_method_name(values.direction_text), '\0');
    m.voltage = values.voltage;
    // The sign is dropped here because the stage type carries the direction.
    m.current = std::fabs(values.current);
    m.capacity = std::fabs(values.current);
    set_time_limit_from_text(m, values.time_limit);
    m.cycles = quint8(qBound(0, values.cycles, 255));
    m.stages_count = 1;

    stage_t s;
    s.marker = stage_t::marker_value;
    s.type = values.charge ? stage_charge : stage_discharge;
    const quint16 whole = rate_to_record(1.0);
    s.ch_cur_rate = whole;
    s.ch_volt_rate = whole;
    s.dis_cur_rate = whole;
    s.dis_volt_rate = whole;
    s.pos = 1;
    full.stages.push_back(s);
    return full;
}
