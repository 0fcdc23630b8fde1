#include "reportoutboxdrain.h"

#include "logging.h"
#include "reachability.h"
#include "reportdatabase.h"

#include <QFileInfo>
#include <QThread>
#include <QUuid>

namespace {
ReportOutboxDrain *the_drain = nullptr;
} // namespace

// What the drain's thread holds: its own outbox connection and its own report store connection.
struct ReportOutboxDrain::courier
{
    QString outbox_path;
    store_engine::location where;
    std::unique_ptr<ReportOutbox> box;
    std::unique_ptr<ReportDatabase> store;
};

ReportOutboxDrain::ReportOutboxDrain(const QString &outbox_path, QObject *parent)
    : QObject(parent)
    , path_(outbox_path)
    , thread_(new QThread)
    , courier_context_(new QObject)
    , courier_(std::make_unique<courier>())
{
    if (!the_drain)
        the_drain = this;
    thread_->setObjectName(QStringLiteral("outbox"));
    courier_context_->moveToThread(thread_);
    timer_.setInterval(15000);
    // Also with nothing waiting: the pass then only asks the server on the thread's own connection, so a server
    // lost while the station runs is told without the GUI meeting it first.
    connect(&timer_, &QTimer::timeout, this, &ReportOutboxDrain::send_now);
    thread_->start();
}

ReportOutboxDrain::~ReportOutboxDrain()
{
    if (the_drain == this)
        the_drain = nullptr;
    timer_.stop();
    // The thread's connections close on the thread that opened them; a pass under way finishes first.
    courier *c = courier_.release();
    QObject *context = courier_context_;
    QMetaObject::invokeMethod(
        context,
        [c, context] {
            delete c;
            delete context;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

ReportOutboxDrain *ReportOutboxDrain::instance()
{
    return the_drain;
}

void ReportOutboxDrain::set_period(int ms)
{
    timer_.setInterval(ms);
}

void ReportOutboxDrain::start()
{
    // A station on local files makes no outbox; one left from its time on a server is still counted.
    if (!store_engine::current_location().on_server && !QFileInfo::exists(path_))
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
    QMetaObject::invokeMethod(
        courier_context_,
        [this, c] {
            const pass_result result = run_pass(*c);
            QMetaObject::invokeMethod(this, [this, result] { finish_pass(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

ReportOutboxDrain::pass_result ReportOutboxDrain::run_pass(courier &c)
{
    pass_result result;
    const store_engine::location where = store_engine::current_location();
    if (!where.on_server) {
        result.left = -1;
        return result;
    }
    if (where != c.where) {
        // Another server: a connection of its own, opened afresh.
        c.store.reset();
        c.where = where;
    }
    if (!c.box || c.box->path() != c.outbox_path)
        c.box = std::make_unique<ReportOutbox>(c.outbox_path);
    result.left = c.box->waiting();

    if (!c.store)
        c.store = std::make_unique<ReportDatabase>(
            QStringLiteral("outbox-send-") + QUuid::createUuid().toString(QUuid::Id128));
    // Opened (again, once the server is back) and brought up to date as the station's own store is; an open
    // connection is asked with one short statement, so this is the whole check when nothing waits.
    result.server_away = !c.store->database().isOpen();
    store_engine::reachability::report(!result.server_away);
    if (result.server_away || result.left <= 0)
        return result;
    // A store a newer station upgraded is not written: the reports wait for this station's upgrade.
    if (c.store->read_only())
        return result;
    while (std::optional<outbox_report> next = c.box->oldest()) {
        ReportDatabase::run_facts run(next->method, next->stopped_early);
        run.uid = next->uid;
        run.made = next->made;
        if (c.store->store_report(next->user_id, next->battery_id, next->results, next->series, run)) {
            // Should this fail or the station die here, the next pass sends it again and its uid stores nothing.
            if (!c.box->remove(next->id))
                break;
            ++result.sent;
            continue;
        }
        if (c.store->last_failure_was_connection()) {
            result.server_away = true;
            store_engine::reachability::report(false);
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
    const bool to_server = drain && store_engine::current_location().on_server;
    // One uid from the first try on: a report the server committed just as the connection broke is not stored
    // twice when the outbox sends it again.
    if (report.uid.isEmpty())
        report.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!report.made.isValid())
        report.made = QDateTime::currentDateTime();
    // A server already known to be away is not tried from here: that could hold the window for the connect
    // timeout. The drain's next pass finds out when it is back.
    if (to_server && (drain->waiting() > 0 || !store_engine::reachability::reachable()))
        return drain->keep(report) ? report_delivery::kept : report_delivery::failed;

    ReportDatabase::run_facts run(report.method, report.stopped_early);
    run.uid = report.uid;
    run.made = report.made;
    if (store.store_report(report.user_id, report.battery_id, report.results, report.series, run))
        return report_delivery::stored;
    if (!to_server || !store.last_failure_was_connection())
        return report_delivery::failed;
    store_engine::reachability::report(false);
    return drain->keep(report) ? report_delivery::kept : report_delivery::failed;
}
