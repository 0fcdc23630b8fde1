#pragma once
// The copy to the server as the user runs it: asked first, carried out in a thread of its own behind a progress
// dialog that can stop it, and its summary shown at the end.
#include "servercopy.h"

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <memory>

class QThread;
class QWidget;

// One copy in a worker thread; its progress and end arrive in the thread that started it.
class ServerCopyRunner : public QObject
{
    Q_OBJECT
public:
    explicit ServerCopyRunner(QObject *parent = nullptr);
    // A copy still running is stopped after the unit in hand and waited for.
    ~ServerCopyRunner() override;

    // False while a copy runs.
    bool start(const store_engine::location &server);
    // The copy stops after the report or method in hand; finished() follows.
    void cancel();
    bool is_running() const;

signals:
    void progressed(int done, int total, const QString &stage);
    void finished(const server_copy::summary &result);

private:
    QThread *thread_ = nullptr;
    std::shared_ptr<std::atomic_bool> cancelled_;
};

// Asks, copies and shows the summary. False when the user declined; result (when given) holds the summary.
bool run_server_copy(QWidget *parent, const store_engine::location &server, server_copy::summary *result = nullptr);

Q_DECLARE_METATYPE(server_copy::summary)
