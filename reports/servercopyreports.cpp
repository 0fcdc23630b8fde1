// The report store half of the copy: operators by name, battery types by name, batteries by serial number,
// reports by uid with their rows, and the battery method log by battery, time, kind and method.
#include "servercopy_p.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlError>

#include <memory>

namespace server_copy {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ServerCopy", text);
}

// State the stages pass along: each one fills the map of local ids to server ids that later stages
// read. A local id missing from its map means the row did not reach the server, and whatever
// depends on it is held back.
struct report_copy
{
    QSqlDatabase local;
    QSqlDatabase server;
    // Both are references to the caller's state, and result is run.result, so counts and conflict
    // messages raised here reach the caller without a return value.
    run_state &run;
    summary &result;
    id_map users;
    id_map types;
    id_map batteries;
    QSet<qint64> conflicting; // local batteries whose serial number the server holds under another type
};

// The row the server already has (its id), -1 when it has none; false when the lookup itself failed.
bool look_up(report_copy &c, const QString &sql, const QVariantMap &values, tally &kind, const QString &what,
    qint64 &id, QVariant *second = nullptr)
{
    QSqlQuery q = run(c.server, sql, values);
    // A failed statement leaves id as the caller set it and returns false; a lookup that finds
    // nothing succeeds with -1. Callers rely on the difference: only the second may lead to an
    // insert.
    if (!q.isActive()) {
        c.run.statement_failed(c.server, &q, kind, what);
        return false;
    }
    id = q.next() ? q.value(0).toLongLong() : -1;
    // second is written only when a row was found, so the caller's variable keeps its earlier
    // value otherwise.
    if (second && id > 0)
        *second = q.value(1);
    return true;
}

void copy_operators(report_copy &c)
{
    row_inserter insert(c.server, QStringLiteral("tusers"), shared_columns(c.local, c.server, QStringLiteral("tusers")));
    QSqlQuery local = run(c.local, QStringLiteral("SELECT * FROM tusers ORDER BY id"));
    while (local.next() && !c.run.stopped()) {
        // The three name parts together identify a person, as ids differ between stores. The query
        // reads null as an empty part, and sorts by is_del before id: with matches 4 (deleted) and
        // 9 (not deleted) it takes 9.
        const QVariantMap name { { QStringLiteral("s"), match_text(local.value(QStringLiteral("sname")), true) },
            { QStringLiteral("f"), match_text(local.value(QStringLiteral("fname")), true) },
            { QStringLiteral("p"), match_text(local.value(QStringLiteral("pname")), true) } };
        const QString what = tr("Оператор %1").arg(local.value(QStringLiteral("short_fio")).toString());
        qint64 id = -1;
        // An operator the server has marked deleted is still the same person: the reports name them.
        if (!look_up(c,
                QStringLiteral("SELECT id FROM tusers WHERE coalesce(trim(sname), '') = :s "
                               "AND coalesce(trim(fname), '') = :f AND coalesce(trim(pname), '') = :p "
                               "ORDER BY is_del, id LIMIT 1"),
                name, c.result.operators, what, id))
            continue;
        if (id > 0) {
            // The server's row is kept as it stands; nothing from the local row is written over
            // it.
            ++c.result.operators.present;
        } else if (insert.insert(local.record())) {
            id = insert.new_id();
            ++c.result.operators.copied;
        } else {
            // Without an entry in users, this operator's reports are later counted as conflicts
            // instead of being stored under nobody.
            c.run.statement_failed(c.server, &insert.query(), c.result.operators, what);
            continue;
        }
        // Several local ids may lead to one server id. If local 3 and 8 carry the same name and 3
        // was inserted as 12, the lookup for 8 finds 12 and both map to it.
        c.users.insert(local.value(QStringLiteral("id")).toLongLong(), id);
    }
}

