#pragma once
// Reports the server could not take while it was away, kept in a small SQLite file of this station until they
// are sent, oldest first. Each report is written in one transaction, so a station closed or killed keeps them.
#include "module_records.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

// Everything the report store needs to store the report later, and what the operator is shown of it.
struct outbox_report
{
    qint64 id = 0; // position in the outbox, given when kept
    QString uid; // the report's own identity: the server stores a uid once
    QDateTime made; // when the operator stored it
    qint64 user_id = 0;
    qint64 battery_id = 0;
    QString serial; // the battery's number as shown
    QString method;
    bool stopped_early = false;
    tavo::result_records_t results;
    tavo::result_series_list_t series;
};

class ReportOutbox
{
public:
    // data/outbox.db3 unless told otherwise; a connection of its own, for the thread that makes this object.
    explicit ReportOutbox(const QString &path = default_path());
    ~ReportOutbox();
    ReportOutbox(const ReportOutbox &) = delete;
    ReportOutbox &operator=(const ReportOutbox &) = delete;

    static QString default_path();
    bool is_open() const;
    QString path() const { return path_; }

    // Kept in one transaction; a report without a uid gets one. The new position is written back to id.
    bool keep(outbox_report &report);
    // Reports waiting to be sent (those the server refused are set aside and not counted); -1 on failure.
    int waiting();
    // The oldest report waiting, if any.
    std::optional<outbox_report> oldest();
    // Every report waiting, oldest first (for showing them).
    std::vector<outbox_report> all();
    // Gone once the server has committed it.
    bool remove(qint64 id);
    // The server refused it for a reason other than the connection: kept, but no longer in the way of the others.
    bool set_aside(qint64 id, const QString &error);
    int set_aside_count();
    // Refused reports are offered again (once per start of the station: the server may take them now).
    bool offer_set_aside_again();

private:
    std::vector<outbox_report> select(const QString &tail);

    QString path_;
    QString connection_;
    QSqlDatabase db_;
};

// Records and series as the outbox keeps them: the wire layout of the channel.
QByteArray pack_results(const tavo::result_records_t &results);
bool unpack_results(const QByteArray &bytes, tavo::result_records_t &results);
QByteArray pack_series(const tavo::result_series_list_t &series);
bool unpack_series(const QByteArray &bytes, tavo::result_series_list_t &series);
