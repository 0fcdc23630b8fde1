// The connections file: every configured connection with its channels, as a JSON array beside the program.
#include "tavoconnectivity.h"

#include "atomicfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tavo {

namespace {

const QString key_name = QStringLiteral("name");
const QString key_conn_str = QStringLiteral("conn_str");
const QString key_channels = QStringLiteral("channels");
const QString key_number = QStringLiteral("number");
const QString key_mode = QStringLiteral("mode");
const QString key_cell_dU = QStringLiteral("makb_dU");
const QString key_cell_dT = QStringLiteral("makb_dT");
const QString key_box_number = QStringLiteral("box_number");
const QString key_device_number = QStringLiteral("device_number");
const QString key_color = QStringLiteral("color");
const QString key_send_interval = QStringLiteral("send_interval_ms");
const QString key_reply_timeout = QStringLiteral("reply_timeout_ms");

// Renames an unreadable file to "<name>.bad" (or "<name>.bad.N" when that is taken); the new name, or empty.
QString set_aside(const QString &path)
{
    for (int n = 0; n < 100; ++n) {
        const QString target = n == 0 ? path + QStringLiteral(".bad") : QStringLiteral("%1.bad.%2").arg(path).arg(n);
        if (QFile::exists(target))
            continue;
        return QFile::rename(path, target) ? target : QString();
    }
    return QString();
}

// Every element describes a connection; an empty list is a valid list of none.
bool is_connection_list(const QJsonArray &list)
{
    return std::all_of(list.begin(), list.end(), [](const QJsonValue &element) { return element.isObject(); });
}

} // namespace

QString TavoConnectivity::default_connection_string()
{
    return QStringLiteral("tcp=127.0.0.1:5000");
}

TavoConnectivity *TavoConnectivity::create_default_connection()
{
    auto *connection = new TavoConnectivity;
    connection->set_session_id(default_session_id);
    connection->set_name(tr("Соединение - 1"));
    connection->set_connection_string(default_connection_string());
    connection->add_channel(1, 1);
    connection->set_cell_limits(1, 0.0, 0.0);
    return connection;
}

int TavoConnectivity::load_connections(const QString &path, unreadable_file *unreadable)
{
    if (connectivity_count() != 0)
        return -1;
    QFile file(path);
    bool readable = false;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        // Valid JSON that is not a list of connections is as unusable as broken text: the next save would
        // replace it with whatever the station holds.
        readable = error.error == QJsonParseError::NoError && document.isArray()
            && is_connection_list(document.array());
        if (!readable) {
            create_default_connection();
        } else {
            const QJsonArray list = document.array();
            for (const QJsonValue &element : list) {
                auto *connection = new TavoConnectivity;
                connection->set_session_id(default_session_id);
                connection->read_json(element.toObject());
            }
        }
    } else {
        create_default_connection();
    }
    // A file that is there but unusable is kept out of the way of the next save, which would replace it.
    if (!readable && file.exists()) {
        const QString moved_to = set_aside(path);
        if (unreadable)
            *unreadable = unreadable_file { true, moved_to };
    }
    clear_modified();
    return connectivity_count();
}

bool TavoConnectivity::save_connections(const QString &path)
{
    QJsonArray list;
    const QList<TavoConnectivity *> all = connectivities();
    for (const TavoConnectivity *connection : all) {
        QJsonObject object;
        connection->write_json(object);
        list.append(object);
    }
    const QByteArray text = QJsonDocument(list).toJson(QJsonDocument::Indented);
    if (!write_file_atomically(path, text))
        return false;
    clear_modified();
    return true;
}

void TavoConnectivity::read_json(const QJsonObject &object)
{
    set_name(object.value(key_name).toString());
    // Outside the lock: a running link restarts for a new string, and its closing frames need the lock.
    set_connection_string(object.value(key_conn_str).toString());
    // Files written before these settings existed get the defaults.
    set_send_interval(object.value(key_send_interval).toInt(default_send_interval));
    set_reply_timeout(object.value(key_reply_timeout).toInt(default_reply_timeout));
    QMutexLocker locker(&cmutex);
    const QJsonArray list = object.value(key_channels).toArray();
    for (const QJsonValue &element : list) {
        // Something other than an object is no channel; reading it as one would configure channel 0.
        if (!element.isObject())
            continue;
        const QJsonObject ch = element.toObject();
        const quint16 number = quint16(ch.value(key_number).toInt(0));
        add_channel(number, ch.value(key_mode).toInt(0));
        set_cell_limits(number, ch.value(key_cell_dU).toDouble(0.0), ch.value(key_cell_dT).toDouble(0.0));
        set_box_number(number, ch.value(key_box_number).toInt(0));
        set_device_number(number, ch.value(key_device_number).toInt(0));
        set_channel_color(number, ch.value(key_color).toString(default_color()));
    }
}

void TavoConnectivity::write_json(QJsonObject &object) const
{
    // Read before the connection's lock is taken, so that no path here holds both locks at once.
    const QString conn_str = connection_string();
    QMutexLocker locker(&cmutex);
    object.insert(key_name, m_name);
    object.insert(key_conn_str, conn_str);
    object.insert(key_send_interval, send_interval());
    object.insert(key_reply_timeout, reply_timeout());
    QJsonArray list;
    for (const auto &[number, m] : m_channels) {
        QJsonObject ch;
        ch.insert(key_number, int(number));
        ch.insert(key_mode, m->mode());
        ch.insert(key_cell_dU, m->cell_dU());
        ch.insert(key_cell_dT, m->cell_dT());
        ch.insert(key_box_number, m->box_number());
        ch.insert(key_device_number, m->device_number());
        ch.insert(key_color, m->color());
        list.append(ch);
    }
    object.insert(key_channels, list);
}

} // namespace tavo