void copy_types(report_copy &c)
{
    QStringList columns = shared_columns(c.local, c.server, QStringLiteral("tbattery_types"));
    // Set once every type is on the server: it names another type.
    columns.removeAll(QStringLiteral("id_alternative"));
    // A type another station adds meanwhile is taken as it is.
    row_inserter insert(c.server, QStringLiteral("tbattery_types"), columns, QStringLiteral(" ON CONFLICT (name) DO NOTHING"));
    QHash<qint64, qint64> alternatives; // server id of a copied type → local id of its alternative
    QSqlQuery local = run(c.local, QStringLiteral("SELECT * FROM tbattery_types ORDER BY id"));
    while (local.next() && !c.run.stopped()) {
        const QString name = local.value(QStringLiteral("name")).toString();
        const QString what = tr("Тип батарей %1").arg(name);
        const QVariantMap key { { QStringLiteral("name"), name } };
        const QString find = QStringLiteral("SELECT id FROM tbattery_types WHERE name = :name");
        qint64 id = -1;
        if (!look_up(c, find, key, c.result.battery_types, what, id))
            continue;
        // Types are matched by exact name, so a type present on both sides is joined to the
        // server's row and not updated.
        if (id <= 0) {
            if (!insert.insert(local.record())) {
                c.run.statement_failed(c.server, &insert.query(), c.result.battery_types, what);
                continue;
            }
            // The insert can succeed without adding a row, because of the ON CONFLICT clause. Only
            // a positive id proves that this run added the type; otherwise the name is looked up
            // again to get the id of the row that won.
            id = insert.new_id();
            if (id > 0) {
                ++c.result.battery_types.copied;
                // Alternatives are noted just for types inserted here, so a type the server
                // already had keeps the alternative it has there.
                if (!local.value(QStringLiteral("id_alternative")).isNull())
                    alternatives.insert(id, local.value(QStringLiteral("id_alternative")).toLongLong());
            } else if (!look_up(c, find, key, c.result.battery_types, what, id) || id <= 0) {
                continue;
            } else {
                ++c.result.battery_types.present;
            }
        } else {
            ++c.result.battery_types.present;
        }
        c.types.insert(local.value(QStringLiteral("id")).toLongLong(), id);
    }
    // This needs the complete type map, since a type may name one with a higher id. If local 2
    // names 5, then 5 is not mapped yet when 2 is inserted as 31; once 5 has become 34, row 31
    // gets id_alternative 34.
    for (auto it = alternatives.cbegin(); it != alternatives.cend() && !c.run.stopped(); ++it) {
        const QVariant other = mapped(c.types, it.value());
        // The alternative itself did not reach the server, so the copied type stays without one.
        if (other.isNull())
            continue;
        QSqlQuery q = run(c.server, QStringLiteral("UPDATE tbattery_types SET id_alternative = :other WHERE id = :id"),
            { { QStringLiteral("other"), other }, { QStringLiteral("id"), it.key() } });
        if (!q.isActive())
            c.run.statement_failed(c.server, &q, c.result.battery_types, tr("Тип батарей"));
    }
}

// Has to run after copy_types, because a new battery's id_type is translated through the type map.
void copy_batteries(report_copy &c)
{
    row_inserter insert(c.server, QStringLiteral("tbattery_list"),
        shared_columns(c.local, c.server, QStringLiteral("tbattery_list")),
        QStringLiteral(" ON CONFLICT (serial_number) DO NOTHING"));
    // The left join keeps batteries without a type. Their type_name is null and reads as an empty
    // string, which equals the '' the server query gives for a battery without a type.
    QSqlQuery local = run(c.local,
        QStringLiteral("SELECT l.*, t.name AS type_name FROM tbattery_list l "
                       "LEFT JOIN tbattery_types t ON t.id = l.id_type ORDER BY l.id"));
    // The type comes back as a name, not an id, because the same type has a different id in each
    // store.
    const QString find = QStringLiteral("SELECT l.id, coalesce(t.name, '') FROM tbattery_list l "
                                        "LEFT JOIN tbattery_types t ON t.id = l.id_type WHERE l.serial_number = :serial");
    while (local.next() && !c.run.stopped()) {
        const qint64 local_id = local.value(QStringLiteral("id")).toLongLong();
        const QString serial = local.value(QStringLiteral("serial_number")).toString();
        const QString type = local.value(QStringLiteral("type_name")).toString();
        const QString what = tr("Батарея %1").arg(serial);
        const QVariantMap key { { QStringLiteral("serial"), serial } };
        qint64 id = -1;
        QVariant their_type;
        if (!look_up(c, find, key, c.result.batteries, what, id, &their_type))
            continue;
        if (id <= 0) {
            if (!insert.insert(local.record(),
                    { { QStringLiteral("id_type"), mapped(c.types, local.value(QStringLiteral("id_type"))) } })) {
                c.run.statement_failed(c.server, &insert.query(), c.result.batteries, what);
                continue;
            }
            id = insert.new_id();
            // A battery added by this run needs no type comparison and is mapped at once. An id
            // that is not positive means the serial number was taken between the lookup and the
            // insert.
            if (id > 0) {
                ++c.result.batteries.copied;
                c.batteries.insert(local_id, id);
                continue;
            }
            // Registered by another station a moment ago: judged like any battery the server had.
            if (!look_up(c, find, key, c.result.batteries, what, id, &their_type) || id <= 0)
                continue;
        }
        // Serial numbers are unique in a store: the same number under another type is one of the two stores
        // being wrong, which only a person can settle. Its reports wait here until the types agree.
        if (their_type.toString() != type) {
            ++c.result.batteries.conflicts;
            // Left out of the batteries map on purpose and remembered here instead, so that
            // copy_report_units can tell a type conflict, already explained once, from a battery
            // that is missing for another reason.
            c.conflicting.insert(local_id);
            c.result.conflicts << tr("Батарея %1: здесь тип «%2», на сервере «%3»; её отчёты не перенесены. "
                                     "Исправьте тип и запустите перенос снова.")
                                      .arg(serial, type, their_type.toString());
            continue;
        }
        ++c.result.batteries.present;
        c.batteries.insert(local_id, id);
    }
}

