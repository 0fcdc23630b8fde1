/*
 * Copies this station's reports and two method libraries to a PostgreSQL server and returns a
 * summary of the outcome. copy_to_server() opens a local and a server connection for each store
 * and brings both to the current schema; copy_opened() then copies the libraries and after them
 * the reports, under a lock held on the server. A shared run_state carries the progress count and
 * the first error, and later stages are skipped once the run is stopped. The inserters and id
 * helpers serve to write rows whose ids differ between the stores.
 */
#include "servercopy.h"

#include "logging.h"
#include "reportdatabase.h"
#include "servercopy_p.h"
#include "servercopystores.h"
#include "stagekinds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QUuid>

namespace server_copy {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ServerCopy", text);
}

QString tally_line(const char *title, const tally &t)
{
    QString line = tr(title) + QStringLiteral(": ") + tr("перенесено %1, уже были %2").arg(t.copied).arg(t.present);
    if (t.conflicts > 0)
        line += QStringLiteral(", ") + tr("не перенесено из-за расхождений %1").arg(t.conflicts);
    if (t.failed > 0)
        line += QStringLiteral(", ") + tr("не записано %1").arg(t.failed);
    return line + QLatin1Char('.');
}

// The copy holds this lock from its first write to its last, so stations copying at once take turns.
const char *const copy_lock_key = "hashtext('celvane server copy')";
} // namespace

QString summary::text() const
{
    QStringList lines {
        tally_line("Отчёты", reports),
        tally_line("Батареи", batteries),
        tally_line("Типы батарей", battery_types),
        tally_line("Операторы", operators),
        tally_line("Методы, выбранные для батарей", battery_methods),
        tally_line("Методы", methods),
        tally_line("Модели батарей", models),
        tally_line("Типы в библиотеке методов", method_types),
        tally_line("Связи моделей с методами", links),
    };
    if (!conflicts.isEmpty())
        lines << QString() << tr("Не перенесено:") << conflicts;
    if (!error.isEmpty())
        lines << QString() << error;
    return lines.join(QLatin1Char('\n'));
}

// Counts a finished unit and tells the caller whether to go on. A progress callback that returns
// false stops the run; what was already copied stays on the server.
bool run_state::unit_done(const QString &stage)
{
    ++done;
    if (stopped())
        return false;
    if (report_progress && !report_progress(progress { done, total, stage })) {
        stop(tr("Перенос прерван. Уже перенесённое осталось на сервере; повторный перенос закончит остальное."));
        return false;
    }
    return true;
}

// Tells a lost connection, which ends the run, from a rejected statement, which is counted in kind
// and listed while the copy goes on. True means the caller may continue. With a null query the
// error is read from the connection.
bool run_state::statement_failed(const QSqlDatabase &server, const QSqlQuery *query, tally &kind, const QString &what)
{
    const QString error = (query ? query->lastError() : server.lastError()).text().trimmed();
    qCWarning(lcReports) << "server copy:" << what << error;
    if (store_engine::is_connection_error(server, query)) {
        stop(tr("Связь с сервером потеряна: %1. Уже перенесённое осталось на сервере; повторный перенос закончит "
                "остальное.")
                 .arg(error));
        return false;
    }
    ++kind.failed;
    result.conflicts << tr("%1: ошибка записи: %2").arg(what, error);
    return true;
}

void run_state::stop(const QString &why)
{
    // The first reason is kept, since later failures may be only its consequences.
    if (result.error.isEmpty())
        result.error = why;
}

QStringList shared_columns(const QSqlDatabase &local, const QSqlDatabase &server, const QString &table)
{
    const QSqlRecord mine = local.record(table);
    const QSqlRecord theirs = server.record(table);
    QStringList columns;
    for (int i = 0; i < mine.count(); ++i) {
        // Columns are matched by lower-case name, and one known to a single store is left out. id
        // is skipped because the stores number their rows separately; mapped() translates
        // references.
        const QString name = mine.fieldName(i).toLower();
        if (name != QLatin1String("id") && theirs.indexOf(name) >= 0)
            columns << name;
    }
    return columns;
}

