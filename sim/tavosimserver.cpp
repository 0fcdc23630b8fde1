/*
 * Carries frames between client links and one simulated module. Bytes from a TCP socket, a UDP
 * sender or the pseudo-terminal reach receive(), which cuts them into frames, applies the request
 * faults and gathers replies through take_request(); send() applies the reply faults and
 * write_now() picks the transport. Delayed frames wait in queues on their link until the m_flush
 * timer runs flush_held(). Links sit in m_links under ids that count up, and callbacks look them
 * up by id because a link may be gone by then. Fault times run on m_since_start in real time,
 * apart from the module's simulated time.
 */
#include "tavosimserver.h"

#include "logging.h"
#include "tavosimpty.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>

namespace tavo {

namespace {

// Hosts remembered on the UDP socket; the oldest is forgotten past this.
constexpr std::size_t max_udp_peers = 64;

// Anything but "::1" comes out as the IPv4 loopback, "localhost" included, so start() has to run
// is_loopback_name() on the name first.
QHostAddress loopback_address(const QString &name)
{
    if (name == QLatin1String("::1"))
        return QHostAddress(QHostAddress::LocalHostIPv6);
    return QHostAddress(QHostAddress::LocalHost);
}

} // namespace

// The fault generator's seed differs from the one handed to the module but follows from it, so the
// same config.seed gives the same fault draws as long as the frames come in the same order.
TavoSimServer::TavoSimServer(const sim_config &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_module(config.channels, config.ambient, config.seed)
    , m_random(config.seed ^ 0x5A5A5A5Au)
{
    for (const sim_channel_fault &fault : config.channel_faults)
        m_module.schedule(fault);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, &TavoSimServer::tick);
    // Single shot, because schedule_flush() arms it anew for the earliest frame that waits.
    m_flush.setSingleShot(true);
    m_flush.setTimerType(Qt::PreciseTimer);
    connect(&m_flush, &QTimer::timeout, this, &TavoSimServer::flush_held);
}

TavoSimServer::~TavoSimServer()
{
    // Sockets are unhooked here while m_links still exists; the QObject base deletes the child
    // servers only after this class's members are gone.
    stop();
}

// A negative port or an empty pty_link leaves that transport out. Port 0 lets the system choose
// one, which tcp_port() and udp_port() then report. The first failure ends the call, and links
// opened before it stay open until stop().
bool TavoSimServer::start()
{
    if (!is_loopback_name(m_config.listen)) {
        m_error = QStringLiteral("refusing to listen on %1: only 127.0.0.1, ::1 or localhost").arg(m_config.listen);
        return false;
    }
    const QHostAddress address = loopback_address(m_config.listen);
    if (m_config.tcp_port >= 0 && !open_tcp(address))
        return false;
    if (m_config.udp_port >= 0 && !open_udp(address))
        return false;
    if (!m_config.pty_link.isEmpty() && !open_pty())
        return false;
    // Silence and due times count from here, after the links are open.
    m_since_start.start();
    // At least 1 ms, since a QTimer at 0 fires on every pass of the event loop.
    m_clock.start(std::max(1, m_config.tick_ms));
    return true;
}

bool TavoSimServer::open_tcp(const QHostAddress &address)
{
    m_tcp = new QTcpServer(this);
    if (!m_tcp->listen(address, quint16(m_config.tcp_port))) {
        m_error
            = QStringLiteral("TCP %1:%2: %3").arg(address.toString()).arg(m_config.tcp_port).arg(m_tcp->errorString());
        return false;
    }
    connect(m_tcp, &QTcpServer::newConnection, this, &TavoSimServer::accept_connections);
    return true;
}

bool TavoSimServer::open_udp(const QHostAddress &address)
{
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(address, quint16(m_config.udp_port))) {
        m_error
            = QStringLiteral("UDP %1:%2: %3").arg(address.toString()).arg(m_config.udp_port).arg(m_udp->errorString());
        return false;
    }
    connect(m_udp, &QUdpSocket::readyRead, this, &TavoSimServer::udp_ready);
    return true;
}

