/*
 * Writes verdicts beside their reports, reads them back, and looks up batteries and the terms they
 * are judged by. Every verdict read goes through from_row, which takes the stored row if there is
 * one and otherwise judges the report's total capacity by the battery type's present terms. The
 * shared column and join texts feed both the queries here and the report list elsewhere, and
 * from_row finds its values by offset in that order. Failed lookups return default values, so
 * callers see an id of -1 or an undetermined verdict instead of an error.
 */
#include "reportverdicts.h"

#include "logging.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cmath>

namespace report_verdicts {

namespace {
using battery_verdict::verdict_t;

// An absent number is stored as a typed NULL, so that it stays distinct from a real 0 when read
// back.
QVariant nullable(bool present, double value)
{
    return present ? QVariant(value) : QVariant(QVariant::Double);
}

// The verdict columns of a row: stored ones when the report has them, else worked out from the header.
template<typename Row>
report_verdict from_row(const Row &q, int first)
{
    // first: v.id_report, v.method, v.verdict, v.reason, v.capacity, v.nominal, v.percent, v.threshold,
    // v.weak_cells, r.total_capacity, bt.capacity, bt.threshold, v.cells
    report_verdict out;
    // The verdict table is joined with LEFT JOIN, so a null id_report means the report has no
    // verdict row.
    if (!q.value(first).isNull()) {
        out.stored = true;
        out.method = q.value(first + 1).toString();
        verdict_t &v = out.verdict;
        v.verdict = battery_verdict::state(q.value(first + 2).toInt());
        v.why = battery_verdict::reason(q.value(first + 3).toInt());
        v.has_capacity = !q.value(first + 4).isNull();
        v.capacity = q.value(first + 4).toDouble();
        v.nominal = q.value(first + 5).toDouble();
        v.percent = q.value(first + 6).toDouble();
        v.threshold = q.value(first + 7).toDouble();
        // The cell count is last in the select list, after the report and type columns, hence
        // offset 12 and not 9.
        v.cells = q.value(first + 12).toInt();
        v.weak_cells = battery_verdict::weak_cells_from_field(q.value(first + 8).toString());
        return out;
    }
    const QVariant total = q.value(first + 9);
    // The sign of the total is dropped because judge_capacity accepts only positive capacities. A
    // total of -32 with a nominal of 40 and no threshold gives 80 %, which just passes the default
    // of 80. A missing nominal reads as 0 and leaves the verdict undetermined. Method and weak
    // cells stay empty on this path.
    out.verdict = battery_verdict::judge_capacity(!total.isNull(), std::abs(total.toDouble()),
        q.value(first + 10).toDouble(),
        q.value(first + 11).isNull() ? battery_verdict::default_threshold : q.value(first + 11).toDouble());
    return out;
}

// from_row reads these by position: changing the order here means changing its offsets, and a new
// column is best added at the end.
const char *const verdict_columns
    = "v.id_report, v.method, v.verdict, v.reason, v.capacity, v.nominal, v.percent, v.threshold, v.weak_cells, "
      "r.total_capacity, bt.capacity, bt.threshold, v.cells";
// Starts and ends with a space because it is pasted between a column list and further clauses. The
// LEFT JOINs keep reports that lack a verdict, a battery or a type.
const char *const verdict_joins = " FROM treport r LEFT JOIN treport_verdict v ON v.id_report = r.id "
                                  "LEFT JOIN tbattery_list bl ON bl.id = r.id_battery "
                                  "LEFT JOIN tbattery_types bt ON bt.id = bl.id_type ";

// Expects a prepared and bound query built on battery_select, and takes its first row only. A
// failed query and an empty result both give the default battery with id -1.
battery battery_row(QSqlQuery &q)
{
    battery b;
    if (q.exec() && q.next()) {
        b.id = q.value(0).toLongLong();
        // A battery without a type gets -1, where toLongLong() on NULL would give 0.
        b.type_id = q.value(1).isNull() ? -1 : q.value(1).toLongLong();
        b.type = q.value(2).toString();
        b.serial = q.value(3).toString();
    }
    return b;
}

const char *const battery_select = "SELECT bl.id, bl.id_type, bt.name, bl.serial_number FROM tbattery_list bl "
                                   "LEFT JOIN tbattery_types bt ON bt.id = bl.id_type ";
} // namespace

QString list_columns()
{
    return QLatin1String(verdict_columns);
}

QString list_joins()
{
    return QLatin1String(verdict_joins);
}

// QSqlRecord and QSqlQuery both offer value(int), so one template serves a list model's row and a
// running query alike.
report_verdict from_record(const QSqlRecord &row, int first)
{
    return from_row(row, first);
}

// The inner join yields no row for a battery without a type, and the defaults then stand: nominal
// 0 and the default threshold. An unset nominal also reads as 0.
terms battery_terms(const QSqlDatabase &db, qint64 battery_id)
{
    terms t;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT bt.capacity, bt.threshold FROM tbattery_list bl "
                                  "JOIN tbattery_types bt ON bt.id = bl.id_type WHERE bl.id = :id")))
        return t;
    q.bindValue(QStringLiteral(":id"), battery_id);
    if (q.exec() && q.next()) {
        t.nominal = q.value(0).toDouble();
        if (!q.value(1).isNull())
            t.threshold = battery_verdict::usable_threshold(q.value(1).toDouble());
    }
    return t;
}

