/*
 * Fills the charger library for a test: battery types first, then their models, then methods with
 * their stages, and last the links between methods and models. Ids gained by earlier steps are the
 * keys of later ones, so the order matters. The steps are joined by &&, so the first failure ends
 * the build and returns false. The tests create the working library before calling
 * build_fixture().
 */
#pragma once
// A small charger library written through the library's own operations:
//   "Тип Б": "М-12" (12 V, 60 A·h) with "Заряд" and "Разряд", "М-24" (24 V, 40 A·h) with "Заряд";
//   "Тип А": no models.
#include "libraryfolder.h"
#include "methodwrites.h"
#include "stagekinds.h"

struct FixtureIds
{
    QVariant type_b, type_a, model_12, model_24, charge, discharge;
};

// Rates are in ten-thousandths: 9000 stands for 0.9. They go to the charge or discharge fields as
// the type requires, and a pause gets neither.
inline tavo::stage_t fixture_stage(quint8 pos, quint8 type, quint16 volt_rate, quint16 cur_rate)
{
    tavo::stage_t s;
    s.pos = pos;
    s.type = type;
    s.finish_flags = tavo::finish_by_time;
    s.finish_seconds = 10;
    if (tavo::stage_charges(type)) {
        s.ch_volt_rate = volt_rate;
        s.ch_cur_rate = cur_rate;
    }
    if (tavo::stage_discharges(type)) {
        s.dis_volt_rate = volt_rate;
        s.dis_cur_rate = cur_rate;
    }
    return s;
}

inline bool add_method(const QSqlDatabase &db, QVariant &id, const QString &name, double volt_rate, double current_rate,
    std::vector<tavo::stage_t> stages)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO t_method (c_name, n_volt_rate, n_current_rate, n_duration, "
                                  "n_cycle_count) VALUES (:name, :volt, :current, 3661, 2)")))
        return false;
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":volt"), volt_rate);
    q.bindValue(QStringLiteral(":current"), current_rate);
    if (!q.exec())
        return false;
    // The id must be known before the stages are written, as they are stored under it; if that
    // write fails, the commit is not reached.
    id = q.lastInsertId();
    return write_stages(db, id, stages) && trans_commit(db, true);
}

inline bool build_fixture(FixtureIds &ids)
{
    const QSqlDatabase db = method_library(tavo::library_charger);
    using namespace tavo;
    return write_type(db, ids.type_b, QStringLiteral("Тип Б")) && write_type(db, ids.type_a, QStringLiteral("Тип А"))
        && write_model(db, ids.type_b, ids.model_12, QStringLiteral("М-12"), 12, 60)
        && write_model(db, ids.type_b, ids.model_24, QStringLiteral("М-24"), 24, 40)
        // Stored out of position order on purpose.
        && add_method(db, ids.charge, QStringLiteral("Заряд"), 1.0, 0.1,
            { fixture_stage(3, stage_pause, 0, 0), fixture_stage(1, stage_charge, 12000, 10000),
                fixture_stage(2, stage_discharge, 8750, 5000) })
        && add_method(
            db, ids.discharge, QStringLiteral("Разряд"), 1.0, 0.2, { fixture_stage(1, stage_discharge, 9000, 10000) })
        && link_method(db, ids.charge, ids.model_12) && link_method(db, ids.discharge, ids.model_12)
        && link_method(db, ids.charge, ids.model_24);
}
