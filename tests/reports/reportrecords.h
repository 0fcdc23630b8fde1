#pragma once
// Result records and series as a channel delivers them, and a temporary program folder with its own report store.
#include "module_records.h"
#include "paths.h"
#include "reportdatabase.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace report_testing {

struct stage_values
{
    int number;
    int flags;
    int i_beg, i_end, u_beg, u_end; // mA, mV
    int capacity; // mA·h
    int hours, minutes, seconds;
};

inline tavo::result_record_t record(const stage_values &s)
{
    tavo::result_record_t r;
    r.bytes[0] = quint8(s.number);
    r.bytes[1] = quint8(s.flags);
    const int fields[] = { s.i_beg, s.i_end, s.u_beg, s.u_end, s.capacity };
    for (int f = 0; f < 5; ++f) {
        const quint32 v = quint32(fields[f]);
        for (int b = 0; b < 4; ++b)
            r.bytes[2 + f * 4 + b] = quint8(v >> (8 * b));
    }
    r.bytes[22] = quint8(s.hours);
    r.bytes[23] = quint8(s.minutes);
    r.bytes[24] = quint8(s.seconds);
    return r;
}

inline tavo::result_records_t records(std::initializer_list<stage_values> stages)
{
    tavo::result_records_t out;
    for (const stage_values &s : stages)
        out.push_back(record(s));
    return out;
}

// A sensor value: temperature in thousandths of a degree, voltage in mV.
inline std::uint32_t sensor(int milli_degrees, int milli_volts)
{
    return quint32(quint16(qint16(milli_degrees))) | (quint32(quint16(qint16(milli_volts))) << 16);
}

// `count` sensors for a stage, each a little different.
inline tavo::result_series_t series(int stage, int count, int base_t = 25000, int base_u = 1300)
{
    tavo::result_series_t s;
    s.index = quint8(stage);
    for (int i = 0; i < count; ++i)
        s.values.push_back(sensor(base_t + i * 37 - stage * 11, base_u + i * 3 + stage));
    return s;
}

// A program folder of its own, so data_file_path() gives a fresh copy of the shipped empty store.
class StoreFolder
{
public:
    StoreFolder()
    {
        set_app_dir(dir.path());
        store = std::make_unique<ReportDatabase>();
    }
    ~StoreFolder()
    {
        store.reset();
        set_app_dir(QString());
    }
    StoreFolder(const StoreFolder &) = delete;
    StoreFolder &operator=(const StoreFolder &) = delete;

    bool exec(const QString &sql) const
    {
        QSqlQuery q(store->database());
        return q.exec(sql);
    }
    QVariant value(const QString &sql) const
    {
        QSqlQuery q(store->database());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    QStringList column(const QString &sql) const
    {
        QStringList out;
        QSqlQuery q(store->database());
        if (q.exec(sql)) {
            while (q.next())
                out << q.value(0).toString();
        }
        return out;
    }
    // A type with one serial number; the battery's id.
    qint64 battery(const QString &type, const QString &serial) const
    {
        exec(QStringLiteral("INSERT OR IGNORE INTO tbattery_types (name) VALUES ('%1')").arg(type));
        exec(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number) "
                            "SELECT id, '%1' FROM tbattery_types WHERE name = '%2'")
                 .arg(serial, type));
        return value(QStringLiteral("SELECT id FROM tbattery_list WHERE serial_number = '%1'").arg(serial))
            .toLongLong();
    }
    qint64 user(const QString &surname, const QString &first_name) const
    {
        exec(QStringLiteral("INSERT INTO tusers (sname, fname) VALUES ('%1', '%2')").arg(surname, first_name));
        return value(QStringLiteral("SELECT max(id) FROM tusers")).toLongLong();
    }

    QTemporaryDir dir;
    std::unique_ptr<ReportDatabase> store;
};

} // namespace report_testing
