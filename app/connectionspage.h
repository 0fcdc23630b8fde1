#pragma once
// The connections editor as the main window's page: the editor below, the window's hooks on top.
#include "pagehooks.h"
#include "tavoconnectivityparam.h"

class ConnectionsPage : public TavoConnectivityParam, public ConnectionsEditorHooks
{
    Q_OBJECT
public:
    using TavoConnectivityParam::TavoConnectivityParam;

    void select_connection(tavo::TavoConnectivity *conn, quint16 channel) override
    {
        TavoConnectivityParam::select_connection(conn, channel);
    }
    QTreeWidget *connections_tree() const override { return tree(); }
};