bool TavoSimServer::open_pty()
{
    m_pty = new TavoSimPty(this);
    if (!m_pty->open(m_config.pty_link)) {
        m_error = QStringLiteral("serial %1: %2").arg(m_config.pty_link, m_pty->error_string());
        return false;
    }
    // The terminal has one link for as long as the server runs: no client closes it, and only
    // stop() removes it.
    auto link = std::make_unique<link_t>();
    link->id = m_next_link++;
    link->pty = true;
    const int id = link->id;
    m_links[id] = std::move(link);
    connect(m_pty, &TavoSimPty::received, this, [this, id](const QByteArray &bytes) {
        const auto it = m_links.find(id);
        if (it != m_links.end())
            receive(*it->second, bytes);
    });
    return true;
}

void TavoSimServer::stop()
{
    m_clock.stop();
    m_flush.stop();
    for (auto &l : m_links) {
        if (l.second->socket) {
            // Unhooked before abort(), which emits disconnected at once: close_link() would then
            // erase from m_links while this loop walks it. It also means stop() emits no
            // connection_closed.
            l.second->socket->disconnect(this);
            l.second->socket->abort();
            l.second->socket->deleteLater();
        }
    }
    m_links.clear();
    if (m_tcp)
        m_tcp->close();
    if (m_udp)
        m_udp->close();
    if (m_pty)
        m_pty->close();
}

quint16 TavoSimServer::tcp_port() const
{
    return m_tcp && m_tcp->isListening() ? m_tcp->serverPort() : 0;
}

quint16 TavoSimServer::udp_port() const
{
    return m_udp ? m_udp->localPort() : 0;
}

QString TavoSimServer::pty_path() const
{
    return m_pty ? m_pty->link_path() : QString();
}

int TavoSimServer::connection_count() const
{
    // Only TCP links have a socket, so UDP senders and the terminal are not counted.
    return int(std::count_if(m_links.begin(), m_links.end(), [](const auto &l) { return l.second->socket; }));
}

void TavoSimServer::accept_connections()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        auto link = std::make_unique<link_t>();
        link->id = m_next_link++;
        link->socket = socket;
        const int id = link->id;
        m_links[id] = std::move(link);
        // Turns off the joining of small writes, so a short reply leaves without waiting for more
        // data.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, id, socket] {
            const QByteArray bytes = socket->readAll();
            const auto it = m_links.find(id);
            if (it != m_links.end())
                receive(*it->second, bytes);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { close_link(id); });
        if (m_config.link_faults.close_after >= 0) {
            // With close_after at 1.5 the connection ends 1500 ms after it was accepted. The
            // socket is the timer's context, so a socket deleted earlier cancels it. The setting
            // is read on accept; changing it later leaves open connections as they were.
            // disconnectFromHost() sends what is still buffered, and the disconnected signal then
            // leads to close_link().
            QTimer::singleShot(int(m_config.link_faults.close_after * 1000), socket, [this, id] {
                qCDebug(lcSim) << "closing connection" << id << "as the fault settings ask";
                const auto it = m_links.find(id);
                if (it != m_links.end() && it->second->socket)
                    it->second->socket->disconnectFromHost();
            });
        }
        qCDebug(lcSim) << "connection" << id << "from" << socket->peerAddress().toString() << socket->peerPort();
        emit connection_opened();
    }
}

void TavoSimServer::udp_ready()
{
    while (m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        if (!datagram.isValid())
            continue;
        link_t *link = nullptr;
        for (auto &l : m_links) {
            // UDP has no connections, so address and port together tell senders apart, and each
            // pair has an assembler and queues of its own.
            if (!l.second->socket && !l.second->pty && l.second->peer == datagram.senderAddress()
                && l.second->peer_port == quint16(datagram.senderPort())) {
                link = l.second.get();
                break;
            }
        }
        if (!link) {
            // The map is ordered by id and ids count up, so front() is the link created first,
            // however recently it was used. The 65th sender pushes out the first; if that one
            // sends again, it gets a new link and id.
            std::vector<int> peers;
            for (auto &l : m_links) {
                if (!l.second->socket && !l.second->pty)
                    peers.push_back(l.first);
            }
            if (peers.size() >= max_udp_peers)
                close_link(peers.front());
            auto fresh = std::make_unique<link_t>();
            fresh->id = m_next_link++;
            fresh->peer = datagram.senderAddress();
            fresh->peer_port = quint16(datagram.senderPort());
            // The pointer stays good after the move, as only ownership passes to the map.
            link = fresh.get();
            m_links[fresh->id] = std::move(fresh);
        }
        receive(*link, datagram.data());
    }
}

