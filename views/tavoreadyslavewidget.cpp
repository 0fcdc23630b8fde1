/*
 * Shows one tile per channel in a scroll area and marks one of them active. update_ready matches
 * the number of tiles to the channel count, lets the router bind them and finds the active channel
 * again; bind moves the mark to the tile of the given source and channel. A click only emits
 * channel_activated and leaves the mark alone. The router listens only between a show and the next
 * hide.
 */
#include "tavoreadyslavewidget.h"

#include "tavochannel.h"
#include "tavoconnectivity.h"
#include "tavoreadylayout.h"
#include "tilebinding.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using tavo::TavoConnectivity;

TavoReadySlaveWidget::TavoReadySlaveWidget(QWidget *parent)
    : TavoBaseWidget(parent)
    , area(new QScrollArea(this))
    , inner(new QWidget)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(area);
    area->setWidgetResizable(true);
    // inner was made without a parent; the scroll area takes ownership of it here.
    area->setWidget(inner);
    layout = new TavoReadyLayout(inner);
    layout->set_scroll_area(area);
    router = std::make_unique<TileRouter>(this);
}

TavoReadySlaveWidget::~TavoReadySlaveWidget()
{
    // The router is emptied while the tiles it was given still exist.
    router->clear();
    m_current = nullptr;
    while (!m_tiles.isEmpty())
        delete m_tiles.takeLast();
}

QSize TavoReadySlaveWidget::sizeHint() const
{
    return layout->sizeHint();
}

void TavoReadySlaveWidget::showEvent(QShowEvent *event)
{
    TavoBaseWidget::showEvent(event);
    router->set_listening(true);
    reveal_current();
}

void TavoReadySlaveWidget::hideEvent(QHideEvent *event)
{
    TavoBaseWidget::hideEvent(event);
    router->set_listening(false);
}

void TavoReadySlaveWidget::update_ready()
{
    // The active tile stays on its connection and channel, wherever that channel's tile now lies.
    const QPointer<TavoConnectivity> kept_source = m_current ? m_current->source() : nullptr;
    // Channel 0 means there was nothing to keep, and a connection that has gone reads as null;
    // either way the search below is skipped.
    const quint16 kept_channel = m_current ? m_current->channel() : 0;
    const int wanted = TavoConnectivity::total_channel_count();
    while (m_tiles.size() < wanted) {
        auto *tile = new TavoChannel(inner);
        tile->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        connect(tile, &TavoChannel::clicked, this, &TavoReadySlaveWidget::tavo_clicked);
        layout->addWidget(tile);
        m_tiles.append(tile);
    }
    while (m_tiles.size() > wanted) {
        TavoChannel *tile = m_tiles.takeLast();
        if (tile == m_current)
            m_current = nullptr;
        // The tile loses its listeners before it is unbound, so that nothing it emits on the way
        // out reaches the board.
        tile->disconnect();
        tile->bind(nullptr, 0, true);
        delete tile;
    }

    router->bind_in_order(m_tiles);

    if (kept_source && kept_channel != 0) {
        for (TavoChannel *tile : qAsConst(m_tiles)) {
            if (tile->source() == kept_source && tile->channel() == kept_channel) {
                if (m_current)
                    m_current->set_active(false);
                m_current = tile;
                break;
            }
        }
    }
    // Without a match the tile active so far stays active on whatever it is bound to now; the
    // first tile steps in only if that one was deleted or none was set.
    if (!m_current && !m_tiles.isEmpty())
        m_current = m_tiles.first();
    if (m_current)
        m_current->set_active(true);
    layout->resize_to(area->width(), area->height());
    inner->adjustSize();
}

void TavoReadySlaveWidget::set_current(TavoChannel *tile)
{
    if (tile == m_current)
        return;
    if (m_current)
        m_current->set_active(false);
    m_current = tile;
    if (m_current)
        m_current->set_active(true);
}

void TavoReadySlaveWidget::bind(TavoConnectivity *source, quint16 channel, bool connect_signals)
{
    TavoBaseWidget::bind(source, channel, connect_signals);
    // No tile stays active when none matches the new source and channel.
    set_current(nullptr);
    for (TavoChannel *tile : qAsConst(m_tiles)) {
        if (m_source && tile->source() == m_source && tile->channel() == m_channel) {
            set_current(tile);
            reveal_current();
            return;
        }
    }
}

// Queued: the board may be bound before it is shown or laid out, when its tiles have no place yet.
void TavoReadySlaveWidget::reveal_current()
{
    QMetaObject::invokeMethod(this, [this] {
        // Checked when the call runs, since the active tile may have changed or the board been
        // hidden by then; showEvent asks again.
        if (m_current && isVisible())
            area->ensureWidgetVisible(m_current, 0, 0);
    }, Qt::QueuedConnection);
}

void TavoReadySlaveWidget::tavo_clicked()
{
    if (auto *tile = qobject_cast<TavoChannel *>(sender()))
        emit channel_activated(tile->source(), tile->channel());
}
