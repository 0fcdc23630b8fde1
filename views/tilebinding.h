#pragma once
// Shared by the boards: one tile per channel, bound in the order of the connection list.
#include "changefeed.h"
#include "outofsight.h"
#include "tavobasewidget.h"
#include "tavoconnectivity.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVector>

#include <memory>

// Hears each connection once and hands every notification to the tile of its channel alone. A tile that listened
// to its connection itself would be woken by every frame and change of every channel on that link: with a few
// hundred tiles that is most of the GUI thread's work. The changes come through one feed for all connections, so
// the GUI thread wakes for a batch of them rather than for each.
class TileRouter
{
public:
    // How long changes may gather before the tiles hear them: shorter than anyone can tell on screen.
    static constexpr int change_gap_ms = 100;

    explicit TileRouter(QObject *context)
        : context(context)
        , feed(std::make_unique<tavo::ChangeFeed>(change_gap_ms))
    {
        QObject::connect(feed.get(), &tavo::ChangeFeed::changed, context,
            [this](tavo::TavoConnectivity *c, uint channel, const tavo::params_list_t &params) {
                if (rest_out_of_sight())
                    return;
                if (TavoBaseWidget *tile = tile_of(c, channel))
                    tile->channel_param_changed(channel, params);
            });
        QObject::connect(feed.get(), &tavo::ChangeFeed::frame, context,
            [this](tavo::TavoConnectivity *c, bool sent, const QByteArray &frame) {
                if (frame.size() < 2 || rest_out_of_sight())
                    return;
                const quint8 channel = quint8(frame.at(1));
                TavoBaseWidget *tile = tile_of(c, channel);
                if (tile && sent)
                    tile->channel_send_packet(channel, frame);
                else if (tile)
                    tile->channel_recv_packet(channel, frame);
            });
    }
    ~TileRouter() { clear(); }
    TileRouter(const TileRouter &) = delete;
    TileRouter &operator=(const TileRouter &) = delete;

    // Binds the tiles, in order, to every channel of every connection (tiles beyond the channels stay as they
    // are), and routes each connection's notifications to them from now on.
    template<typename Tile> void bind_in_order(const QList<Tile *> &tiles)
    {
        // Binding runs queued notifications: none may reach a tile through the old routes meanwhile.
        clear();
        QHash<tavo::TavoConnectivity *, QHash<quint16, QPointer<TavoBaseWidget>>> fresh;
        int k = 0;
        const QList<tavo::TavoConnectivity *> all = tavo::TavoConnectivity::connectivities();
        for (tavo::TavoConnectivity *c : all) {
            const QList<quint16> channels = c->channels();
            for (const quint16 ch : channels) {
                if (k >= tiles.size())
                    break;
                Tile *tile = tiles.at(k++);
                tile->bind(c, ch, false);
                fresh[c].insert(ch, tile);
            }
        }
        routes = fresh;
        for (auto it = routes.cbegin(); it != routes.cend(); ++it)
            guard(it.key());
        if (listening)
            listen_all();
    }

    // A board that is not shown has nothing to show: it stops listening, and catches up when shown again.
    void set_listening(bool on)
    {
        if (on == listening)
            return;
        listening = on;
        if (!on) {
            drop_links();
            return;
        }
        listen_all();
        for (auto it = routes.cbegin(); it != routes.cend(); ++it)
            each_tile(it.key(), [](TavoBaseWidget *tile) { tile->update_controls(); });
    }
    bool is_listening() const { return listening; }

    // Whether the tiles hear every frame sent and received (for activity icons). Without them the link skips
    // copying frames for the GUI when nothing else watches it.
    void set_frames(bool on)
    {
        if (on == frames)
            return;
        frames = on;
        if (listening)
            listen_all();
    }
    bool hears_frames() const { return frames; }

    void clear()
    {
        drop_links();
        for (const QMetaObject::Connection &link : qAsConst(guards))
            QObject::disconnect(link);
        guards.clear();
        routes.clear();
    }

private:
    // A board on a page that was never shown hears no hide event: the first notification it gets out of sight
    // stops it listening. Its show event starts it again, and the tiles catch up then.
    bool rest_out_of_sight()
    {
        const auto *board = qobject_cast<const QWidget *>(context);
        if (!board || !out_of_sight(board))
            return false;
        set_listening(false);
        return true;
    }

    void drop_links()
    {
        feed->unwatch_all();
        for (const QMetaObject::Connection &link : qAsConst(links))
            QObject::disconnect(link);
        links.clear();
    }

    void listen_all()
    {
        drop_links();
        for (auto it = routes.cbegin(); it != routes.cend(); ++it)
            listen(it.key());
    }

    TavoBaseWidget *tile_of(tavo::TavoConnectivity *c, uint channel) const
    {
        const auto per_link = routes.constFind(c);
        return per_link == routes.cend() ? nullptr : per_link->value(quint16(channel)).data();
    }

    template<typename Fn> void each_tile(tavo::TavoConnectivity *c, Fn &&fn) const
    {
        const auto per_link = routes.constFind(c);
        if (per_link == routes.cend())
            return;
        const QList<QPointer<TavoBaseWidget>> tiles = per_link->values();
        for (const QPointer<TavoBaseWidget> &tile : tiles) {
            if (tile)
                fn(tile.data());
        }
    }

    void listen(tavo::TavoConnectivity *c)
    {
        using tavo::TavoConnectivity;
        feed->watch(c, frames);
        links.append(QObject::connect(c, &TavoConnectivity::sig_connect, context,
            [this, c](bool connected) {
                // Changes said before the link went down or up are shown before it.
                feed->flush();
                each_tile(c, [&](TavoBaseWidget *tile) { tile->on_connected(connected); });
            }));
        links.append(QObject::connect(c, &TavoConnectivity::sig_device_error, context, [this, c](const QString &error) {
            feed->flush();
            each_tile(c, [&](TavoBaseWidget *tile) { tile->on_ioerror(error); });
        }));
    }

    // Kept while the board does not listen: a tile must never keep a connection that is gone.
    void guard(tavo::TavoConnectivity *c)
    {
        guards.append(QObject::connect(c, &QObject::destroyed, context, [this, c](QObject *gone) {
            each_tile(c, [&](TavoBaseWidget *tile) { tile->source_destroyed(gone); });
            routes.remove(c);
        }));
    }

    QObject *const context;
    const std::unique_ptr<tavo::ChangeFeed> feed;
    QHash<tavo::TavoConnectivity *, QHash<quint16, QPointer<TavoBaseWidget>>> routes;
    QVector<QMetaObject::Connection> links;
    QVector<QMetaObject::Connection> guards;
    bool listening = true;
    bool frames = true;
};