// An unknown id is ignored, so a second call does nothing. The link leaves the map before the
// module and the slots hear of it, so a lookup from there no longer finds it, while the local
// pointer keeps it alive to the end.
void TavoSimServer::close_link(int id)
{
    const auto it = m_links.find(id);
    if (it == m_links.end())
        return;
    std::unique_ptr<link_t> link = std::move(it->second);
    m_links.erase(it);
    m_module.link_closed(id);
    if (link->socket) {
        link->socket->disconnect(this);
        link->socket->abort();
        // Not deleted at once, because this can run inside the socket's own disconnected signal.
        link->socket->deleteLater();
        qCDebug(lcSim) << "connection" << id << "closed";
        emit connection_closed();
    }
}

void TavoSimServer::drop_connections()
{
    // Ids are gathered first because close_link() erases from the map.
    std::vector<int> ids;
    for (auto &l : m_links) {
        if (l.second->socket)
            ids.push_back(l.first);
    }
    for (int id : ids)
        close_link(id);
}

// With silent_after 2 and silent_for 3 the module is mute from 2 s up to, but not including, 5 s.
// A negative silent_for never ends, a negative silent_after never begins.
bool TavoSimServer::silent() const
{
    const sim_link_faults &f = m_config.link_faults;
    if (f.silent_after < 0 || !m_since_start.isValid())
        return false;
    const double t = m_since_start.elapsed() / 1000.0;
    return t >= f.silent_after && (f.silent_for < 0 || t < f.silent_after + f.silent_for);
}

