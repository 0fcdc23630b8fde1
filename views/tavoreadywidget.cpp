/*
 * Keeps a board of one tile per channel, with one tile selected, and announces the selection
 * through channel_activated. update_ready makes or deletes tiles, has the router bind them,
 * restores the selection, picks the tile mode and then orders the board. m_tiles holds the binding
 * order, while the layout holds the order on screen, which apply_order derives from what the tiles
 * report. Changes of attention are gathered by order_later into one pass, and selections made here
 * go through select.
 */
#include "tavoreadywidget.h"

#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavoreadyaccum.h"
#include "tavoreadylayout.h"
#include "tilebinding.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Beyond this many channels the ordinary tiles no longer fit a screen.
constexpr int dense_from = 48;

} // namespace

using tavo::TavoConnectivity;

TavoReadyWidget::TavoReadyWidget(QWidget *parent)
    : TavoBaseWidget(parent)
{
    ui.setupUi(this);
    layout = new TavoReadyLayout(ui.ready_widget);
    layout->set_scroll_area(ui.ready_area);
    router = std::make_unique<TileRouter>(this);
    layout->set_fill_width(true);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    dense_button = new QToolButton(this);
    dense_button->setObjectName(QStringLiteral("tbDense"));
    dense_button->setText(tr("Компактно"));
    dense_button->setToolTip(tr("Маленькие плитки: напряжение, ток и цвет состояния"));
    dense_button->setCheckable(true);
    attention_button = new QToolButton(this);
    attention_button->setObjectName(QStringLiteral("tbAttentionFirst"));
    attention_button->setText(tr("Сначала требующие внимания"));
    attention_button->setToolTip(tr("Каналы с ошибкой, затем завершившие работу, впереди остальных"));
    attention_button->setCheckable(true);
    // Set before the signal is connected, so the initial state does not run set_attention_first
    // during construction.
    attention_button->setChecked(m_attention_first);
    bar->addWidget(dense_button);
    bar->addWidget(attention_button);
    bar->addStretch(1);
    ui.verticalLayout->insertLayout(0, bar);
    connect(dense_button, &QToolButton::toggled, this, [this](bool on) {
        // Only the button marks a choice: set_dense blocks the button's signals, so the automatic
        // switch in update_ready does not end up here.
        dense_chosen = true;
        set_dense(on);
    });
    connect(attention_button, &QToolButton::toggled, this, &TavoReadyWidget::set_attention_first);
}

TavoReadyWidget::~TavoReadyWidget()
{
    router->clear();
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

void TavoReadyWidget::set_dense(bool on)
{
    dense = on;
    {
        const QSignalBlocker quiet(dense_button);
        dense_button->setChecked(on);
    }
    for (TavoChannelMimimal *tile : qAsConst(m_tiles))
        tile->set_dense(on);
    // Dense tiles show no activity icons.
    router->set_frames(!on);
    layout->invalidate();
    relayout();
}

void TavoReadyWidget::set_attention_first(bool on)
{
    m_attention_first = on;
    {
        const QSignalBlocker quiet(attention_button);
        attention_button->setChecked(on);
    }
    apply_order();
}

QList<TavoChannelMimimal *> TavoReadyWidget::shown_order() const
{
    // Read from the layout, because m_tiles keeps the binding order whatever apply_order shows.
    QList<TavoChannelMimimal *> order;
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *tile = qobject_cast<TavoChannelMimimal *>(layout->itemAt(i)->widget()))
            order.append(tile);
    }
    return order;
}

// Several channels may change at once: the board is ordered once for all of them.
void TavoReadyWidget::order_later()
{
    if (order_pending)
        return;
    order_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before ordering, so that a change raised during apply_order can schedule another
        // pass.
        order_pending = false;
        apply_order();
    });
}

void TavoReadyWidget::apply_order()
{
    // A copy is sorted, since update_ready binds by the order of m_tiles and switching the sort
    // off brings that order back. Higher values go first and equal ones keep their places: A B C D
    // reporting 0, 2, 1, 2 become B D C A.
    QList<TavoChannelMimimal *> order = m_tiles;
    if (m_attention_first) {
        std::stable_sort(order.begin(), order.end(), [](const TavoChannelMimimal *a, const TavoChannelMimimal *b) {
            return a->needs_attention() > b->needs_attention();
        });
    }
    layout->set_order(QList<QWidget *>(order.begin(), order.end()));
    relayout();
}

void TavoReadyWidget::relayout()
{
    // The viewport is measured, not the area, so that frame and scroll bars do not count as room
    // for tiles.
    layout->resize_to(ui.ready_area->viewport()->width(), ui.ready_area->viewport()->height());
    ui.ready_widget->adjustSize();
}

void TavoReadyWidget::showEvent(QShowEvent *event)
{
    TavoBaseWidget::showEvent(event);
    router->set_listening(true);
}

void TavoReadyWidget::hideEvent(QHideEvent *event)
{
    TavoBaseWidget::hideEvent(event);
    router->set_listening(false);
}

void TavoReadyWidget::update_ready()
{
    // The selection stays on its connection and channel, wherever that channel's tile now lies.
    const QPointer<TavoConnectivity> kept_source = m_current ? m_current->source() : nullptr;
    // Read before tiles are deleted or bound again; channel 0 means nothing was selected.
    const quint16 kept_channel = m_current ? m_current->channel() : 0;
    const int wanted = TavoConnectivity::total_channel_count();
    while (m_tiles.size() < wanted) {
        auto *tile = new TavoChannelMimimal(ui.ready_widget);
        tile->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        connect(tile, &TavoChannelMimimal::clicked, this, &TavoReadyWidget::tavo_clicked);
        connect(tile, &TavoChannelMimimal::attention_changed, this, &TavoReadyWidget::order_later);
        tile->set_dense(dense);
        layout->addWidget(tile);
        m_tiles.append(tile);
    }
    while (m_tiles.size() > wanted) {
        TavoChannelMimimal *tile = m_tiles.takeLast();
        // Forgotten here so that select does not touch a deleted tile when it clears the old
        // selection.
        if (tile == m_current)
            m_current = nullptr;
        delete tile;
    }

    router->bind_in_order(m_tiles);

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

    // Until the operator chooses, 48 channels or more turn dense on and 47 turn it off again;
    // nothing happens if the mode already fits.
    if (!dense_chosen && (wanted >= dense_from) != dense)
        set_dense(wanted >= dense_from);
    // Tiles may now stand for other channels, and new ones were appended at the end, so the board
    // is ordered anew.
    apply_order();
    accum()->attach_all();
}

// bSelect is true for a click and false from the other callers. The signal goes out even for the
// tile already selected, and carries null when the board has no tiles.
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
    // Without a selection the first tile counts as current: next goes to the second, prev to the
    // last. Both wrap round: with 4 tiles, index 4 becomes 0.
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
    // A channel without a tile leaves the selection alone and emits nothing.
    for (TavoChannelMimimal *tile : qAsConst(m_tiles)) {
        if (tile->source() == conn && tile->channel() == channel) {
            select(tile, false);
            return;
        }
    }
}
