#include "tavoreadywidget.h"

#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavoreadyaccum.h"
#include "tavoreadylayout.h"
#include "tilebinding.h"

#include <QPointer>

using tavo::TavoConnectivity;

TavoReadyWidget::TavoReadyWidget(QWidget *parent)
    : TavoBaseWidget(parent)
{
    ui.setupUi(this);
    layout = new TavoReadyLayout(ui.ready_widget);
    layout->set_scroll_area(ui.ready_area);
}

TavoReadyWidget::~TavoReadyWidget()
{
    m_current = nullptr;
    while (!m_tiles.isEmpty())
        delete m_tiles.takeLast();
}

TavoReadyAccum *TavoReadyWidget::accum()
{
    if (!m_accum) {
        m_accum = std::make_unique<TavoReadyAccum>();
        m_accum->attach_all();
    }
    return m_accum.get();
}

QSize TavoReadyWidget::sizeHint() const
{
    return layout->sizeHint();
}

void TavoReadyWidget::resizeEvent(QResizeEvent *event)
{
    TavoBaseWidget::resizeEvent(event);
    ui.ready_widget->adjustSize();
}

void TavoReadyWidget::update_ready()
{
    // The selection stays on its connection and channel, wherever that channel's tile now lies.
    const QPointer<TavoConnectivity> kept_source = m_current ? m_current->source() : nullptr;
    const quint16 kept_channel = m_current ? m_current->channel() : 0;
    const int wanted = TavoConnectivity::total_channel_count();
    while (m_tiles.size() < wanted) {
        auto *tile = new TavoChannelMimimal(ui.ready_widget);
        tile->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        connect(tile, &TavoChannelMimimal::clicked, this, &TavoReadyWidget::tavo_clicked);
        layout->addWidget(tile);
        m_tiles.append(tile);
    }
    while (m_tiles.size() > wanted) {
        TavoChannelMimimal *tile = m_tiles.takeLast();
        if (tile == m_current)
            m_current = nullptr;
        delete tile;
    }

    bind_tiles_in_order(m_tiles);

    if (kept_source && kept_channel != 0) {
        for (TavoChannelMimimal *tile : qAsConst(m_tiles)) {
            if (tile->source() == kept_source && tile->channel() == kept_channel) {
                select(tile, false);
                break;
            }
        }
    }
    if (!m_current && !m_tiles.isEmpty())
        select(m_tiles.first(), false);
    // Announced again even when unchanged: the pages follow a selection whose channel may have moved.
    select(m_current, false);

    layout->resize_to(ui.ready_area->width(), ui.ready_area->height());
    ui.ready_widget->adjustSize();
    accum()->attach_all();
}

void TavoReadyWidget::select(TavoChannelMimimal *tile, bool bSelect)
{
    if (tile != m_current) {
        if (m_current)
            m_current->set_selected(false);
        m_current = tile;
        if (m_current)
            m_current->set_selected(true);
    }
    emit channel_activated(m_current, bSelect);
}

void TavoReadyWidget::tavo_clicked()
{
    if (auto *tile = qobject_cast<TavoChannelMimimal *>(sender()))
        select(tile, true);
}

void TavoReadyWidget::next_channel()
{
    if (m_tiles.isEmpty())
        return;
    int index = m_current ? m_tiles.indexOf(m_current) + 1 : 1;
    if (index >= m_tiles.size())
        index = 0;
    select(m_tiles.at(index), false);
}

void TavoReadyWidget::prev_channel()
{
    if (m_tiles.isEmpty())
        return;
    int index = m_current ? m_tiles.indexOf(m_current) - 1 : -1;
    if (index < 0)
        index = m_tiles.size() - 1;
    select(m_tiles.at(index), false);
}

void TavoReadyWidget::selectChannel(TavoConnectivity *conn, uint channel)
{
    for (TavoChannelMimimal *tile : qAsConst(m_tiles)) {
        if (tile->source() == conn && tile->channel() == channel) {
            select(tile, false);
            return;
        }
    }
}
