#pragma once
// Board of every channel of every connection as tiles; a click picks the channel the main window binds to.
#include "tavobasewidget.h"
#include "ui_tavoreadywidget.h"

#include <QList>

#include <memory>

class TavoChannelMimimal;
class TavoReadyAccum;
class TavoReadyLayout;
class TileRouter;
class QToolButton;

class TavoReadyWidget : public TavoBaseWidget
{
    Q_OBJECT
public:
    explicit TavoReadyWidget(QWidget *parent = nullptr);
    ~TavoReadyWidget() override;

    // The indicator logic, made (and attached to every connection) on first use.
    TavoReadyAccum *accum();
    TavoChannelMimimal *current() const { return m_current; }
    QList<TavoChannelMimimal *> tiles() const { return m_tiles; }
    TavoReadyLayout *tile_layout() const { return layout; }

    QSize sizeHint() const override;

    // Small painted tiles, so that a full station fits one screen; chosen by itself for many channels until
    // the operator picks.
    void set_dense(bool on);
    bool is_dense() const { return dense; }
    // Channels in alarm, then finished ones, ahead of the others.
    void set_attention_first(bool on);
    bool attention_first() const { return m_attention_first; }
    // The tiles in the order the board shows them.
    QList<TavoChannelMimimal *> shown_order() const;

signals:
    void channel_activated(TavoChannelMimimal *w, bool bSelect);

public slots:
    // Makes one tile per channel of every connection, binds them in order and activates the selection.
    void update_ready();
    void next_channel();
    void prev_channel();
    void selectChannel(tavo::TavoConnectivity *conn, uint channel);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void tavo_clicked();

private:
    void select(TavoChannelMimimal *tile, bool bSelect);
    void order_later();
    void apply_order();
    void relayout();

    Ui::TavoReadyWidget ui;
    TavoReadyLayout *layout;
    QList<TavoChannelMimimal *> m_tiles;
    TavoChannelMimimal *m_current = nullptr;
    std::unique_ptr<TavoReadyAccum> m_accum;
    std::unique_ptr<TileRouter> router;
    QToolButton *dense_button;
    QToolButton *attention_button;
    bool dense = false;
    bool dense_chosen = false;
    bool m_attention_first = true;
    bool order_pending = false;
};
