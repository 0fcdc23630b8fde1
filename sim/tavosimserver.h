#pragma once
// Puts a simulated module on the loopback links: a TCP server, a UDP socket that answers each sender, a serial
// pseudo-terminal; ticks the simulated clock and applies the link faults to what goes out.
#include "frame_assembler.h"
#include "tavosimconfig.h"
#include "tavosimmodule.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <random>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace tavo {

class TavoSimPty;

class TavoSimServer : public QObject
{
    Q_OBJECT
public:
    explicit TavoSimServer(const sim_config &config, QObject *parent = nullptr);
    ~TavoSimServer() override;

    // Opens the configured links and starts the clock; false with error_string() when one cannot be opened or
    // the address is not a loopback one.
    bool start();
    void stop();
    QString error_string() const { return m_error; }

    quint16 tcp_port() const;
    quint16 udp_port() const;
    QString pty_path() const;

    TavoSimModule &module() { return m_module; }
    const sim_config &config() const { return m_config; }
    void set_link_faults(const sim_link_faults &faults) { m_config.link_faults = faults; }
    // Moves the clock on at once by dt simulated seconds, as the ticks would.
    void advance(double dt);

    // Closes every TCP connection from the module's side.
    void drop_connections();
    int connection_count() const;

signals:
    void connection_opened();
    void connection_closed();
    void frame_received(int channel, int type);

private:
    struct pending_frame
    {
        qint64 due = 0; // ms on the server's clock
        QByteArray bytes;
    };
    struct link_t
    {
        int id = 0;
        frame_assembler assembler { start_to_module };
        QTcpSocket *socket = nullptr;
        QHostAddress peer;
        quint16 peer_port = 0;
        bool pty = false;
        std::vector<pending_frame> held;
        std::vector<pending_frame> held_in; // requests held back before the module takes them
    };

    bool open_tcp(const QHostAddress &address);
    bool open_udp(const QHostAddress &address);
    bool open_pty();
    void accept_connections();
    void udp_ready();
    void tick();
    void receive(link_t &link, const QByteArray &bytes);
    void take_request(link_t &link, const QByteArray &frame, std::vector<std::uint8_t> &out);
    void schedule_flush(qint64 due, qint64 now);
    void send(link_t &link, const std::vector<std::uint8_t> &frames);
    void flush_held();
    void write_now(link_t &link, const QByteArray &bytes);
    void close_link(int id);
    bool silent() const;
    bool chance(double probability);

    sim_config m_config;
    TavoSimModule m_module;
    QTcpServer *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    TavoSimPty *m_pty = nullptr;
    QTimer m_clock;
    QTimer m_flush;
    QElapsedTimer m_since_start;
    std::map<int, std::unique_ptr<link_t>> m_links;
    int m_next_link = 1;
    std::mt19937 m_random;
    QString m_error;
};

} // namespace tavo
