#pragma once
// The host side of a test: builds frames to a module and decodes its replies through the station's own channel
// image, either handing frames straight to a TavoSimModule or over any byte link.
#include "frame.h"
#include "frame_assembler.h"
#include "send_queue.h"
#include "tavomodule.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <vector>

class QIODevice;

namespace tavo {
class TavoSimModule;
}

struct sim_reply
{
    int channel = 0;
    int session = 0;
    tavo::packet_type type = tavo::packet_type::params_report;
    QByteArray data;
};

class sim_host
{
public:
    static constexpr std::uint8_t session_byte = 0x2B;

    // Frames go to the module in-process.
    explicit sim_host(tavo::TavoSimModule &module);
    // Frames go over a link; replies are read with wait().
    explicit sim_host(QIODevice *link);

    // Frame builders.
    static QByteArray frame(int channel, tavo::packet_type type, const QByteArray &data);
    static QByteArray read_frame(int channel, const std::vector<std::uint8_t> &codes);
    static QByteArray write_frame(int channel, std::uint8_t code, const QByteArray &value);

    // In-process: the replies to the bytes; over a link: the bytes are written and nothing is returned yet.
    std::vector<sim_reply> send(const QByteArray &bytes);
    std::vector<sim_reply> open(int channel)
    {
        return send(frame(channel, tavo::packet_type::session, QByteArray(1, 1)));
    }
    std::vector<sim_reply> read(int channel, const std::vector<std::uint8_t> &codes)
    {
        return send(read_frame(channel, codes));
    }
    std::vector<sim_reply> write(int channel, std::uint8_t code, const QByteArray &value)
    {
        return send(write_frame(channel, code, value));
    }

    // Over a link: waits until at least count replies arrived (all replies so far are kept in received()).
    bool wait(std::size_t count, int timeout_ms = 5000);
    const std::vector<sim_reply> &received() const { return m_received; }
    void clear() { m_received.clear(); }

    // What the station's image of a channel made of the replies so far.
    tavo::TavoModule &image(int channel);

private:
    void take(const QByteArray &bytes, std::vector<sim_reply> &out);

    tavo::TavoSimModule *m_module = nullptr;
    QIODevice *m_link = nullptr;
    tavo::frame_assembler m_module_side { tavo::start_to_module };
    tavo::frame_assembler m_host_side { tavo::start_from_module };
    std::map<int, std::unique_ptr<tavo::TavoModule>> m_images;
    std::vector<sim_reply> m_received;
};

QByteArray u16_value(quint16 v);
QByteArray u32_value(quint32 v);
