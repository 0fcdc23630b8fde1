#pragma once
// The report store: one shared connection (data/svcreports.db3, or the shop's server), its three reference-list
// models, and the writing and removal of whole reports.
#include "module_records.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSqlQuery;
class QSqlTableModel;
class QAbstractItemModel;
class QObject;

class ReportDatabase
{
public:
    static const QString connection_name; // "svcreports"

    ReportDatabase() = default;
    // An instance of its own, never the shared one, on its own connection of that name: for a thread other than
    // the GUI's (the outbox is sent from one). It writes and reads reports; its lists are its own too.
    explicit ReportDatabase(const QString &own_connection);
    ~ReportDatabase();
    ReportDatabase(const ReportDatabase &) = delete;
    ReportDatabase &operator=(const ReportDatabase &) = delete;

    // Opened on first use; an invalid database when it cannot be opened. A server connection found broken is
    // opened again here, so the store works again once the server is back.
    QSqlDatabase database();
    // Null while the database cannot be opened.
    QSqlTableModel *users_model();
    QSqlTableModel *types_model();
    QSqlTableModel *numbers_model();

    // On the server, the lists are shown from the local copy of them last read while the server is away (also when
    // the station started so); they are read from the server again once it answers. Such lists cannot be edited.
    static bool from_copy(const QAbstractItemModel *model);
    // The lists' tables were written on the server past the lists (the copy of a station's local data): the shared
    // lists and the local copy of them are read again, so a station started later with the server away has them.
    void reread_lists();
    // Counts the server connections opened so far: a list made on an older one prepares its statements again.
    int connection_generation();

    // Display columns of the drop-down lists; -1 without the model.
    int short_fio_column();
    int type_name_column();
    int serial_column();

    // Lists of a view's own, owned by parent and never shared: another view's filter, sort or edit leaves them
    // alone. Rows marked deleted are left out; the numbers list is empty until filtered. Null without the database
    // (on the server: also while it is away, then from the copy).
    QSqlTableModel *own_users_model(QObject *parent);
    QSqlTableModel *own_types_model(QObject *parent);
    QSqlTableModel *own_numbers_model(QObject *parent);

    // Numbers of one type, only those not marked deleted when only_active; the select's result.
    bool filter_numbers(qint64 type_id, bool only_active);
    static bool filter_numbers(QSqlTableModel *numbers, qint64 type_id, bool only_active);

    // Row operations on any of the three models. While the server is away they are refused and the user is told
    // why, once per attempt.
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
        run_facts() = default;
        run_facts(const QString &method_, bool stopped_early_)
            : method(method_)
            , stopped_early(stopped_early_)
        { }

        QString method;
        bool stopped_early = false;
        // The report's own identity; a new one when empty. A report whose uid is stored already is not stored
        // again, and that counts as success: a report sent twice after an unknown outcome is kept once.
        QString uid;
        // When the report was made; now when not valid (a report sent late keeps its own time).
        QDateTime made;
    };
    bool store_report(qint64 user_id, qint64 battery_id, const tavo::result_records_t &results,
        const tavo::result_series_list_t &series, const run_facts &run);
    // Sensor rows, stage rows and header in one transaction: all of them go, or none.
    bool remove_report(qint64 report_id);

    // Whether this instance is the process-wide one that owns the connection and models.
    bool is_shared() const;

    // After a write returned false: whether the store could not be reached (worth trying again later) rather
    // than the write being refused or failing.
    bool last_failure_was_connection();
    // The open store for a write; an invalid database when it is out of reach or read-only (the user is told
    // once, through the notice below).
    QSqlDatabase database_for_writing();
    // Whether this station must not write the store: a newer station upgraded its schema. Reading still works.
    bool read_only();
    // Why writes are refused; empty while they are not.
    QString read_only_reason();
    // After a read of a list failed: whether the server has gone (the connection is then opened again on next use).
    bool lost_server();
    // "Сервер недоступен…": why a list cannot be changed now.
    static QString lists_away_text();

    // Where the store's one-time messages to the user go (the report views show them); without one they are
    // only logged. Process-wide.
    static void set_notice(std::function<void(const QString &)> notice);

private:
    ReportDatabase *shared();
    bool reopen_if_broken(QSqlDatabase &db);
    // Whether a list may be written now; tells the user when the server is away.
    bool lists_writable(QSqlTableModel *model, int *row);
    // Shown to the user through the notice (only logged by a thread's own instance).
    void tell(const QString &text);
    void upgrade(QSqlDatabase &db);

    // Notes whether a failed write failed for want of the server.
    void note_failure(const QSqlDatabase &db, const QSqlQuery *query = nullptr);
    bool insert_stages(QSqlDatabase &db, qint64 report_id, const tavo::result_records_t &results, qint64 &total_seconds,
        qint64 &total_milli, double &largest);
    bool insert_sensors(QSqlDatabase &db, qint64 report_id, const tavo::result_series_list_t &series);

    QString connection_ = connection_name;
    bool own_ = false;
    bool opened_ = false;
    bool read_only_ = false;
    bool told_read_only_ = false;
    bool connection_failed_ = false;
    // When the server connection was last found alive; a failed write makes it suspect at once.
    QElapsedTimer checked_;
    bool suspect_ = false;
    int generation_ = 0;
    int schema_version_ = 0;
    int schema_known_ = 0;
    QSqlTableModel *users_ = nullptr;
    QSqlTableModel *types_ = nullptr;
    QSqlTableModel *numbers_ = nullptr;
};