// A plain INSERT that neither replaces an existing verdict nor opens a transaction. The caller
// gets false on failure and decides what happens to the report itself.
bool insert_verdict(QSqlDatabase &db, qint64 report_id, const verdict_t &v, const QString &method)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO treport_verdict (id_report, method, verdict, reason, capacity, nominal, "
                                  "percent, threshold, cells, weak_cells) VALUES (:id_report, :method, :verdict, "
                                  ":reason, :capacity, :nominal, :percent, :threshold, :cells, :weak_cells)"))) {
        qCDebug(lcReports) << q.lastError().text();
        return false;
    }
    q.bindValue(QStringLiteral(":id_report"), report_id);
    q.bindValue(QStringLiteral(":method"), method.isEmpty() ? QVariant(QVariant::String) : QVariant(method));
    q.bindValue(QStringLiteral(":verdict"), int(v.verdict));
    q.bindValue(QStringLiteral(":reason"), int(v.why));
    // Capacity, nominal and percent are written only when known, and percent needs both of the
    // others. With 36.8 measured and no nominal, capacity is stored while nominal and percent are
    // NULL.
    q.bindValue(QStringLiteral(":capacity"), nullable(v.has_capacity, v.capacity));
    q.bindValue(QStringLiteral(":nominal"), nullable(v.nominal > 0, v.nominal));
    q.bindValue(QStringLiteral(":percent"), nullable(v.has_capacity && v.nominal > 0, v.percent));
    q.bindValue(QStringLiteral(":threshold"), v.threshold);
    q.bindValue(QStringLiteral(":cells"), v.cells);
    // NULL here means too few sensors were there to compare, as opposed to cells that were
    // compared and found even.
    q.bindValue(QStringLiteral(":weak_cells"),
        v.cells > 0 ? QVariant(battery_verdict::weak_cells_field(v.weak_cells)) : QVariant(QVariant::String));
    if (q.exec())
        return true;
    qCDebug(lcReports) << q.lastError().text();
    return false;
}

// A failed query or unknown report gives an unstored, undetermined verdict with the reason
// no_measurement, the same as for a report without any measured capacity.
report_verdict read_verdict(const QSqlDatabase &db, qint64 report_id)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT %1%2WHERE r.id = :id")
                       .arg(QLatin1String(verdict_columns), QLatin1String(verdict_joins))))
        return {};
    q.bindValue(QStringLiteral(":id"), report_id);
    if (!q.exec() || !q.next())
        return {};
    return from_row(q, 0);
}

QVector<history_entry> battery_history(const QSqlDatabase &db, qint64 battery_id)
{
    QVector<history_entry> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The three columns ahead of the verdict block make its first offset 3 below. Reports with the
    // same time are ordered by id, so the history keeps a steady order.
    if (!q.prepare(QStringLiteral("SELECT r.id, CAST(r.dtm AS TEXT), u.short_fio, %1%2"
                                  "LEFT JOIN tusers u ON u.id = r.id_user "
                                  "WHERE r.id_battery = :id_battery ORDER BY r.dtm, r.id")
                       .arg(QLatin1String(verdict_columns), QLatin1String(verdict_joins)))) {
        qCDebug(lcReports) << q.lastError().text();
        return out;
    }
    q.bindValue(QStringLiteral(":id_battery"), battery_id);
    if (!q.exec()) {
        qCDebug(lcReports) << q.lastError().text();
        return out;
    }
    while (q.next()) {
        history_entry e;
        e.report_id = q.value(0).toLongLong();
        // Needs the ISO text that stored_time writes; text in another form gives an invalid
        // QDateTime, but the entry is still listed.
        e.when = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
        e.operator_name = q.value(2).toString();
        e.verdict = from_row(q, 3);
        e.method = e.verdict.method;
        out << e;
    }
    return out;
}

// A blank serial returns at once without a query. Batteries marked deleted are found too, here and
// by id; only batteries() leaves them out.
battery find_battery(const QSqlDatabase &db, const QString &serial)
{
    const QString wanted = serial.trimmed();
    if (wanted.isEmpty())
        return {};
    QSqlQuery q(db);
    if (!q.prepare(QLatin1String(battery_select) + QStringLiteral("WHERE bl.serial_number = :serial")))
        return {};
    q.bindValue(QStringLiteral(":serial"), wanted);
    return battery_row(q);
}

battery battery_by_id(const QSqlDatabase &db, qint64 battery_id)
{
    QSqlQuery q(db);
    if (!q.prepare(QLatin1String(battery_select) + QStringLiteral("WHERE bl.id = :id")))
        return {};
    q.bindValue(QStringLiteral(":id"), battery_id);
    return battery_row(q);
}

QVector<battery> batteries(const QSqlDatabase &db)
{
    QVector<battery> out;
    QSqlQuery q(db);
    if (!q.exec(QLatin1String(battery_select) + QStringLiteral("WHERE bl.is_del <> 1 ORDER BY bl.serial_number")))
        return out;
    while (q.next())
        out.append({ q.value(0).toLongLong(), q.value(1).isNull() ? -1 : q.value(1).toLongLong(),
            q.value(2).toString(), q.value(3).toString() });
    return out;
}

} // namespace report_verdicts
