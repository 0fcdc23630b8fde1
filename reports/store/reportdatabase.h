#pragma once
// The report store: one shared connection to data/svcreports.db3, its three reference-list models, and the
// writing and removal of whole reports.
#include "module_records.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class QSqlTableModel;
class QAbstractItemModel;
class QObject;

class ReportDatabase
{
public:
    static const QString connection_name; // "svcreports"

    ReportDatabase() = default;
    ~ReportDatabase();
    ReportDatabase(const ReportDatabase &) = delete;
    ReportDatabase &operator=(const ReportDatabase &) = delete;

    // Opened on first use; an invalid database when it cannot be opened.
    QSqlDatabase database();
    // Null while the database cannot be opened.
    QSqlTableModel *users_model();
    QSqlTableModel *types_model();
    QSqlTableModel *numbers_model();

    // Display columns of the drop-down lists; -1 without the model.
    int short_fio_column();
    int type_name_column();
    int serial_column();

    // Lists of a view's own, owned by parent and never shared: another view's filter, sort or edit leaves them
    // alone. Rows marked deleted are left out; the numbers list is empty until filtered. Null without the database.
    QSqlTableModel *own_users_model(QObject *parent);
    QSqlTableModel *own_types_model(QObject *parent);
    QSqlTableModel *own_numbers_model(QObject *parent);

    // Numbers of one type, only those not marked deleted when only_active; the select's result.
    bool filter_numbers(qint64 type_id, bool only_active);
    static bool filter_numbers(QSqlTableModel *numbers, qint64 type_id, bool only_active);

    // Row operations on any of the three models.
    int new_row(QSqlTableModel *model);
    bool mark_deleted(QSqlTableModel *model, int row);
    // The mark taken off again; the same steps as mark_deleted.
    bool restore(QSqlTableModel *model, int row);
    static bool is_deleted(const QSqlTableModel *model, int row);
    // Whether the users or types model lists rows marked deleted too; the select's result.
    static bool list_deleted(QSqlTableModel *model, bool with_deleted);
    bool revert_rows(QSqlTableModel *model);
    bool submit_rows(QSqlTableModel *model);
    static qint64 row_id(const QAbstractItemModel *model, int row);

    // The whole report in one transaction, or nothing. Refused without an operator and a battery (ids above 0):
    // a report without a battery could never be listed again.
    bool store_report(qint64 user_id, qint64 battery_id, const tavo::result_records_t &results,
        const tavo::result_series_list_t &series);
    // The same, with what the station knows of the run: the method that ran and whether it was cut short.
    // The verdict (against the battery type's nominal and threshold at this moment) is stored with it.
    struct run_facts
    {
        QString method;
        bool stopped_early = false;
        // When the operator stored it; now when not set. A report sent later from the outbox keeps its time.
        QDateTime made;
    };
    bool store_report(qint64 user_id, qint64 battery_id, const tavo::result_records_t &results,
        const tavo::result_series_list_t &series, const run_facts &run);
    // The same on a connection of the caller's own (the outbox is sent from a thread of its own).
    static bool store_report_on(QSqlDatabase &db, qint64 user_id, qint64 battery_id,
        const tavo::result_records_t &results, const tavo::result_series_list_t &series, const run_facts &run);
    // Sensor rows, stage rows and header in one transaction: all of them go, or none.
    bool remove_report(qint64 report_id);

    // Whether this instance is the process-wide one that owns the connection and models.
    bool is_shared() const;

private:
    ReportDatabase *shared();
    static bool insert_stages(QSqlDatabase &db, qint64 report_id, const tavo::result_records_t &results,
        qint64 &total_seconds, qint64 &total_milli, double &largest);
    static bool insert_sensors(QSqlDatabase &db, qint64 report_id, const tavo::result_series_list_t &series);

    bool opened_ = false;
    QSqlTableModel *users_ = nullptr;
    QSqlTableModel *types_ = nullptr;
    QSqlTableModel *numbers_ = nullptr;
};
