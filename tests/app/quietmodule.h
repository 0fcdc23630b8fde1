#pragma once
// A loopback port that takes the station's link and never answers. Windows under test connect here
// instead of the default module port, where a simulator someone runs might answer and be driven.
#include "paths.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

class QuietModule
{
public:
    QuietModule() { server_.listen(QHostAddress::LocalHost, 0); }

    // The window's connections file: the default connection, moved to this port.
    bool write_connections_file() const
    {
        const QByteArray text = QStringLiteral(R"([{"name": "Соединение - 1", "conn_str": "tcp=127.0.0.1:%1",
            "channels": [{"number": 1, "mode": 1}]}])")
                                    .arg(server_.serverPort())
                                    .toUtf8();
        QFile file(app_file_path(QStringLiteral(".conn")));
        return server_.isListening() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(text) == text.size();
    }

private:
    QTcpServer server_;
};
