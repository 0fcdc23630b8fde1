/*
 * Reads and writes batteries, their types and their method log in the report store, and keeps in
 * memory which battery each connection's channel uses. Serial numbers pass through clean_serial
 * before they are compared or stored, so scanned and typed forms reach the same row. Database
 * failures are logged and come back as an unknown battery or method, an empty list or false. The
 * in-memory part expects choose, then run_started, then of_run, and shares one hash without a
 * lock, so it belongs to a single thread.
 */
#include "batterylookup.h"

#include "logging.h"
#include "reportdatabase.h"
#include "reportlistcopy.h"
#include "reportsql.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>

namespace {

bool exec_logged(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCDebug(lcReports) << query.lastError().text();
    return false;
}

// where is pasted into the SQL as it is, so it must be fixed text that contains the :value
// placeholder; only value is bound.
battery_info read_battery(QSqlDatabase &db, const QString &where, const QVariant &value)
{
    battery_info b;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT l.id, l.id_type, l.serial_number, t.name, t.voltage, t.capacity"
                                 " FROM tbattery_list l LEFT JOIN tbattery_types t ON t.id = l.id_type"
                                 " WHERE ")
        + where);
    query.bindValue(QStringLiteral(":value"), value);
    if (!exec_logged(query) || !query.next())
        return b;
    b.id = query.value(0).toLongLong();
    // A battery whose type row is missing is still returned, thanks to the left join, with an
    // empty type name and zero voltage and capacity.
    b.type_id = query.value(1).isNull() ? -1 : query.value(1).toLongLong();
    b.serial = query.value(2).toString();
    b.type_name = query.value(3).toString();
    b.voltage = query.value(4).toDouble();
    b.capacity = query.value(5).toDouble();
    return b;
}

} // namespace

namespace battery_lookup {

// Blanks inside the number go too: "AB 12" becomes "AB12". Input of nothing but blanks gives an
// empty string, which find and register_battery refuse.
QString clean_serial(const QString &typed)
{
    QString s;
    for (const QChar c : typed) {
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            s.append(c);
    }
    return s;
}

battery_info find(ReportDatabase &store, const QString &serial)
{
    const QString number = clean_serial(serial);
    QSqlDatabase db = store.database();
    if (number.isEmpty() || !db.isOpen())
        return battery_info();
    return read_battery(db, QStringLiteral("l.serial_number = :value AND l.is_del <> 1"), number);
}

battery_info register_battery(ReportDatabase &store, const QString &serial, qint64 type_id)
{
    const QString number = clean_serial(serial);
    if (number.isEmpty() || type_id <= 0)
        return battery_info();
    QSqlDatabase db = store.database_for_writing();
    if (!db.isOpen())
        return battery_info();
    // The type is checked before anything is written, so a number cannot be registered under a
    // missing or deleted type.
    QSqlQuery type(db);
    type.prepare(QStringLiteral("SELECT id FROM tbattery_types WHERE id = :id AND is_del <> 1"));
    type.bindValue(QStringLiteral(":id"), type_id);
    if (!exec_logged(type) || !type.next())
        return battery_info();

    // Stations sharing a server may register the same number at the same moment: whichever inserts second
    // finds the row there and takes it, as it takes a number registered long ago.
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO tbattery_list (id_type, serial_number, is_del) "
                                  "VALUES (:type, :serial, 0) ON CONFLICT (serial_number) DO NOTHING"));
    insert.bindValue(QStringLiteral(":type"), type_id);
    insert.bindValue(QStringLiteral(":serial"), number);
    if (!exec_logged(insert))
        return battery_info();
    // No affected row means the number was already in the table. The update does not look at
    // is_del, so a number in use changes type as well: registered under type 3 and asked for under
    // 5, it ends up under 5.
    if (insert.numRowsAffected() == 0) {
        QSqlQuery revive(db);
        // A number marked deleted comes back, under the type asked for.
        revive.prepare(
            QStringLiteral("UPDATE tbattery_list SET is_del = 0, id_type = :type WHERE serial_number = :serial"));
        revive.bindValue(QStringLiteral(":type"), type_id);
        revive.bindValue(QStringLiteral(":serial"), number);
        if (!exec_logged(revive))
            return battery_info();
    }
    // Done after the write and before the result is read back, for the insert and the revival
    // alike.
    report_list_copy::stale(QStringLiteral("tbattery_list"));
    // The lists of numbers shown elsewhere read the table again.
    if (QSqlTableModel *numbers = store.numbers_model(); numbers && !numbers->filter().isEmpty())
        numbers->select();
    // Read back instead of built from the arguments, as the caller also gets the row's id and the
    // type's name, voltage and capacity.
    return find(store, number);
}

