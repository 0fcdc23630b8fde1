#pragma once
// The status bar's word on the stores: which server they are on, whether it answers, and how many reports wait
// for it. Empty and hidden while the stores are the local files.
#include "storeengine.h"

#include <QLabel>

class QTimer;
class StoreProbe;

class StoreStatus : public QLabel
{
    Q_OBJECT
public:
    explicit StoreStatus(QWidget *parent = nullptr);

    // Where this run's stores are; starts a check of the server in the background when they are on one. Until
    // it answers, the process-wide word on the server holds.
    void set_location(const store_engine::location &where);
    bool reachable() const { return reachable_; }
    int pending() const { return pending_; }
    // While the server is away it is asked again this often (milliseconds).
    void set_retry_interval(int ms);

    // "1 отчёт ждёт отправки", "3 отчёта ждут отправки", "5 отчётов ждут отправки".
    static QString pending_text(int reports);

public slots:
    // For whoever meets the server: a store that lost its connection says false, and the retries start. Also
    // follows the process-wide word (store_engine::reachability), and passes its own on to it.
    void set_reachable(bool reachable);
    // Reports kept locally until the server takes them.
    void set_pending(int reports);
    // Asks the server now, in the background.
    void check_server();

signals:
    // The server answered again after it had been away.
    void server_back();

private:
    void refresh();

    store_engine::location where_;
    bool reachable_ = true;
    int pending_ = 0;
    StoreProbe *probe_ = nullptr;
    QTimer *retry_ = nullptr;
};
