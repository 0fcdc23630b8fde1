/*
 * Turns one stored report into a single CSV table in which stage rows, sensor rows and a closing
 * verdict row share the same sixteen columns. The header query runs first and gives the four cells
 * that begin each data row. Stages are read before sensors because the start times summed up there
 * are looked up again for the readings.
 */
#include "reportcsv.h"

#include "reportqueries.h"

#include <QDateTime>
#include <QMap>
#include <QSqlQuery>
#include <QVariant>

// Looks at the first character alone: "-12" becomes "'-12", while "12-A" comes back unchanged.
QString report_csv_text(const QString &typed)
{
    // front() must not be called on an empty string.
    if (typed.isEmpty())
        return typed;
    switch (typed.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return QLatin1Char('\'') + typed;
    default:
        return typed;
    }
}

bool write_report_csv(QSqlDatabase db, qint64 report_id, QIODevice *device, runlog::csv_dialect dialect)
{
    QSqlQuery header(db);
    header.prepare(report_sql::report_header());
    header.bindValue(QStringLiteral(":id"), report_id);
    // Leaves before the writer exists, so an unknown id puts nothing on the device.
    if (!header.exec() || !header.next())
        return false;
    // The date is tried as ISO text first, then through the variant's own conversion; if both fail
    // the cell stays empty and the export goes on.
    QDateTime stored = QDateTime::fromString(header.value(QStringLiteral("dtm")).toString(), Qt::ISODate);
    if (!stored.isValid())
        stored = header.value(QStringLiteral("dtm")).toDateTime();
    const QString when = stored.isValid() ? runlog::CsvWriter::time(stored.toMSecsSinceEpoch()) : QString();
    const QString battery = report_csv_text(header.value(QStringLiteral("akb_type")).toString());
    const QString serial = report_csv_text(header.value(QStringLiteral("akb_number")).toString());
    const QString maker = report_csv_text(header.value(QStringLiteral("short_fio")).toString());

    runlog::CsvWriter w(device, dialect);
    // Rows below are matched to these headings by position alone, so a new column needs a cell in
    // the stage, sensor and verdict rows too.
    w.write_row({ QStringLiteral("Отчёт"), QStringLiteral("АКБ"), QStringLiteral("Номер"),
        QStringLiteral("Ответственный"), QStringLiteral("Строка"), QStringLiteral("Этап"), QStringLiteral("Начало этапа, с"), QStringLiteral("Длительность, с"),
        QStringLiteral("Ток в начале, А"), QStringLiteral("Ток в конце, А"), QStringLiteral("Напряжение в начале, В"),
        QStringLiteral("Напряжение в конце, В"), QStringLiteral("Ёмкость, А·ч"), QStringLiteral("Датчик"),
        QStringLiteral("Температура, °C"), QStringLiteral("Напряжение датчика, В") });

    QSqlQuery stages(db);
    stages.prepare(report_sql::report_stages());
    stages.bindValue(QStringLiteral(":id"), report_id);
    // The heading row has been written by now, so false from here on can leave a partial table
    // behind.
    if (!stages.exec())
        return false;
    // Stages follow one another, so each begins where the ones before it ended.
    QMap<int, qint64> stage_start;
    qint64 elapsed = 0;
    while (stages.next()) {
        const int number = stages.value(0).toInt();
        const qint64 duration = stages.value(1).toLongLong();
        stage_start.insert(number, elapsed);
        w.write_row({ when, battery, serial, maker, QStringLiteral("этап"), QString::number(number),
            QString::number(elapsed), QString::number(duration), w.number(stages.value(2).toDouble(), 3), w.number(stages.value(3).toDouble(), 3),
            w.number(stages.value(4).toDouble(), 3), w.number(stages.value(5).toDouble(), 3),
            w.number(stages.value(6).toDouble(), 3), QString(), QString(), QString() });
        // Added after the row is written: durations of 60, 120 and 30 give starts of 0, 60 and
        // 180.
        elapsed += duration;
    }
    QSqlQuery sensors(db);
    sensors.prepare(report_sql::report_sensors());
    sensors.bindValue(QStringLiteral(":id"), report_id);
    if (!sensors.exec())
        return false;
    while (sensors.next()) {
        // This is the stage number of the reading; a stage missing from the map gets an empty
        // start, since value() alone would give 0, as for the first stage.
        const int number = sensors.value(0).toInt();
        // Sensors counted from 1, as the document's T1 and U1; temperatures to the thousandth they are stored in.
        w.write_row({ when, battery, serial, maker, QStringLiteral("датчик"), QString::number(number),
            stage_start.contains(number) ? QString::number(stage_start.value(number)) : QString(), QString(), QString(),
            QString(), QString(), QString(), QString(), QString::number(sensors.value(1).toInt() + 1),
            w.number(sensors.value(2).toDouble(), 3), w.number(sensors.value(3).toDouble(), 3) });
    }
    write_verdict_row(w, db, report_id, { when, battery, serial, maker });
    return w.ok();
}