// A report's rows of one table, under the report's new id; the rows of a table one side lacks are left alone.
struct report_rows
{
    QString table;
    QString order;
    // Stays null when the two stores share no columns of this table, which makes copy_report_rows
    // skip it and report success.
    std::unique_ptr<batch_inserter> insert;
};

// Called inside the transaction its caller opened for the report. On failure it hands back the
// failed query, which belongs to rows and so stays valid while the caller reports it.
bool copy_report_rows(report_copy &c, report_rows &rows, qint64 local_id, qint64 server_id, const QSqlQuery *&failed)
{
    if (!rows.insert)
        return true;
    QSqlQuery local = run(c.local,
        QStringLiteral("SELECT * FROM %1 WHERE id_report = :id ORDER BY %2").arg(rows.table, rows.order),
        { { QStringLiteral("id"), local_id } });
    // The rows are gathered first because the batch inserter takes them in one call.
    QVector<QSqlRecord> all;
    while (local.next())
        all.append(local.record());
    // The local id_report is replaced for all rows, as the header got a new id on the server.
    if (rows.insert->insert(all, { { QStringLiteral("id_report"), server_id } }))
        return true;
    failed = rows.insert->failed();
    return false;
}

// Writes each report as one unit, header and rows together. This is what lets a uid found on the
// server stand for the whole report: a header is never committed without its rows, so a repeated
// run can skip it.
void copy_report_units(report_copy &c)
{
    row_inserter header(c.server, QStringLiteral("treport"), shared_columns(c.local, c.server, QStringLiteral("treport")),
        QStringLiteral(" ON CONFLICT (uid) DO NOTHING"));
    report_rows parts[] = { { QStringLiteral("treport_details"), QStringLiteral("id"), nullptr },
        { QStringLiteral("treport_details_sensors"), QStringLiteral("id"), nullptr },
        { QStringLiteral("treport_verdict"), QStringLiteral("id_report"), nullptr } };
    // The inserters are made once, ahead of the loop, and serve every report.
    for (report_rows &p : parts) {
        const QStringList columns = shared_columns(c.local, c.server, p.table);
        if (!columns.isEmpty())
            p.insert = std::make_unique<batch_inserter>(c.server, p.table, columns);
    }
    QSqlQuery local = run(c.local, QStringLiteral("SELECT * FROM treport ORDER BY id"));
    while (local.next() && !c.run.stopped()) {
        const qint64 local_id = local.value(QStringLiteral("id")).toLongLong();
        const qint64 battery = local.value(QStringLiteral("id_battery")).toLongLong();
        const QString what = tr("Отчёт от %1").arg(local.value(QStringLiteral("dtm")).toString());
        const QVariant battery_id = mapped(c.batteries, battery);
        const QVariant user_id = mapped(c.users, local.value(QStringLiteral("id_user")));
        // Tested before the missing ids, since a conflicting battery is also absent from the map
        // and would otherwise add a message for each of its reports.
        if (c.conflicting.contains(battery)) {
            ++c.result.reports.conflicts; // named with its battery
        } else if (battery_id.isNull() || user_id.isNull()) {
            ++c.result.reports.conflicts;
            c.result.conflicts << tr("%1: нет его батареи или оператора в этом хранилище.").arg(what);
        } else {
            unit_transaction unit(c.server);
            // Null while no particular statement is to blame, as when the transaction could not be
            // opened or committed.
            const QSqlQuery *failed = nullptr;
            // The header goes first because its new id is what the detail rows refer to. Nothing
            // is written if the transaction did not open, since the insert would then stand on its
            // own.
            bool written = unit.is_open()
                && header.insert(local.record(),
                    { { QStringLiteral("id_battery"), battery_id }, { QStringLiteral("id_user"), user_id } });
            if (!written && unit.is_open())
                failed = &header.query();
            const qint64 id = written ? header.new_id() : -1;
            // For a known uid the insert succeeds but yields no positive id. The rows are then
            // skipped, the commit closes a transaction that changed nothing, and the report counts
            // as present.
            const bool present = written && id <= 0; // the server has this uid already
            // Once one table fails, written is false and the remaining tables are skipped, so
            // failed keeps pointing at the first failure.
            for (report_rows &p : parts) {
                if (written && !present)
                    written = copy_report_rows(c, p, local_id, id, failed);
            }
            if (written && !unit.commit()) {
                written = false;
                failed = nullptr;
            }
            // Counted only after the commit, so the tally does not include a report whose rows
            // were not kept. On failure, statement_failed decides whether the loop goes on to the
            // next report.
            if (written)
                ++(present ? c.result.reports.present : c.result.reports.copied);
            else if (!c.run.statement_failed(c.server, failed, c.result.reports, what))
                return;
        }
        // Reached for conflicting reports too, so a full pass makes as many calls as report_units
        // counts.
        if (!c.run.unit_done(tr("Отчёты")))
            return;
    }
}

