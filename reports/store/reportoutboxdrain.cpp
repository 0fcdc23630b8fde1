#include "reportoutboxdrain.h"

#include "logging.h"
#include "reportdatabase.h"
#include "reportmigrations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace {
ReportOutboxDrain *the_drain = nullptr;
const QString report_store_name = QStringLiteral("svcreports");
} // namespace

// What the drain's thread holds: its own outbox connection and its own server connection.
struct ReportOutboxDrain::courier
{
    QString outbox_path;
    store_engine::location where;
    std::unique_ptr<ReportOutbox> box;
    QString connection = QStringLiteral("outbox-send-") + QUuid::createUuid().toString(QUuid::Id128);
    bool upgraded = false;

    ~courier()
    {
        box.reset();
        if (QSqlDatabase::contains(connection)) {
            QSqlDatabase::database(connection, false).close();
            QSqlDatabase::removeDatabase(connection);
        }
    }
};

bool server_answers(QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    if (!store_engine::is_server(db))
        return true;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1"));
}

ReportOutboxDrain::ReportOutboxDrain(const QString &outbox_path, QObject *parent)
    : QObject(parent)
    , path_(outbox_path)
    , where_(store_engine::current_location())
    , thread_(new QThread)
    , courier_context_(new QObject)
    , courier_(std::make_unique<courier>())
{
    if (!the_drain)
        the_drain = this;
    thread_->setObjectName(QStringLiteral("outbox"));
    courier_context_->moveToThread(thread_);
    timer_.setInterval(15000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (waiting_ > 0)
            send_now();
    });
    thread_->start();
}

ReportOutboxDrain::~ReportOutboxDrain()
{
    if (the_drain == this)
        the_drain = nullptr;
    timer_.stop();
    // The thread's connections close on the thread that opened them; a pass under way finishes first.
    courier *c = courier_.release();
    QMetaObject::invokeMethod(courier_context_, [c] { delete c; }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(courier_context_, [ctx = courier_context_] { delete ctx; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

ReportOutboxDrain *ReportOutboxDrain::instance()
{
    return the_drain;
}

void ReportOutboxDrain::set_location(const store_engine::location &where)
{
    where_ = where;
}

void ReportOutboxDrain::set_period(int ms)
{
    timer_.setInterval(ms);
}

void ReportOutboxDrain::start()
{
    // A station on local files makes no outbox; one left from its time on a server is still counted.
    if (!where_.on_server && !QFileInfo::exists(path_))
        return;
    if (!box_)
        box_ = std::make_unique<ReportOutbox>(path_);
    // Reports the server refused before are offered again once per start: it may take them now.
    box_->offer_set_aside_again();
    set_waiting(box_->waiting());
    timer_.start();
    send_now();
}

void ReportOutboxDrain::send_now()
{
    if (busy_)
        return;
    busy_ = true;
    courier *c = courier_.get();
    c->outbox_path = path_; // read on the thread only while busy_, so never written meanwhile
    const store_engine::location where = where_;
    QMetaObject::invokeMethod(courier_context_, [this, c, where] {
        if (c->where != where) {
            // Another server: its connection and schema check start afresh.
            c->where = where;
            c->upgraded = false;
            if (QSqlDatabase::contains(c->connection))
                QSqlDatabase::database(c->connection, false).close();
        }
        const pass_result result = run_pass(*c);
        QMetaObject::invokeMethod(this, [this, result] { finish_pass(result); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

ReportOutboxDrain::pass_result ReportOutboxDrain::run_pass(courier &c)
{
    pass_result result;
    if (!c.where.on_server) {
        result.left = -1;
        return result;
    }
    if (!c.box || c.box->path() != c.outbox_path)
        c.box = std::make_unique<ReportOutbox>(c.outbox_path);
    result.left = c.box->waiting();
    if (result.left <= 0)
        return result;

    QSqlDatabase db = store_engine::open_store(report_store_name, c.connection, c.where);
    if (!db.isOpen()) {
        result.server_away = true;
        return result;
    }
    // The store is brought up to date as the station would; a schema this station cannot write keeps the reports.
    if (!c.upgraded) {
        if (!report_migrations::apply(db)) {
            result.server_away = !server_answers(db);
            if (result.server_away)
                db.close();
            return result;
        }
        c.upgraded = true;
    }
    while (std::optional<outbox_report> next = c.box->oldest()) {
        ReportDatabase::run_facts run;
        run.method = next->method;
        run.stopped_early = next->stopped_early;
        run.made = next->made;
        if (ReportDatabase::store_report_on(
                db, next->user_id, next->battery_id, next->results, next->series, run)) {
            // Should this fail or the station die here, the next pass sends it again and its uid stores nothing.
            if (!c.box->remove(next->id))
                break;
            ++result.sent;
            continue;
        }
        if (!server_answers(db)) {
            // A closed connection opens afresh on the next pass, once the server is back.
            db.close();
            result.server_away = true;
            break;
        }
        qCWarning(lcReports) << "outbox: the server refused report" << next->uid << "; kept aside";
        if (!c.box->set_aside(next->id, QStringLiteral("refused by the server")))
            break;
    }
    result.left = c.box->waiting();
    return result;
}

void ReportOutboxDrain::finish_pass(const pass_result &result)
{
    busy_ = false;
    if (result.left >= 0)
        set_waiting(result.left);
    emit pass_finished(result.sent, result.left, result.server_away);
}

bool ReportOutboxDrain::keep(outbox_report &report)
{
    if (!box_)
        box_ = std::make_unique<ReportOutbox>(path_);
    const bool kept = box_->keep(report);
    set_waiting(box_->waiting());
    return kept;
}

void ReportOutboxDrain::set_waiting(int count)
{
    if (count < 0 || count == waiting_)
        return;
    waiting_ = count;
    emit waiting_changed(count);
}

report_delivery deliver_report(ReportDatabase &store, outbox_report &report)
{
    ReportOutboxDrain *drain = ReportOutboxDrain::instance();
    const bool to_server = drain && drain->location().on_server;
    if (to_server && drain->waiting() > 0)
        return drain->keep(report) ? report_delivery::kept : report_delivery::failed;

    ReportDatabase::run_facts run;
    run.method = report.method;
    run.stopped_early = report.stopped_early;
    run.made = report.made;
    if (store.store_report(report.user_id, report.battery_id, report.results, report.series, run))
        return report_delivery::stored;
    if (!to_server)
        return report_delivery::failed;
    // Asked without opening: a connection that could not be opened is not tried again here.
    QSqlDatabase db = QSqlDatabase::database(ReportDatabase::connection_name, false);
    if (server_answers(db))
        return report_delivery::failed;
    // The dead connection is closed, so the store opens a new one once the server is back.
    if (db.isOpen())
        db.close();
    return drain->keep(report) ? report_delivery::kept : report_delivery::failed;
}

QString outbox_status_text(int waiting)
{
    if (waiting <= 0)
        return QString();
    const int tens = waiting % 100;
    const int ones = waiting % 10;
    const char *text = QT_TRANSLATE_NOOP("ReportOutbox", "Сервер недоступен: %1 отчётов ждут отправки");
    if (ones == 1 && tens != 11)
        text = QT_TRANSLATE_NOOP("ReportOutbox", "Сервер недоступен: %1 отчёт ждёт отправки");
    else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        text = QT_TRANSLATE_NOOP("ReportOutbox", "Сервер недоступен: %1 отчёта ждут отправки");
    return QCoreApplication::translate("ReportOutbox", text).arg(waiting);
}
