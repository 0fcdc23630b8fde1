#pragma once
// Shared by the boards: one tile per channel, bound in the order of the connection list.
#include "tavoconnectivity.h"

#include <QList>

// Binds the tiles, in order, to every channel of every connection; tiles beyond the channels stay as they are.
template<typename Tile> void bind_tiles_in_order(const QList<Tile *> &tiles)
{
    int k = 0;
    const QList<tavo::TavoConnectivity *> all = tavo::TavoConnectivity::connectivities();
    for (tavo::TavoConnectivity *c : all) {
        const QList<quint16> channels = c->channels();
        for (const quint16 ch : channels) {
            if (k < tiles.size())
                tiles.at(k++)->bind(c, ch, true);
        }
    }
}
