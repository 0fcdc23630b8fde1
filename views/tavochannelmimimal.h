#pragma once
// One tile of the ready overview: a channel's voltage, current, box and device numbers and status icons.
#include "tavogroupwidget.h"
#include "ui_tavochannelmimimal.h"

#include <QFontMetrics>

class AttentionEdge;

class TavoChannelMimimal : public TavoGroupWidget
{
    Q_OBJECT
public:
    explicit TavoChannelMimimal(QWidget *parent = nullptr);

    void set_selected(bool selected);
    bool is_selected() const { return selected; }

    // What a tile tells an operator watching many channels: the order its tile takes on the board.
    enum attention : int { attention_none = 0, attention_finished = 1, attention_alarm = 2 };
    attention needs_attention() const;
    // Dense: a small painted tile with the name, voltage and current on a colour for the channel's state.
    void set_dense(bool on);
    bool is_dense() const { return dense; }
    // The colour of the state the dense tile shows.
    QColor state_color() const;
    QSize minimumSizeHint() const override;
    // The dense tile's first line: the box and device numbers, then the link's name if it fits whole.
    static QString dense_title(const QString &numbers, const QString &link, const QFontMetrics &fm, int width);
    const Ui::TavoChannelMimimal &form() const { return ui; }

    void bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals = true) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

signals:
    void clicked();
    // The channel went into or out of an alarm or a finished run.
    void attention_changed();

public slots:
    void start();
    void stop();
    void setColor(uint channel, const QString &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show_tool_tip();
    QFont dense_font() const;
    void note_state(quint16 state, bool known);
    void show_edge();

    Ui::TavoChannelMimimal ui;
    bool selected = false;
    bool dense = false;
    // What the dense tile paints, kept as the values arrive.
    quint16 state = 0;
    bool state_known = false;
    quint32 error = 0;
    bool ran = false; // seen running since bound, so that a stop reads as a finished run
    bool finished = false;
    AttentionEdge *edge = nullptr;
};
