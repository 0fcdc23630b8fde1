/*
 * Runs the copy to the server on a worker thread while the user watches a modal progress dialog.
 * The worker never touches widgets: it posts its progress and its final summary to the runner's
 * thread, where they become signals. Stopping goes the other way through a shared atomic flag,
 * which the worker reads after each progress report. The calling function blocks in a local event
 * loop until the summary arrives, so that loop must run for any signal to be delivered.
 */
#include "servercopydialog.h"

#include "reportdatabase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ServerCopy", text);
}

// A message box wide enough for the summary's lines to stay whole.
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton fallback)
{
    QMessageBox box(icon, tr("Перенос на сервер"), text, buttons, parent);
    box.setDefaultButton(fallback);
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 30em; }"));
    return QMessageBox::StandardButton(box.exec());
}
} // namespace

ServerCopyRunner::ServerCopyRunner(QObject *parent) : QObject(parent) { }

// Blocks for as long as the worker needs to notice the flag. A result still queued at that point
// is dropped with the object, so finished() is not emitted and the thread is deleted here instead.
ServerCopyRunner::~ServerCopyRunner()
{
    if (thread_) {
        cancel();
        thread_->wait();
        delete thread_;
    }
}

bool ServerCopyRunner::start(const store_engine::location &server)
{
    if (thread_)
        return false;
    // A new flag for each run, so a cancel from an earlier run cannot stop this one. The worker
    // holds its own reference to it.
    cancelled_ = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> cancelled = cancelled_;
    const QPointer<ServerCopyRunner> self(this);
    thread_ = QThread::create([self, server, cancelled]() {
        const server_copy::summary result
            = server_copy::copy_to_server(server, [self, cancelled](const server_copy::progress &p) {
                  // Queued into the runner's thread; a runner gone meanwhile hears nothing.
                  QMetaObject::invokeMethod(
                      self.data(),
                      [self, p]() {
                          if (self)
                              emit self->progressed(p.done, p.total, p.stage);
                      },
                      Qt::QueuedConnection);
                  return !*cancelled;
              });
        QMetaObject::invokeMethod(
            self.data(),
            [self, result]() {
                if (!self)
                    return;
                // The worker posts this call as its last act, so the wait is short; it is needed
                // because a QThread must not be deleted while still running.
                self->thread_->wait();
                delete self->thread_;
                // Cleared before the signal, so a slot connected to finished() sees is_running()
                // as false and may call start() again.
                self->thread_ = nullptr;
                emit self->finished(result);
            },
            Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("server copy"));
    thread_->start();
    return true;
}

void ServerCopyRunner::cancel()
{
    if (cancelled_)
        *cancelled_ = true;
}

// Stays true until the queued end handler has run, slightly longer than the copy itself.
bool ServerCopyRunner::is_running() const
{
    return thread_ != nullptr;
}

bool run_server_copy(QWidget *parent, const store_engine::location &server, server_copy::summary *result)
{
    const QString question
        = tr("Перенести отчёты, батареи и библиотеки методов этой станции на сервер %1 (база %2)?\n\n"
             "Уже перенесённое не задваивается, перенос можно повторить. Локальные файлы остаются как есть.")
              .arg(server.server.host, server.server.database);
    if (ask(parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return false;

    // The 0 to 0 range shows a busy indicator until the first progress report brings the total.
    QProgressDialog progress(tr("Подключение к серверу…"), tr("Прервать"), 0, 0, parent);
    progress.setWindowTitle(tr("Перенос на сервер"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Without these two the dialog would reset and hide itself on reaching the maximum, before the
    // summary arrives.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Wide enough for every stage's text, so the dialog keeps its size while the copy goes on.
    progress.setMinimumWidth(progress.fontMetrics().averageCharWidth() * 45);

    ServerCopyRunner runner;
    server_copy::summary outcome;
    QEventLoop loop;
    QObject::connect(&runner, &ServerCopyRunner::progressed, &progress,
        [&progress](int done, int total, const QString &stage) {
            // The maximum goes first: with 3 of 120 done, the value 3 would lie outside the
            // initial 0 to 0 range.
            progress.setMaximum(total);
            progress.setValue(done);
            progress.setLabelText(tr("Перенос: %1 (%2 из %3)").arg(stage).arg(done).arg(total));
        });
    QObject::connect(&progress, &QProgressDialog::canceled, &runner, [&runner, &progress]() {
        runner.cancel();
        progress.setLabelText(tr("Перенос останавливается…"));
    });
    QObject::connect(&runner, &ServerCopyRunner::finished, &loop,
        [&outcome, &loop](const server_copy::summary &s) {
            outcome = s;
            loop.quit();
        });
    // The end is delivered through the event queue, so even a copy that fails at once cannot quit
    // the loop before exec() is entered.
    runner.start(server);
    progress.show();
    loop.exec();
    progress.hide();
    // The station's own server took new operators, types and numbers: its lists and their local copy show them.
    if (server.on_server && server == store_engine::current_location())
        ReportDatabase().reread_lists();

    if (outcome.complete())
        ask(parent, QMessageBox::Information, tr("Перенос закончен.\n\n") + outcome.text(), QMessageBox::Ok,
            QMessageBox::Ok);
    else
        ask(parent, QMessageBox::Warning, tr("Перенос не закончен.\n\n") + outcome.text(), QMessageBox::Ok,
            QMessageBox::Ok);
    if (result)
        *result = outcome;
    // True also for an interrupted or failed copy; the caller tells these apart by the summary's
    // complete().
    return true;
}
