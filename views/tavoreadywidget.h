#pragma once
// Board of every channel of every connection as tiles; a click picks the channel the main window binds to.
#include "tavobasewidget.h"
#include "ui_tavoreadywidget.h"

#include <QList>

#include <memory>

class TavoChannelMimimal;
class TavoReadyAccum;
class TavoReadyLayout;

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

private slots:
    void tavo_clicked();

private:
    void select(TavoChannelMimimal *tile, bool bSelect);

    Ui::TavoReadyWidget ui;
    TavoReadyLayout *layout;
    QList<TavoChannelMimimal *> m_tiles;
    TavoChannelMimimal *m_current = nullptr;
    std::unique_ptr<TavoReadyAccum> m_accum;
};
