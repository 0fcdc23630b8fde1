/*
 * Runs a socat child process that joins two pseudo-terminals under the link names end_a() and
 * end_b(). launch() first ends an earlier run, then returns once the process has started, so
 * callers wait for ready() before opening a link. The destructor stops the process.
 */
#include "socatpair.h"

#include <QFileInfo>
#include <QStandardPaths>

SocatPair::SocatPair() = default;

SocatPair::~SocatPair()
{
    stop();
}

bool SocatPair::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
}

bool SocatPair::launch(QString *why)
{
    stop();
    const auto end = [](const QString &link) { return QStringLiteral("pty,raw,echo=0,link=%1").arg(link); };
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start(QStringLiteral("socat"), { QStringLiteral("-d"), QStringLiteral("-d"), end(end_a()), end(end_b()) });
    if (proc.waitForStarted())
        return true;
    if (why)
        *why = proc.errorString();
    return false;
}

bool SocatPair::ready() const
{
    return QFileInfo::exists(end_a()) && QFileInfo::exists(end_b());
}

void SocatPair::stop()
{
    if (proc.state() == QProcess::NotRunning)
        return;
    proc.terminate();
    // A process that ignores the polite request for 5 seconds is killed.
    if (!proc.waitForFinished(5000)) {
        proc.kill();
        proc.waitForFinished();
    }
}
