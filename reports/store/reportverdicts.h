#pragma once
// Verdicts kept with the reports, the terms a battery is judged by, and one battery's history of services.
#include "verdict.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVector>

namespace report_verdicts {

// Nominal capacity (A·h, 0 when not set) and pass threshold (%) of a battery's type.
struct terms
{
    double nominal = 0;
    double threshold = battery_verdict::default_threshold;
};
terms battery_terms(const QSqlDatabase &db, qint64 battery_id);

bool insert_verdict(QSqlDatabase &db, qint64 report_id, const battery_verdict::verdict_t &v, const QString &method);

// A report's verdict as stored with it; stored is false for a report made before verdicts were kept, whose
// verdict is then worked out from its stored capacity and the type's present terms.
struct report_verdict
{
    battery_verdict::verdict_t verdict;
    QString method;
    bool stored = false;
};
report_verdict read_verdict(const QSqlDatabase &db, qint64 report_id);

// For lists of reports: the columns a verdict is read from, selected with the joins they need on "treport r"
// (aliases v, bl and bt), and the verdict of a row whose verdict columns start at `first`.
QString list_columns();
QString list_joins();
report_verdict from_record(const QSqlRecord &row, int first);

// One service of a battery.
struct history_entry
{
    qint64 report_id = -1;
    QDateTime when;
    QString method;
    QString operator_name;
    report_verdict verdict;
};
// Every report of the battery, oldest first.
QVector<history_entry> battery_history(const QSqlDatabase &db, qint64 battery_id);

// A battery found by its serial number (surrounding blanks ignored); id -1 when there is none.
struct battery
{
    qint64 id = -1;
    qint64 type_id = -1;
    QString type;
    QString serial;
};
battery find_battery(const QSqlDatabase &db, const QString &serial);
battery battery_by_id(const QSqlDatabase &db, qint64 battery_id);
// Batteries not marked deleted, by serial number.
QVector<battery> batteries(const QSqlDatabase &db);

} // namespace report_verdicts
