#pragma once
// Base of container views: passes its binding and every notification on to the channel views inside it.
#include "tavobasewidget.h"

#include <QList>
#include <QPointer>

class TavoGroupWidget : public TavoBaseWidget
{
    Q_OBJECT
public:
    using TavoBaseWidget::TavoBaseWidget;

    void bind(tavo::TavoConnectivity *source, quint16 channel, bool connect_signals = true) override;
    void source_destroyed(QObject *obj) override;
    void on_connected(bool connected) override;
    void on_ioerror(const QString &error_string) override;
    void channel_recv_packet(quint8 channel, const QByteArray &frame) override;
    void channel_send_packet(quint8 channel, const QByteArray &frame) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    // What any view inside needs, since the group hears for all of them.
    bool hears_frames() const override;
    bool hears_every_channel() const override;

    // The views this group forwards to, as found at the last bind.
    QList<TavoBaseWidget *> child_views() const;

protected:
    template<typename Fn> void for_each_child(Fn &&fn)
    {
        const QList<QPointer<TavoBaseWidget>> list = children_views;
        for (const QPointer<TavoBaseWidget> &child : list) {
            if (child)
                fn(child.data());
        }
    }

    // Guarded: a child may be deleted between two binds.
    QList<QPointer<TavoBaseWidget>> children_views;
};
