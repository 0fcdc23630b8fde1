/*
 * Turns two sources of news about the server, the background probe and the process-wide
 * reachability signal, into one flag and a status bar text. Both arrive in set_reachable, which
 * updates the flag, arms or stops the retry timer, redraws the label and passes the word on. The
 * timer closes the loop by starting the probe again. While the location is not on a server,
 * set_reachable and check_server do nothing and the label stays hidden.
 */
#include "storestatus.h"

#include "reachability.h"
#include "storeprobe.h"

#include <QTimer>

StoreStatus::StoreStatus(QWidget *parent)
    : QLabel(parent)
    , probe_(new StoreProbe(this))
    , retry_(new QTimer(this))
{
    setObjectName(QStringLiteral("store_status"));
    retry_->setInterval(30000);
    // One shot per failure: set_reachable arms it again if the answer is still no, so the pause
    // counts from that answer.
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &StoreStatus::check_server);
    connect(probe_, &StoreProbe::finished, this,
        [this](const store_engine::probe_result &result) { set_reachable(result.ok); });
    // Whoever met the server last, on whatever thread: the word may have changed again since it was sent.
    connect(&store_engine::reachability::instance(), &store_engine::reachability::changed, this,
        [this] { set_reachable(store_engine::reachability::reachable()); });
    refresh();
}

void StoreStatus::set_location(const store_engine::location &where)
{
    where_ = where;
    reachable_ = store_engine::reachability::reachable();
    retry_->stop();
    refresh();
    check_server();
}

void StoreStatus::set_retry_interval(int ms)
{
    retry_->setInterval(ms);
}

QString StoreStatus::pending_text(int reports)
{
    // The last two digits settle the exceptions: 21 takes the first form but 11 the third, 23 the
    // second but 13 the third.
    const int last_two = reports % 100;
    const int last = reports % 10;
    if (last == 1 && last_two != 11)
        return tr("%1 отчёт ждёт отправки").arg(reports);
    if (last >= 2 && last <= 4 && (last_two < 12 || last_two > 14))
        return tr("%1 отчёта ждут отправки").arg(reports);
    return tr("%1 отчётов ждут отправки").arg(reports);
}

void StoreStatus::set_reachable(bool reachable)
{
    if (!where_.on_server)
        return;
    const bool back = reachable && !reachable_;
    // Set before report() below: if that call leads straight back here, back is false in the
    // nested run and server_back goes out once.
    reachable_ = reachable;
    // A probe under way brings its own answer here, so no retry is armed beside it.
    if (reachable)
        retry_->stop();
    else if (!probe_->running() && !retry_->isActive())
        retry_->start();
    refresh();
    // The rest of the station hears it too (a save then goes straight to the outbox); told back here only when
    // it changes, so this ends.
    store_engine::reachability::report(reachable);
    if (back)
        emit server_back();
}

void StoreStatus::set_pending(int reports)
{
    pending_ = qMax(0, reports);
    refresh();
}

void StoreStatus::check_server()
{
    if (where_.on_server)
        probe_->start(where_.server);
}

void StoreStatus::refresh()
{
    if (!where_.on_server) {
        clear();
        setToolTip(QString());
        hide();
        return;
    }
    const store_engine::server_settings &s = where_.server;
    QString place = s.host.isEmpty() ? s.service : s.host;
    if (!s.database.isEmpty())
        place += QLatin1Char('/') + s.database;
    QString text;
    if (!reachable_) {
        text = tr("Сервер недоступен");
        if (pending_ > 0)
            text += QStringLiteral(": ") + pending_text(pending_);
    } else {
        text = tr("Сервер: %1").arg(place);
        if (pending_ > 0)
            text += QStringLiteral(", ") + pending_text(pending_);
    }
    setText(text);
    setToolTip(tr("Отчёты и методы хранятся на сервере PostgreSQL: %1").arg(s.describe()));
    setProperty("reachable", reachable_);
    show();
}