// methods_by_kind must point to two maps from local to server method ids, index 0 for kind 0 and
// index 1 for other kinds. It also needs the batteries map filled.
void copy_battery_methods(report_copy &c, const id_map *methods_by_kind)
{
    QStringList columns = shared_columns(c.local, c.server, QStringLiteral("tbattery_methods"));
    if (columns.isEmpty())
        return;
    row_inserter insert(c.server, QStringLiteral("tbattery_methods"), columns, QString(), false);
    QSqlQuery local = run(c.local, QStringLiteral("SELECT * FROM tbattery_methods ORDER BY id"));
    while (local.next() && !c.run.stopped()) {
        const qint64 battery = local.value(QStringLiteral("id_battery")).toLongLong();
        const QVariant battery_id = mapped(c.batteries, battery);
        const int kind = local.value(QStringLiteral("kind")).toInt();
        const QString what = tr("Метод батареи: %1").arg(local.value(QStringLiteral("method_name")).toString());
        if (battery_id.isNull()) {
            ++c.result.battery_methods.conflicts; // its battery stayed behind, and says why
            continue;
        }
        // The log has no uid, so an entry is recognized by battery, time, kind and method name
        // together. That keeps a second run from adding the same entries again.
        qint64 id = -1;
        if (!look_up(c,
                QStringLiteral("SELECT id FROM tbattery_methods WHERE id_battery = :battery AND dtm = :dtm "
                               "AND kind = :kind AND coalesce(method_name, '') = :name LIMIT 1"),
                { { QStringLiteral("battery"), battery_id }, { QStringLiteral("dtm"), local.value(QStringLiteral("dtm")).toString() },
                    { QStringLiteral("kind"), kind },
                    { QStringLiteral("name"), match_text(local.value(QStringLiteral("method_name"))) } },
                c.result.battery_methods, what, id))
            continue;
        if (id > 0) {
            ++c.result.battery_methods.present;
            continue;
        }
        // The library id on the server; 0 (no method to offer again) for a method the library no longer has.
        const QVariant method = mapped(methods_by_kind[kind == 0 ? 0 : 1], local.value(QStringLiteral("method_id")));
        // The other columns are copied as they are, including the method's name, so an entry whose
        // method_id becomes 0 still tells what was run. battery_method::known() is false for 0.
        if (!insert.insert(local.record(),
                { { QStringLiteral("id_battery"), battery_id },
                    { QStringLiteral("method_id"), method.isNull() ? QVariant(0) : method } }))
            c.run.statement_failed(c.server, &insert.query(), c.result.battery_methods, what);
        else
            ++c.result.battery_methods.copied;
    }
}
} // namespace

// Counts all local reports, also those that will turn out present or in conflict; 0 when the query
// fails.
int report_units(const QSqlDatabase &local)
{
    QSqlQuery q = run(local, QStringLiteral("SELECT count(*) FROM treport"));
    return q.next() ? q.value(0).toInt() : 0;
}

// The order is fixed by the id maps: batteries need types, reports need batteries and operators,
// and the method log needs batteries. A stop between stages leaves the later ones undone, and what
// was already copied is found as present next time.
void copy_reports(QSqlDatabase local, QSqlDatabase server, const id_map *methods_by_kind, run_state &run)
{
    report_copy c { local, server, run, run.result, {}, {}, {}, {} };
    copy_operators(c);
    if (!run.stopped())
        copy_types(c);
    if (!run.stopped())
        copy_batteries(c);
    if (!run.stopped())
        copy_report_units(c);
    if (!run.stopped())
        copy_battery_methods(c, methods_by_kind);
}

} // namespace server_copy