namespace {
// Rows per statement: few round trips, and far below the server's limit of parameters per statement.
constexpr int batch_rows = 1000;

QVariant travelling(QVariant v)
{
    // Dates travel as the ISO text the stores keep; the driver would write its own form of a date.
    if (v.type() == QVariant::DateTime)
        v = v.toDateTime().toString(Qt::ISODateWithMs);
    return v;
}
} // namespace

row_inserter::row_inserter(const QSqlDatabase &server, const QString &table, const QStringList &columns,
    const QString &suffix, bool with_id)
    : query_(server), columns_(columns)
{
    QStringList marks;
    for (const QString &c : columns)
        marks << QLatin1Char(':') + c;
    // Table and column names go into the SQL text unquoted, so they must come from the schema.
    // suffix stands between the values and RETURNING, where a clause such as ON CONFLICT belongs.
    prepared_ = query_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4%5")
                                   .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                       suffix, with_id ? QStringLiteral(" RETURNING id") : QString()));
}

bool row_inserter::insert(const QSqlRecord &row, const QVariantMap &values)
{
    if (!prepared_)
        return false;
    // An entry in values wins over the row's own field, even when it is null, so a caller can put
    // a server id in place of a local one.
    for (const QString &c : columns_) {
        query_.bindValue(QLatin1Char(':') + c, travelling(values.contains(c) ? values.value(c) : row.value(c)));
    }
    return query_.exec();
}

qint64 row_inserter::new_id()
{
    // Moves on to the RETURNING row, so it works once after an insert() made with with_id; -1 also
    // when the statement inserted nothing.
    return query_.next() ? query_.value(0).toLongLong() : -1;
}


batch_inserter::batch_inserter(const QSqlDatabase &server, const QString &table, const QStringList &columns)
    : server_(server), table_(table), columns_(columns)
{
}

batch_inserter::~batch_inserter()
{
    qDeleteAll(statements_);
}

QSqlQuery *batch_inserter::statement(int rows)
{
    // One prepared statement is kept for each row count. 2500 rows go as 1000, 1000 and 500, which
    // takes two statements, the first used twice.
    QSqlQuery *&q = statements_[rows];
    if (!q) {
        QStringList marks;
        for (int i = 0; i < columns_.size(); ++i)
            marks << QStringLiteral("?");
        const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        QStringList all;
        for (int i = 0; i < rows; ++i)
            all << row;
        q = new QSqlQuery(server_);
        q->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                       .arg(table_, columns_.join(QStringLiteral(", ")), all.join(QStringLiteral(", "))));
    }
    return q;
}

bool batch_inserter::insert(const QVector<QSqlRecord> &rows, const QVariantMap &values)
{
    for (int first = 0; first < rows.size(); first += batch_rows) {
        const int count = qMin(batch_rows, rows.size() - first);
        QSqlQuery *q = statement(count);
        // Positional marks are filled in the order of binding, so rows run outside and columns
        // inside, as in the VALUES text.
        for (int r = first; r < first + count; ++r) {
            for (const QString &c : columns_)
                q->addBindValue(travelling(values.contains(c) ? values.value(c) : rows[r].value(c)));
        }
        if (!q->exec()) {
            // Batches before this one have already been executed; undoing them takes a transaction
            // around the call.
            failed_ = q;
            return false;
        }
    }
    return true;
}

QString match_text(const QVariant &v, bool trim)
{
    const QString text = trim ? v.toString().trimmed() : v.toString();
    // A null QString would be bound as SQL NULL, which equals nothing in a comparison, so the
    // result is never a null string.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantMap &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // On failure the query comes back with its error set, so the caller must check it before
    // relying on its rows.
    if (!q.prepare(sql))
        return q;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    q.exec();
    return q;
}

QVariant mapped(const id_map &map, const QVariant &local_id)
{
    if (local_id.isNull())
        return QVariant(QVariant::LongLong);
    const auto it = map.constFind(local_id.toLongLong());
    // An id missing from the map gives the same typed null as an absent reference. The local id
    // must not pass through, as it may belong to another row on the server.
    return it == map.constEnd() ? QVariant(QVariant::LongLong) : QVariant(it.value());
}

