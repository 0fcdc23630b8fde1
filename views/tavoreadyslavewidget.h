#pragma once
// Compact board of every channel inside the channel workspace; the workspace's own channel is drawn active.
#include "tavobasewidget.h"

#include <QList>

#include <memory>

class QScrollArea;
class TavoChannel;
class TavoReadyLayout;
class TileRouter;

class TavoReadySlaveWidget : public TavoBaseWidget
{
    Q_OBJECT
public:
    explicit TavoReadySlaveWidget(QWidget *parent = nullptr);
    ~TavoReadySlaveWidget() override;

    QList<TavoChannel *> tiles() const { return m_tiles; }
    TavoChannel *current_tile() const { return m_current; }

    void bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals = true) override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

signals:
    void channel_activated(tavo::TavoConnectivity *conn, uint channel);

public slots:
    void update_ready();

private slots:
    void tavo_clicked();

private:
    void set_current(TavoChannel *tile);
    // Scrolls the board so the bound channel's tile is in sight, once the board is laid out.
    void reveal_current();

    QScrollArea *area;
    QWidget *inner;
    TavoReadyLayout *layout;
    QList<TavoChannel *> m_tiles;
    TavoChannel *m_current = nullptr;
    std::unique_ptr<TileRouter> router;
};
