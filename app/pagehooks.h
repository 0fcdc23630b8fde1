#pragma once
// What the main window needs of the method editor and connections editor pages that plug into it.
#include <QtGlobal>

class QTreeWidget;
namespace tavo {
class TavoConnectivity;
}

class MethodEditorHooks
{
public:
    virtual ~MethodEditorHooks() = default;
    // Either of the two editors holds edits that are not saved.
    virtual bool has_unsaved_edits() const = 0;
    // channel_type selects the method kinds: 1 for a charger.
    virtual void enter_editor(int channel_type) = 0;
    virtual void leave_editor() = 0;
};

// The editor widget also carries the signal configureApply(), which the window connects by signature.
class ConnectionsEditorHooks
{
public:
    virtual ~ConnectionsEditorHooks() = default;
    // Makes the row of that connection current (and of that channel under it; none for channel 0).
    virtual void select_connection(tavo::TavoConnectivity *conn, quint16 channel) = 0;
    // Top-level rows keep their connection in column 0, channel rows their number in column 1 (role 256).
    virtual QTreeWidget *connections_tree() const = 0;
};