// At 0 or below no number is drawn, so a fault that is off does not shift the draws of the others.
// Draws stay below 1, so a probability of 1 always hits.
bool TavoSimServer::chance(double probability)
{
    if (probability <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < probability;
}

void TavoSimServer::receive(link_t &link, const QByteArray &bytes)
{
    const sim_link_faults &f = m_config.link_faults;
    const qint64 now = m_since_start.isValid() ? m_since_start.elapsed() : 0;
    std::vector<QByteArray> frames;
    std::vector<std::pair<int, int>> seen;
    // Frames are copied out and handled only after feed() returns, so nothing below works on views
    // into the assembler or runs inside its callback.
    link.assembler.feed(bytes, [&](const frame_view &frame) {
        seen.emplace_back(frame.channel(), int(frame.type()));
        frames.emplace_back(reinterpret_cast<const char *>(frame.bytes()), int(frame.frame_size()));
    });
    std::vector<std::uint8_t> out;
    for (const QByteArray &frame : frames) {
        if (f.on_requests) {
            // A damaged request fails the module's checksum, which drops it as if it never came.
            if (chance(f.drop) || chance(f.corrupt))
                continue;
            qint64 due = chance(f.delay) ? now + f.delay_ms : now;
            // A held request holds back what follows it, as on a byte stream.
            if (!link.held_in.empty())
                due = std::max(due, link.held_in.back().due);
            // With now at 100 and delay_ms at 50, a delayed request is due at 150, and one right
            // behind it with no delay of its own is raised from 100 to 150.
            if (due > now) {
                link.held_in.push_back({ due, frame });
                schedule_flush(due, now);
                continue;
            }
        }
        take_request(link, frame, out);
    }
    if (!out.empty())
        send(link, out);
    // Dropped and held requests are reported too. This comes last and link is not used after it,
    // so a slot may close the link.
    for (const auto &s : seen)
        emit frame_received(s.first, s.second);
}

// Silence is tested when the module would take the frame, so a held request is judged by its
// release time and not by its arrival.
void TavoSimServer::take_request(link_t &link, const QByteArray &frame, std::vector<std::uint8_t> &out)
{
    // A silent module still takes frames off the line; it just does nothing with them.
    if (!silent())
        m_module.handle_frame(frame_view(reinterpret_cast<const std::uint8_t *>(frame.constData())), out, link.id);
}

// If the timer has 40 ms left, a frame due in 10 ms restarts it, while one due in 60 ms leaves it
// alone: flush_held() arms it again for what remains.
void TavoSimServer::schedule_flush(qint64 due, qint64 now)
{
    const int wait = int(std::max<qint64>(1, due - now));
    if (!m_flush.isActive() || m_flush.remainingTime() > wait)
        m_flush.start(wait);
}

// The module's replies come as one run of bytes; they are split into frames again so that each has
// its own fault draws.
void TavoSimServer::send(link_t &link, const std::vector<std::uint8_t> &frames)
{
    const sim_link_faults &f = m_config.link_faults;
    const qint64 now = m_since_start.isValid() ? m_since_start.elapsed() : 0;
    QByteArray immediate;
    std::size_t pos = 0;
    while (pos + min_frame <= frames.size()) {
        const frame_view frame(frames.data() + pos);
        const std::size_t size = frame.frame_size();
        QByteArray bytes(reinterpret_cast<const char *>(frames.data() + pos), int(size));
        pos += size;
        qint64 due = now;
        if (f.on_replies) {
            if (chance(f.drop))
                continue;
            if (chance(f.corrupt)) {
                // The header stays whole, so the fault shows as a checksum error and the framing of what follows
                // holds.
                const int at
                    = std::uniform_int_distribution<int>(int(frame_header_size), bytes.size() - 1)(m_random);
                // The mask is never 0, so the byte is sure to change.
                bytes[at] = char(bytes[at] ^ char(std::uniform_int_distribution<int>(1, 255)(m_random)));
            }
            if (chance(f.delay))
                due = now + f.delay_ms;
        }
        // A held frame holds back what follows it, as on a byte stream.
        if (!link.held.empty())
            due = std::max(due, link.held.back().due);
        if (due <= now) {
            // Undelayed replies go out in one write, which on UDP means one datagram; held ones
            // are written one by one.
            immediate += bytes;
        } else {
            link.held.push_back({ due, bytes });
        }
    }
    if (!immediate.isEmpty())
        write_now(link, immediate);
    // Due times never fall along a queue, so the front is the earliest.
    if (!link.held.empty())
        schedule_flush(link.held.front().due, now);
}

void TavoSimServer::flush_held()
{
    const qint64 now = m_since_start.elapsed();
    qint64 next = -1;
    // Ids first: taking a request may close nothing, but the map is not walked while it is worked on.
    std::vector<int> ids;
    for (auto &l : m_links)
        ids.push_back(l.first);
    for (const int id : ids) {
        const auto it = m_links.find(id);
        if (it == m_links.end())
            continue;
        link_t &link = *it->second;
        std::size_t taken = 0;
        std::vector<std::uint8_t> out;
        // Stops at the first frame not yet due. Requests go before held replies, so a delayed
        // reply they cause is in the queue when the next wake-up is worked out below.
        while (taken < link.held_in.size() && link.held_in[taken].due <= now)
            take_request(link, link.held_in[taken++].bytes, out);
        link.held_in.erase(link.held_in.begin(), link.held_in.begin() + std::ptrdiff_t(taken));
        if (!out.empty())
            send(link, out);
        std::size_t sent = 0;
        while (sent < link.held.size() && link.held[sent].due <= now)
            write_now(link, link.held[sent++].bytes);
        link.held.erase(link.held.begin(), link.held.begin() + std::ptrdiff_t(sent));
        // next ends as the smallest front due time over both queues of the links, or stays -1 when
        // nothing waits and the timer can rest.
        for (const std::vector<pending_frame> *queue : { &link.held, &link.held_in }) {
            if (!queue->empty())
                next = next < 0 ? queue->front().due : std::min(next, queue->front().due);
        }
    }
    if (next >= 0)
        schedule_flush(next, now);
}

void TavoSimServer::write_now(link_t &link, const QByteArray &bytes)
{
    if (link.socket)
        link.socket->write(bytes);
    else if (link.pty && m_pty)
        m_pty->write(bytes);
    else if (m_udp)
        m_udp->writeDatagram(bytes, link.peer, link.peer_port);
}

void TavoSimServer::tick()
{
    // A tick of 50 ms at speed 10 moves the module on by 0.5 s. The step is fixed, not measured,
    // so late ticks slow the simulated time.
    advance(m_config.tick_ms / 1000.0 * m_config.speed);
}

void TavoSimServer::advance(double dt)
{
    m_module.advance(dt);
}

} // namespace tavo
