/*
 * Fans one connection out to a tree of views. The base class holds the only subscription and calls
 * the virtual hooks, which here run over children_views; the children are bound without signals of
 * their own, so they hear nothing except through this group. The list is filled by bind() and is
 * empty before it, so views added later are not reached until the next bind.
 */
#include "tavogroupwidget.h"

#include <algorithm>

namespace {

// Channel views below parent, not looking inside a nested group: that group forwards to its own views, and
// reaching them from here as well would tell them everything twice.
void collect_views(const QObject *parent, QList<QPointer<TavoBaseWidget>> &found)
{
    for (QObject *child : parent->children()) {
        if (auto *view = qobject_cast<TavoBaseWidget *>(child)) {
            found.append(view);
            if (qobject_cast<TavoGroupWidget *>(view))
                continue;
        }
        collect_views(child, found);
    }
}

} // namespace

// The base goes first, and its hooks still run over the previous list. The list is rebuilt even
// when the base returns early for an unchanged binding, so binding again picks up new children.
void TavoGroupWidget::bind(tavo::TavoConnectivity *source, quint16 channel, bool connect)
{
    TavoBaseWidget::bind(source, channel, connect);
    children_views.clear();
    collect_views(this, children_views);
    for_each_child([&](TavoBaseWidget *child) { child->bind(source, channel, false); });
}

// Searches the live tree and not children_views, because the base asks this while binding, before
// the list is rebuilt. On a first bind the list would be empty and the feed would carry no frames.
bool TavoGroupWidget::hears_frames() const
{
    const QList<TavoBaseWidget *> views = findChildren<TavoBaseWidget *>();
    return std::any_of(views.begin(), views.end(), [](const TavoBaseWidget *view) { return view->hears_frames(); });
}

bool TavoGroupWidget::hears_every_channel() const
{
    const QList<TavoBaseWidget *> views = findChildren<TavoBaseWidget *>();
    return std::any_of(
        views.begin(), views.end(), [](const TavoBaseWidget *view) { return view->hears_every_channel(); });
}

QList<TavoBaseWidget *> TavoGroupWidget::child_views() const
{
    QList<TavoBaseWidget *> list;
    for (const QPointer<TavoBaseWidget> &child : children_views) {
        if (child)
            list.append(child.data());
    }
    return list;
}

// The children have no destroyed connection of their own, so their pointers are cleared from here.
// The base then calls clear_controls(), which reaches them a second time.
void TavoGroupWidget::source_destroyed(QObject *obj)
{
    for_each_child([&](TavoBaseWidget *child) { child->source_destroyed(obj); });
    TavoBaseWidget::source_destroyed(obj);
}

void TavoGroupWidget::on_connected(bool connected)
{
    for_each_child([&](TavoBaseWidget *child) { child->on_connected(connected); });
}

void TavoGroupWidget::on_ioerror(const QString &error_string)
{
    for_each_child([&](TavoBaseWidget *child) { child->on_ioerror(error_string); });
}

void TavoGroupWidget::channel_recv_packet(quint8 channel, const QByteArray &frame)
{
    for_each_child([&](TavoBaseWidget *child) { child->channel_recv_packet(channel, frame); });
}

void TavoGroupWidget::channel_send_packet(quint8 channel, const QByteArray &frame)
{
    for_each_child([&](TavoBaseWidget *child) { child->channel_send_packet(channel, frame); });
}

void TavoGroupWidget::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    for_each_child([&](TavoBaseWidget *child) { child->channel_param_changed(channel, params); });
    TavoBaseWidget::channel_param_changed(channel, params);
}

void TavoGroupWidget::update_controls()
{
    for_each_child([](TavoBaseWidget *child) { child->update_controls(); });
}

void TavoGroupWidget::clear_controls()
{
    for_each_child([](TavoBaseWidget *child) { child->clear_controls(); });
}