QList<QPair<qint64, QString>> types(ReportDatabase &store)
{
    QList<QPair<qint64, QString>> list;
    QSqlDatabase db = store.database();
    if (!db.isOpen())
        return list;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT id, name FROM tbattery_types WHERE is_del <> 1 ORDER BY name"));
    if (!exec_logged(query))
        return list;
    while (query.next())
        list.append({ query.value(0).toLongLong(), query.value(1).toString() });
    return list;
}

bool note_method(ReportDatabase &store, qint64 battery_id, const battery_method &method)
{
    // known() turns away method ids 0 and 0xFFFF, so a run without a library method leaves no
    // entry here.
    if (battery_id <= 0 || !method.known())
        return false;
    QSqlDatabase db = store.database_for_writing();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO tbattery_methods (id_battery, dtm, kind, model, method_id, method_name)"
                                 " VALUES (:battery, :dtm, :kind, :model, :method_id, :name)"));
    query.bindValue(QStringLiteral(":battery"), battery_id);
    query.bindValue(QStringLiteral(":dtm"), report_dialect::stored_time(QDateTime::currentDateTime()));
    query.bindValue(QStringLiteral(":kind"), method.kind);
    query.bindValue(QStringLiteral(":model"), method.model);
    query.bindValue(QStringLiteral(":method_id"), int(method.method_id));
    query.bindValue(QStringLiteral(":name"), method.name);
    return exec_logged(query);
}

battery_method last_method(ReportDatabase &store, qint64 battery_id, int kind)
{
    battery_method m;
    QSqlDatabase db = store.database();
    if (battery_id <= 0 || !db.isOpen())
        return m;
    QSqlQuery query(db);
    // The latest row, not the latest time: the clock may have been set back between two runs.
    query.prepare(QStringLiteral("SELECT kind, model, method_id, method_name FROM tbattery_methods"
                                 " WHERE id_battery = :battery AND kind = :kind ORDER BY id DESC LIMIT 1"));
    query.bindValue(QStringLiteral(":battery"), battery_id);
    query.bindValue(QStringLiteral(":kind"), kind);
    if (!exec_logged(query) || !query.next())
        return m;
    // A row stored with method_id 0 is returned like any other, but its known() is false, so
    // callers have to test that and not just the name.
    m.kind = query.value(0).toInt();
    m.model = query.value(1).toString();
    m.method_id = quint16(query.value(2).toUInt());
    m.name = query.value(3).toString();
    return m;
}

} // namespace battery_lookup

namespace {

// chosen is for the next run and run is the copy taken when a run started; keeping both lets the
// operator pick the next battery without renaming the current run's.
struct channel_batteries
{
    QPointer<QObject> connection;
    battery_info chosen;
    battery_info run;
};

using channel_key = QPair<quintptr, uint>;

QHash<channel_key, channel_batteries> &batteries()
{
    static QHash<channel_key, channel_batteries> all;
    return all;
}

// The entry of a live connection's channel; an entry left by a connection that is gone is dropped, since another
// connection may now live at its address.
channel_batteries *entry(const QObject *connection, uint channel, bool create)
{
    // The address is only a key and is never dereferenced; the QPointer in the entry tells whether
    // the object still lives.
    const channel_key key { quintptr(connection), channel };
    auto it = batteries().find(key);
    if (it != batteries().end() && it->connection.isNull()) {
        batteries().erase(it);
        it = batteries().end();
    }
    if (it == batteries().end()) {
        // A null connection never gets an entry, so choosing a battery for it has no effect.
        if (!create || !connection)
            return nullptr;
        it = batteries().insert(key, channel_batteries());
        // Must be set right after the insertion: an entry with a null pointer would be taken for a
        // dead connection's and dropped at the next lookup.
        it->connection = const_cast<QObject *>(connection);
    }
    // Points into the hash, so it is good only until an entry is added or removed; callers use it
    // at once and do not keep it.
    return &it.value();
}

} // namespace

void RunBatteries::choose(const QObject *connection, uint channel, const battery_info &battery)
{
    if (channel_batteries *e = entry(connection, channel, true))
        e->chosen = battery;
}

battery_info RunBatteries::chosen(const QObject *connection, uint channel)
{
    const channel_batteries *e = entry(connection, channel, false);
    return e ? e->chosen : battery_info();
}

void RunBatteries::run_started(const QObject *connection, uint channel)
{
    // The choice is copied, not moved. Choose 7, start a run, then choose 9: of_run still gives 7,
    // and 9 takes over at the next start.
    if (channel_batteries *e = entry(connection, channel, true))
        e->run = e->chosen;
}

battery_info RunBatteries::of_run(const QObject *connection, uint channel)
{
    const channel_batteries *e = entry(connection, channel, false);
    if (!e)
        return battery_info();
    // A run started with no battery chosen leaves run unknown, so a battery chosen afterwards is
    // given for that run.
    return e->run.known() ? e->run : e->chosen;
}

void RunBatteries::forget_all()
{
    batteries().clear();
}
