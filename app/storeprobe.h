#pragma once
// "Is the server there?" asked on a thread of its own, so the window keeps working for the connect timeout.
#include "storeengine.h"

#include <QObject>

class QThread;

class StoreProbe : public QObject
{
    Q_OBJECT
public:
    explicit StoreProbe(QObject *parent = nullptr);
    // Waits for a probe still under way: its thread uses the server's driver until it returns.
    ~StoreProbe() override;

    // Ignored while a probe is under way.
    void start(const store_engine::server_settings &server);
    bool running() const { return thread_ != nullptr; }

signals:
    void finished(const store_engine::probe_result &result);

private:
    QThread *thread_ = nullptr;
};

Q_DECLARE_METATYPE(store_engine::probe_result)
