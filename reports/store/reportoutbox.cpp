/*
 * Stores reports in a local SQLite table until they can be delivered, in the order they were kept.
 * A row with a null refused column is waiting; one with text there is set aside, and waiting(),
 * oldest() and all() pass over it. keep() packs the records and series into blobs and inserts the
 * row, select() turns rows back into reports, and remove() or set_aside() ends a report's wait.
 * Each object owns one uniquely named connection, and its methods report failure when that
 * connection is not open.
 */
#include "reportoutbox.h"

#include "logging.h"
#include "paths.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {
// AUTOINCREMENT never hands out an id twice, so ordering by id is the order of keeping, and a late
// remove() cannot hit a newer report. The unique uid makes a second keep() of the same report
// fail.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS outbox ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " uid TEXT NOT NULL UNIQUE,"
    " made TEXT NOT NULL,"
    " user_id INTEGER NOT NULL,"
    " battery_id INTEGER NOT NULL,"
    " serial TEXT,"
    " method TEXT,"
    " stopped_early INTEGER NOT NULL DEFAULT 0,"
    " results BLOB NOT NULL,"
    " series BLOB NOT NULL,"
    " refused TEXT)",
};

// select() reads these by position, 0 for id up to 9 for series, so a change of order here must be
// made there too.
const QString columns
    = QStringLiteral("id, uid, made, user_id, battery_id, serial, method, stopped_early, results, series");

// Passes ok through, so a step can be logged and tested in one expression. The argument is
// evaluated before the call, so lastError() already belongs to that step.
bool logged(QSqlQuery &q, bool ok)
{
    if (!ok)
        qCWarning(lcReports) << "outbox:" << q.lastError().text();
    return ok;
}
} // namespace

QString ReportOutbox::default_path()
{
    return QDir(data_dir()).filePath(QStringLiteral("outbox.db3"));
}

// The random part of the name lets several objects use the same file, each with its own
// connection, as Qt's connection names are shared by the whole process.
ReportOutbox::ReportOutbox(const QString &path)
    : path_(path)
    , connection_(QStringLiteral("outbox-") + QUuid::createUuid().toString(QUuid::Id128))
{
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(path_);
    // The drain's thread and the GUI thread each hold a connection: one waits briefly for the other's write.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open()) {
        qCWarning(lcReports) << "outbox not opened:" << path_ << db_.lastError().text();
        return;
    }
    QSqlQuery q(db_);
    // Every commit reaches the disk before keep() returns: a report the operator was told is kept stays kept.
    // A write-ahead log does that with one sync per commit, and lets the GUI count while the drain removes.
    q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    for (const char *sql : schema) {
        if (!logged(q, q.exec(QLatin1String(sql)))) {
            // Without its table the outbox is of no use; closing makes is_open() false and the
            // other methods fail early.
            db_.close();
            return;
        }
    }
}

ReportOutbox::~ReportOutbox()
{
    db_.close();
    // The member must let go of the connection before removeDatabase(), or Qt warns that it is
    // still in use.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

bool ReportOutbox::is_open() const
{
    return db_.isOpen();
}

// A missing uid and time are filled into the caller's report before the insert and stay there even
// if it fails, so another try carries the same identity.
bool ReportOutbox::keep(outbox_report &report)
{
    if (!db_.isOpen())
        return false;
    if (report.uid.isEmpty())
        report.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!report.made.isValid())
        report.made = QDateTime::currentDateTime();
    if (!db_.transaction())
        return false;
    QSqlQuery q(db_);
    // The values are bound in a lambda called on the spot, which the && reaches only when the
    // statement was prepared.
    const bool ok = logged(q,
                        q.prepare(QStringLiteral(
                            "INSERT INTO outbox (uid, made, user_id, battery_id, serial, method, stopped_early, "
                            "results, series) VALUES (:uid, :made, :user_id, :battery_id, :serial, :method, "
                            ":stopped_early, :results, :series)")))
        && [&] {
               q.bindValue(QStringLiteral(":uid"), report.uid);
               q.bindValue(QStringLiteral(":made"), report.made.toString(Qt::ISODateWithMs));
               q.bindValue(QStringLiteral(":user_id"), report.user_id);
               q.bindValue(QStringLiteral(":battery_id"), report.battery_id);
               q.bindValue(QStringLiteral(":serial"), report.serial);
               q.bindValue(QStringLiteral(":method"), report.method);
               q.bindValue(QStringLiteral(":stopped_early"), report.stopped_early ? 1 : 0);
               q.bindValue(QStringLiteral(":results"), pack_results(report.results));
               q.bindValue(QStringLiteral(":series"), pack_series(report.series));
               return logged(q, q.exec());
           }();
    if (!ok || !db_.commit()) {
        db_.rollback();
        return false;
    }
    // Written only after the commit, so a failed keep() leaves the caller's id unchanged.
    report.id = q.lastInsertId().toLongLong();
    return true;
}

// Returns -1 rather than 0 on failure, so a caller can tell an unreadable outbox from an empty
// one.
int ReportOutbox::waiting()
{
    QSqlQuery q(db_);
    if (!db_.isOpen() || !logged(q, q.exec(QStringLiteral("SELECT count(*) FROM outbox WHERE refused IS NULL")))
        || !q.next())
        return -1;
    return q.value(0).toInt();
}

