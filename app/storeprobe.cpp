#include "storeprobe.h"

#include <QThread>

#include <memory>

StoreProbe::StoreProbe(QObject *parent)
    : QObject(parent)
{ }

StoreProbe::~StoreProbe()
{
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void StoreProbe::start(const store_engine::server_settings &server)
{
    if (thread_)
        return;
    // The probe opens a connection of its own inside the thread: a connection belongs to the thread that made it.
    auto result = std::make_shared<store_engine::probe_result>();
    thread_ = QThread::create([server, result] { *result = store_engine::probe(server); });
    thread_->setObjectName(QStringLiteral("store probe"));
    connect(thread_, &QThread::finished, this, [this, result] {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        emit finished(*result);
    });
    thread_->start();
}
