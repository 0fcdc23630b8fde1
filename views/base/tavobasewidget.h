#pragma once
// Base of every view bound to one channel of a connection: wires the connection's notifications to hooks.
#include "params_list.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

namespace tavo {
class ChangeFeed;
class TavoConnectivity;
}

// Shown for an unlimited time or cycle count, and for a value that is not available.
inline const QString infinity_text = QStringLiteral("∞");
inline const QString unavailable_text = QStringLiteral("--");

class TavoBaseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TavoBaseWidget(QWidget *parent = nullptr);
    ~TavoBaseWidget() override;

    tavo::TavoConnectivity *source() const { return m_source; }
    quint16 channel() const { return m_channel; }

    // Binds the view to (source, channel); a null source with channel 0 unbinds it. With connect_signals false
    // the view hears only what a group forwards to it.
    virtual void bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals = true);
    virtual void connect_signals(tavo::TavoConnectivity *source, bool do_connect);
    virtual void source_destroyed(QObject *obj);
    virtual void on_connected(bool connected);
    virtual void on_ioerror(const QString &error_string);
    // frame: the whole frame from its start byte, without the checksum byte.
    virtual void channel_recv_packet(quint8 channel, const QByteArray &frame);
    virtual void channel_send_packet(quint8 channel, const QByteArray &frame);
    virtual void channel_param_changed(uint channel, const tavo::params_list_t &params);
    virtual void update_controls();
    virtual void clear_controls();
    virtual void channel_session(uint channel);

    // What a connected view hears of its connection: by default only the changes of its own channel (all of them
    // when bound to channel 0), and no frames. A view that shows frames, or watches other channels, says so; the
    // link then copies frames only while someone shows them, and the view is not woken for every reply on the link.
    virtual bool hears_frames() const { return false; }
    virtual bool hears_every_channel() const { return false; }

    // "<connection name> : <channel>", the name alone for channel 0, empty without a source.
    QString channel_name(quint16 channel) const;
    // The name followed by " [ ID <session number> ]" while the channel's session is open, else by
    // " [ нет соединения ]"; empty without a source.
    QString channel_title(quint16 channel) const;

protected slots:
    void slot_connected(bool conn_state);
    void slot_recv_packet(const QByteArray &packet);
    void slot_send_packet(const QByteArray &packet);
    void slot_ioerror(const QString &error_string);
    void slot_param_changes(uint channel, const tavo::params_list_t &params_list);
    void slot_source_destroyed(QObject *obj);

protected:
    // Forgets the source without calling any hook (the source is going, or this view is).
    void drop_source();

    tavo::TavoConnectivity *m_source = nullptr;
    quint16 m_channel = 0;

private:
    // Listens to the source through the feed for the channel the view is bound to (or about to be).
    void watch_source(tavo::TavoConnectivity *source, quint16 channel);
    // Hands over what the feed keeps: nothing said before may come after what follows.
    void flush_feed();

    // Changes (and frames) from the link's thread, gathered so that a burst wakes this thread once.
    std::unique_ptr<tavo::ChangeFeed> feed;
    // The channel the feed listens for; bind() sets it before connecting.
    quint16 heard_channel = 0;
};