int ReportOutbox::set_aside_count()
{
    QSqlQuery q(db_);
    if (!db_.isOpen() || !logged(q, q.exec(QStringLiteral("SELECT count(*) FROM outbox WHERE refused IS NOT NULL")))
        || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The tail is appended to the statement as it stands and must be fixed SQL text. A failed query
// gives an empty list, the same as no matching rows.
std::vector<outbox_report> ReportOutbox::select(const QString &tail)
{
    std::vector<outbox_report> out;
    QSqlQuery q(db_);
    if (!db_.isOpen()
        || !logged(q, q.exec(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM outbox ") + tail)))
        return out;
    while (q.next()) {
        outbox_report r;
        r.id = q.value(0).toLongLong();
        r.uid = q.value(1).toString();
        r.made = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
        r.user_id = q.value(3).toLongLong();
        r.battery_id = q.value(4).toLongLong();
        r.serial = q.value(5).toString();
        r.method = q.value(6).toString();
        r.stopped_early = q.value(7).toInt() != 0;
        if (!unpack_results(q.value(8).toByteArray(), r.results) || !unpack_series(q.value(9).toByteArray(), r.series))
            qCWarning(lcReports) << "outbox: damaged records in report" << r.uid;
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<outbox_report> ReportOutbox::oldest()
{
    // With ids 3, 4 and 7 where 3 was refused, this gives 4.
    std::vector<outbox_report> one = select(QStringLiteral("WHERE refused IS NULL ORDER BY id LIMIT 1"));
    if (one.empty())
        return std::nullopt;
    return std::move(one.front());
}

std::vector<outbox_report> ReportOutbox::all()
{
    return select(QStringLiteral("WHERE refused IS NULL ORDER BY id"));
}

// True means the statement ran; an id no longer in the table also gives true.
bool ReportOutbox::remove(qint64 id)
{
    QSqlQuery q(db_);
    if (!db_.isOpen() || !logged(q, q.prepare(QStringLiteral("DELETE FROM outbox WHERE id = :id"))))
        return false;
    q.bindValue(QStringLiteral(":id"), id);
    return logged(q, q.exec());
}

bool ReportOutbox::set_aside(qint64 id, const QString &error)
{
    QSqlQuery q(db_);
    if (!db_.isOpen() || !logged(q, q.prepare(QStringLiteral("UPDATE outbox SET refused = :error WHERE id = :id"))))
        return false;
    // An empty error is replaced because a null string would be bound as NULL, which means
    // waiting: oldest() would return the same report again.
    q.bindValue(QStringLiteral(":error"), error.isEmpty() ? QStringLiteral("refused") : error);
    q.bindValue(QStringLiteral(":id"), id);
    return logged(q, q.exec());
}

// The rows keep their ids, so a report refused earlier goes back ahead of those kept after it.
// True also when none was set aside.
bool ReportOutbox::offer_set_aside_again()
{
    QSqlQuery q(db_);
    return db_.isOpen() && logged(q, q.exec(QStringLiteral("UPDATE outbox SET refused = NULL WHERE refused IS NOT NULL")));
}

namespace {
// Never a null array: the driver would bind that as NULL, and a report without series has none.
QByteArray bytes_of(const std::vector<std::uint8_t> &out)
{
    return out.empty() ? QByteArray("") : QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
}
} // namespace

QByteArray pack_results(const tavo::result_records_t &results)
{
    std::vector<std::uint8_t> out;
    for (const tavo::result_record_t &r : results)
        r.append_to(out);
    return bytes_of(out);
}

// Records have a fixed size, so the length must be a whole multiple of it: were wire_size 16, 48
// bytes would give three records and 50 would be rejected with results left empty. No bytes at all
// is a valid, empty list.
bool unpack_results(const QByteArray &bytes, tavo::result_records_t &results)
{
    results.clear();
    const std::size_t size = tavo::result_record_t::wire_size;
    if (std::size_t(bytes.size()) % size != 0)
        return false;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    for (std::size_t at = 0; at < std::size_t(bytes.size()); at += size)
        results.push_back(tavo::result_record_t::read(data + at));
    return true;
}

QByteArray pack_series(const tavo::result_series_list_t &series)
{
    std::vector<std::uint8_t> out;
    for (const tavo::result_series_t &s : series)
        s.append_to(out);
    return bytes_of(out);
}

// Series vary in length, so they can only be walked from the front. On false, the series read
// before the bad one remain in the list.
bool unpack_series(const QByteArray &bytes, tavo::result_series_list_t &series)
{
    series.clear();
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::size_t length = std::size_t(bytes.size());
    std::size_t at = 0;
    while (at < length) {
        tavo::result_series_t s;
        // The length passed is what is left from this position, not the whole blob's.
        if (!tavo::result_series_t::read(data + at, length - at, s))
            return false;
        // Must match what append_to() writes: a header and four bytes per value, so ten values
        // move on by header_size + 40.
        at += tavo::result_series_t::header_size + s.values.size() * 4;
        series.push_back(std::move(s));
    }
    return true;
}
