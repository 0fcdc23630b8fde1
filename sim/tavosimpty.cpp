/*
 * Offers a pseudo-terminal as a serial port under a path chosen by the caller. open creates both
 * ends, links the device at the path and starts a notifier; incoming bytes then reach the owner
 * through received, while write sends bytes the other way. close undoes this and copes with a port
 * that is not open, so open, its failure path and the destructor all use it.
 */
#include "tavosimpty.h"

#include "logging.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tavo {

TavoSimPty::TavoSimPty(QObject *parent)
    : QObject(parent)
{ }

TavoSimPty::~TavoSimPty()
{
    close();
}

bool TavoSimPty::open(const QString &link_path)
{
    close();
    const QFileInfo existing(link_path);
    // Asked before exists, which follows the link and would report a dangling one as absent.
    if (existing.isSymLink()) {
        QFile::remove(link_path);
    } else if (existing.exists()) {
        m_error = QStringLiteral("%1 exists and is not a symlink").arg(link_path);
        return false;
    }
    char name[256] = {};
    termios raw {};
    cfmakeraw(&raw);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The master is non-blocking by now: read_ready reads until nothing is left, and write must
    // not wait for a reader.
    m_device = QString::fromLocal8Bit(name);
    if (!QFile::link(m_device, link_path)) {
        m_error = QStringLiteral("cannot link %1 to %2").arg(link_path, m_device);
        close();
        return false;
    }
    // Set only once the link is made, so after a failed link close leaves the path alone.
    m_link = link_path;
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { read_ready(); });
    qCDebug(lcSim) << "serial port" << m_device << "linked at" << m_link;
    return true;
}

void TavoSimPty::close()
{
    // Goes first, as a notifier must not watch a closed descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    if (!m_link.isEmpty() && QFileInfo(m_link).isSymLink())
        QFile::remove(m_link);
    m_link.clear();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_master = m_slave = -1;
}

void TavoSimPty::read_ready()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            emit received(QByteArray(buffer, int(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
}

void TavoSimPty::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_master, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Nobody reads the port and its buffer is full: the bytes are lost, as on a real line.
            qCDebug(lcSim) << "serial port full, dropped" << left << "bytes";
            return;
        }
        p += n;
        left -= n;
    }
}

} // namespace tavo
