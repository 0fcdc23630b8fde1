#pragma once
// The HTML service report, built alike for a channel's live results and for a report read back from the store.
#include "module_records.h"
#include "verdict.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace report_doc {

struct stage_row
{
    int number = 0;
    int flags = 0;
    double i_beg = 0, i_end = 0, u_beg = 0, u_end = 0; // A, V
    double capacity = 0; // A·h, negative out of the battery
    int hours = 0, minutes = 0, seconds = 0;

    qint64 duration() const { return qint64(hours) * 3600 + qint64(minutes) * 60 + seconds; }
};

struct head
{
    QString title;
    // Typed by users: escaped when written.
    QString type, number, maker;
    // The method that ran and "<connection> : <channel>"; rows left out when empty (a stored report has neither).
    QString method, channel;
    bool has_capacity = false;
    double capacity = 0; // A·h
    double energy = 0; // A·h, signed
    qint64 seconds = 0;
    // The capacity against the type's nominal and the verdict, when the report has been judged.
    bool has_verdict = false;
    battery_verdict::verdict_t verdict;
};

// The head's rows of the verdict: capacity against nominal, verdict, weak cells; none without a verdict.
QStringList verdict_rows(const char *context, const head &h);

QVector<stage_row> stage_rows(const tavo::result_records_t &results);
// A stored stage: its duration in seconds is split into hours (not wrapped), minutes and seconds.
stage_row stored_stage(int number, qint64 duration, double i_beg, double i_end, double u_beg, double u_end,
    double capacity);

// "hh:mm:ss" with the true number of hours, at least two digits each.
QString duration_text(qint64 seconds);
// The same with at least three digits of hours, as the report list shows it.
QString long_duration_text(qint64 seconds);
QString title(const char *context, const QDate &date);

// The head's totals from the stages: duration, net capacity, and the largest measured capacity.
void add_totals(head &h, const QVector<stage_row> &stages);

// The whole document; details adds the stage table and the sensor tables. Texts are translated in `context`.
QString document(const char *context, const head &h, bool details, const QVector<stage_row> &stages,
    const tavo::result_series_list_t &series);

// Stored sensor readings, in stage and sensor order, grouped back into one series per stage.
struct stored_sensor
{
    int stage;
    double t, u;
};
tavo::result_series_list_t regroup(const QVector<stored_sensor> &rows);

} // namespace report_doc