namespace {
// A store brought to the schema this station knows; the reason in run.result when it cannot be.
bool bring_up_to_date(QSqlDatabase &db, const QString &store, const QString &where, run_state &run)
{
    bool newer = false;
    if (prepare_store(db, store, newer))
        return true;
    if (newer)
        run.stop(tr("Хранилище %1 (%2) обновлено более новой версией программы; эта станция не может в него "
                    "писать. Обновите программу.")
                     .arg(store, where));
    else
        run.stop(tr("Хранилище %1 (%2) не удалось обновить до текущей схемы.").arg(store, where));
    return false;
}

QString open_error(const QSqlDatabase &db)
{
    const QString text = db.lastError().databaseText().trimmed();
    return text.isEmpty() ? db.lastError().text().trimmed() : text;
}

// Expects the reports at index 0 and the two libraries at 1 and 2 in both lists, the order
// copy_to_server() opens them in.
void copy_opened(const QVector<QSqlDatabase> &locals, const QVector<QSqlDatabase> &servers, run_state &run)
{
    QSqlDatabase reports_local = locals[0];
    QSqlDatabase reports_server = servers[0];
    // pg_advisory_lock waits while another session holds the key. The lock belongs to this
    // connection's session, so the same connection must release it; PostgreSQL drops it by itself
    // when the session ends.
    QSqlQuery lock(reports_server);
    if (!lock.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(QLatin1String(copy_lock_key)))) {
        run.stop(tr("Сервер недоступен: %1").arg(lock.lastError().text().trimmed()));
        return;
    }
    run.total = report_units(reports_local) + library_units(locals[1]) + library_units(locals[2]);

    // Libraries first: the battery method log names library methods by their ids on the server.
    id_map methods[2];
    copy_library(locals[1], servers[1], 0, run, methods[0]);
    if (!run.stopped())
        copy_library(locals[2], servers[2], 1, run, methods[1]);
    if (!run.stopped())
        copy_reports(reports_local, reports_server, methods, run);

    if (reports_server.isOpen())
        lock.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(QLatin1String(copy_lock_key)));
}
} // namespace

summary copy_to_server(const store_engine::location &server, const progress_fn &report_progress)
{
    summary result;
    run_state run(result, report_progress);
    if (!server.on_server) {
        run.stop(tr("Сервер не задан."));
        return result;
    }
    // Connection names are global to the program, so a fresh tag keeps two runs from sharing one.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128);
    // Reports first, then the power-source and the charger libraries.
    const QStringList stores { ReportDatabase::connection_name, tavo::library_name(0), tavo::library_name(1) };
    QStringList names;
    {
        // The handles live in this inner scope because removeDatabase() needs the QSqlDatabase
        // objects and queries on a connection gone first.
        QVector<QSqlDatabase> locals;
        QVector<QSqlDatabase> servers;
        const store_engine::location here;
        for (const QString &store : stores) {
            const QString local_name = QStringLiteral("servercopy-local-%1-%2").arg(store, tag);
            const QString server_name = QStringLiteral("servercopy-server-%1-%2").arg(store, tag);
            // Noted before opening, so a connection that fails to open is removed as well.
            names << local_name << server_name;
            QSqlDatabase local = store_engine::open_store(store, local_name, here);
            if (!local.isOpen()) {
                run.stop(tr("Не открыто локальное хранилище %1: %2").arg(store, open_error(local)));
                break;
            }
            QSqlDatabase remote = store_engine::open_store(store, server_name, server);
            if (!remote.isOpen()) {
                run.stop(tr("Сервер недоступен: %1").arg(open_error(remote)));
                break;
            }
            if (!bring_up_to_date(local, store, tr("на этой станции"), run)
                || !bring_up_to_date(remote, store, tr("на сервере"), run))
                break;
            locals << local;
            servers << remote;
        }
        if (!run.stopped())
            copy_opened(locals, servers, run);
        for (QSqlDatabase &db : locals)
            db.close();
        for (QSqlDatabase &db : servers)
            db.close();
    }
    for (const QString &name : names)
        QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace server_copy
