#pragma once
// Packet monitor: a time-stamped hexadecimal log of the frames of one channel and the link's events.
#include "tavochannelwidget.h"
#include "ui_tavomonitor.h"

#include <QColor>

class QLabel;
class QTimer;

namespace tavo {
struct link_counters;
}

class TavoMonitor : public TavoChannelWidget
{
    Q_OBJECT
public:
    explicit TavoMonitor(QWidget *parent = nullptr);

    QTextViewer *viewer() const { return ui.monitor; }
    // The link counters of the bound connection, as shown beside the buttons.
    QString counters_shown() const;
    // The counters as text, one item per part joined by separator.
    static QString counters_text(const tavo::link_counters &counters, const QString &separator);

    // One line "<time> : <prefix>", and the body as a second line when there is one.
    void add_line(const QString &prefix, const QString &body, const QColor &color);

    void on_connected(bool connected) override;
    void on_ioerror(const QString &error_string) override;
    void channel_recv_packet(quint8 channel, const QByteArray &frame) override;
    void channel_send_packet(quint8 channel, const QByteArray &frame) override;
    bool hears_frames() const override { return true; }
    void update_controls() override;
    void clear_controls() override;

protected:
    // The counters line is refreshed only while the monitor is on screen.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

protected slots:
    void btn_toggled(bool checked);

private:
    void show_frame(
        quint8 channel, const QByteArray &frame, bool shown, const QString &prefix, QPalette::ColorRole role);

    void show_counters();

    Ui::TavoMonitor ui;
    QLabel *lb_counters;
    QTimer *counters_timer;
    bool paused = false;
    bool show_rx = true;
    bool show_tx = true;
};
