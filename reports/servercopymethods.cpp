// The method library half of the copy: types and models by name, methods by content, links added when missing.
#include "servercopy_p.h"

#include "librarystore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QSqlError>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace server_copy {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("ServerCopy", text);
}

// What a method is: its header values and, in position order, every value of its stages. Ids, gids, the
// method's version and the raw position numbers are bookkeeping, not content.
const QStringList &method_fields()
{
    static const QStringList fields { QStringLiteral("c_name"), QStringLiteral("n_volt_rate"),
        QStringLiteral("n_current_rate"), QStringLiteral("n_duration"), QStringLiteral("n_cycle_count"),
        QStringLiteral("n_user_volt"), QStringLiteral("n_user_capacity") };
    return fields;
}

const QStringList &stage_fields()
{
    static const QStringList fields { QStringLiteral("id_type"), QStringLiteral("n_ch_volt_rate"),
        QStringLiteral("n_dis_volt_rate"), QStringLiteral("n_ch_cur_rate"), QStringLiteral("n_dis_cur_rate"),
        QStringLiteral("n_ch_duration"), QStringLiteral("n_dis_duration"), QStringLiteral("n_finish_flags"),
        QStringLiteral("n_finish_voltage_rate"), QStringLiteral("n_finish_current_rate"),
        QStringLiteral("n_finish_capacity_rate"), QStringLiteral("n_finish_delta_volt_rate"),
        QStringLiteral("n_finish_temper"), QStringLiteral("n_finish_duration"), QStringLiteral("n_finish_cell_volt"),
        QStringLiteral("n_stage_flags"), QStringLiteral("st_descript") };
    return fields;
}

bool is_text(const QString &field)
{
    return field == QLatin1String("c_name") || field == QLatin1String("st_descript");
}

// One value in a form both engines give alike: numbers as the exact double (an integer column read back as
// 3600 or 3600.0 is the same value), texts as they are, with NULL and empty text the same.
QString canonical(const QString &field, const QVariant &value)
{
    if (is_text(field))
        return QLatin1Char('t') + value.toString();
    if (value.isNull() || !value.isValid())
        return QStringLiteral("n");
    return QLatin1Char('d') + QString::number(value.toDouble(), 'g', 17);
}

void put_fields(QDataStream &out, const QStringList &fields, const QVariantMap &row)
{
    // Length-prefixed strings: no text can pass for a field boundary.
    for (const QString &f : fields)
        out << canonical(f, row.value(f));
}

QVariantMap row_map(const QSqlRecord &record)
{
    QVariantMap row;
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i).toLower(), record.value(i));
    return row;
}

// Every method of a library with its stages, by method id.
QHash<qint64, method_content> read_methods(const QSqlDatabase &db, QVector<qint64> *order = nullptr)
{
    QHash<qint64, method_content> methods;
    QSqlQuery m = run(db, QStringLiteral("SELECT * FROM t_method ORDER BY id"));
    while (m.next()) {
        const qint64 id = m.value(QStringLiteral("id")).toLongLong();
        methods[id].method = row_map(m.record());
        if (order)
            order->append(id);
    }
    QSqlQuery s = run(db, QStringLiteral("SELECT * FROM t_stage ORDER BY id"));
    while (s.next()) {
        const auto it = methods.find(s.value(QStringLiteral("id_method")).toLongLong());
        if (it != methods.end())
            it->stages.append(row_map(s.record()));
    }
    return methods;
}

// The methods this station was shipped with, by id, as fingerprints: built afresh from the shipped library the
// station carries. A local method that still holds the content shipped under its id was never edited here.
QHash<qint64, QByteArray> shipped_methods(int kind)
{
    QHash<qint64, QByteArray> prints;
    const QString name = QStringLiteral("shipped-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open() && library_store::prepare(db, kind)) {
            const QHash<qint64, method_content> methods = read_methods(db);
            for (auto it = methods.cbegin(); it != methods.cend(); ++it)
                prints.insert(it.key(), method_fingerprint(it.value()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return prints;
}

struct library_copy
{
    QSqlDatabase local;
    QSqlDatabase server;
    run_state &run;
    summary &result;
    int kind;
    QString library; // for messages
    id_map types;
    id_map models;
    QSet<qint64> new_models; // server ids of the models this run copied
};

void copy_types(library_copy &c)
{
    row_inserter insert(c.server, QStringLiteral("t_akb_type"), { QStringLiteral("c_name") });
    QSqlQuery local = run(c.local, QStringLiteral("SELECT * FROM t_akb_type ORDER BY id"));
    while (local.next() && !c.run.stopped()) {
        const qint64 id = local.value(QStringLiteral("id")).toLongLong();
        const QString name = local.value(QStringLiteral("c_name")).toString();
        QSqlQuery found = run(c.server,
            QStringLiteral("SELECT id FROM t_akb_type WHERE c_name = :name ORDER BY id LIMIT 1"),
            { { QStringLiteral("name"), name } });
        if (!found.isActive()) {
            c.run.statement_failed(c.server, &found, c.result.method_types, c.library + QStringLiteral(": ") + name);
        } else if (found.next()) {
            c.types.insert(id, found.value(0).toLongLong());
            ++c.result.method_types.present;
        } else if (insert.insert(local.record())) {
            c.types.insert(id, insert.new_id());
            ++c.result.method_types.copied;
        } else {
            c.run.statement_failed(
                c.server, &insert.query(), c.result.method_types, c.library + QStringLiteral(": ") + name);
        }
    }
}

void copy_models(library_copy &c)
{
    const QStringList columns { QStringLiteral("c_name"), QStringLiteral("id_type"), QStringLiteral("n_voltage"),
        QStringLiteral("n_capacity") };
    row_inserter insert(c.server, QStringLiteral("t_model"), columns);
    QSqlQuery local = run(c.local,
        QStringLiteral("SELECT m.*, t.c_name AS type_name FROM t_model m LEFT JOIN t_akb_type t ON t.id = m.id_type "
                       "ORDER BY m.id"));
    while (local.next() && !c.run.stopped()) {
        const qint64 id = local.value(QStringLiteral("id")).toLongLong();
        const QString name = local.value(QStringLiteral("c_name")).toString();
        // A model is the same model only under a type of the same name and with the same nominal values.
        QSqlQuery found = run(c.server,
            QStringLiteral("SELECT m.id FROM t_model m LEFT JOIN t_akb_type t ON t.id = m.id_type "
                           "WHERE m.c_name = :name AND m.n_voltage = :voltage AND m.n_capacity = :capacity "
                           "AND coalesce(t.c_name, '') = :type ORDER BY m.id LIMIT 1"),
            { { QStringLiteral("name"), name },
                { QStringLiteral("voltage"), local.value(QStringLiteral("n_voltage")).toDouble() },
                { QStringLiteral("capacity"), local.value(QStringLiteral("n_capacity")).toDouble() },
                { QStringLiteral("type"), match_text(local.value(QStringLiteral("type_name"))) } });
        if (!found.isActive()) {
            c.run.statement_failed(c.server, &found, c.result.models, c.library + QStringLiteral(": ") + name);
        } else if (found.next()) {
            c.models.insert(id, found.value(0).toLongLong());
            ++c.result.models.present;
        } else if (insert.insert(local.record(),
                       { { QStringLiteral("id_type"), mapped(c.types, local.value(QStringLiteral("id_type"))) } })) {
            c.models.insert(id, insert.new_id());
            c.new_models.insert(insert.new_id());
            ++c.result.models.copied;
        } else {
            c.run.statement_failed(c.server, &insert.query(), c.result.models, c.library + QStringLiteral(": ") + name);
        }
    }
}

// The method's links to models the server knows, added when missing; false when a statement failed. With
// only_new_models, links to models the server had before this run are left as the server has them.
bool copy_links(library_copy &c, QSqlQuery &add, qint64 local_id, qint64 server_id, tally &links,
    bool only_new_models = false)
{
    QSqlQuery local = run(c.local, QStringLiteral("SELECT id_model FROM tl_model_method WHERE id_method = :id"),
        { { QStringLiteral("id"), local_id } });
    while (local.next()) {
        const QVariant model = mapped(c.models, local.value(0));
        if (model.isNull())
            continue; // a link left behind by a deleted model
        if (only_new_models && !c.new_models.contains(model.toLongLong()))
            continue;
        add.bindValue(QStringLiteral(":model"), model);
        add.bindValue(QStringLiteral(":method"), server_id);
        if (!add.exec())
            return false;
        ++(add.numRowsAffected() > 0 ? links.copied : links.present);
    }
    return true;
}

void copy_methods(library_copy &c, id_map &methods)
{
    // What the server holds, by content; the oldest of equal methods stands for them all.
    QHash<QByteArray, qint64> known;
    const QHash<qint64, method_content> theirs = read_methods(c.server);
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
        const QByteArray print = method_fingerprint(it.value());
        if (!known.contains(print) || known.value(print) > it.key())
            known.insert(print, it.key());
    }

    QStringList stage_columns = stage_fields();
    stage_columns << QStringLiteral("id_method") << QStringLiteral("n_pos");
    row_inserter add_method(c.server, QStringLiteral("t_method"), method_fields());
    row_inserter add_stage(c.server, QStringLiteral("t_stage"), stage_columns, QString(), false);
    QSqlQuery add_link(c.server);
    add_link.prepare(QStringLiteral("INSERT INTO tl_model_method (id_model, id_method) VALUES (:model, :method) "
                                    "ON CONFLICT DO NOTHING"));
    // The server got the shipped methods when its library was created; where it edited one, its edit wins
    // over this station's unedited original.
    const QHash<qint64, QByteArray> shipped = shipped_methods(c.kind);
    QVector<qint64> order;
    const QHash<qint64, method_content> mine = read_methods(c.local, &order);
    for (const qint64 local_id : order) {
        const method_content &method = mine[local_id];
        const QString what = c.library + QStringLiteral(": ") + method.method.value(QStringLiteral("c_name")).toString();
        const QByteArray print = method_fingerprint(method);
        tally links;
        unit_transaction unit(c.server);
        bool written = unit.is_open();
        qint64 server_id = known.value(print, -1);
        bool present = server_id > 0;
        const bool unedited = !present && shipped.value(local_id) == print;
        if (unedited) {
            // The server's row of the same shipped method (shipped ids are the same everywhere), if it kept it.
            server_id = theirs.contains(local_id) ? local_id : -1;
            present = true;
        }
        const QSqlQuery *failed = nullptr;
        if (written && !present) {
            QSqlRecord header;
            written = add_method.insert(header, method.method);
            server_id = written ? add_method.new_id() : -1;
            failed = &add_method.query();
            for (const QVariantMap &stage : method.stages) {
                if (!written)
                    break;
                QVariantMap values = stage;
                values.insert(QStringLiteral("id_method"), server_id);
                written = add_stage.insert(QSqlRecord(), values);
                failed = &add_stage.query();
            }
        }
        if (written && server_id > 0 && !copy_links(c, add_link, local_id, server_id, links, unedited)) {
            written = false;
            failed = &add_link;
        }
        if (written && !unit.commit()) {
            written = false;
            failed = nullptr; // the server's own error
        }
        if (written) {
            if (server_id > 0)
                methods.insert(local_id, server_id);
            if (!unedited)
                known.insert(print, server_id);
            ++(present ? c.result.methods.present : c.result.methods.copied);
            c.result.links.copied += links.copied;
            c.result.links.present += links.present;
        } else if (!c.run.statement_failed(c.server, failed, c.result.methods, what)) {
            return;
        }
        if (!c.run.unit_done(tr("Методы")))
            return;
    }
}
} // namespace

QByteArray method_fingerprint(const method_content &content)
{
    QVector<QVariantMap> stages = content.stages;
    // Position order; stages sharing a position (which the editor never writes) by their content, below.
    std::stable_sort(stages.begin(), stages.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value(QStringLiteral("n_pos")).toLongLong() < b.value(QStringLiteral("n_pos")).toLongLong();
    });
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    put_fields(out, method_fields(), content.method);
    out << quint32(stages.size());
    QVector<QByteArray> stage_bytes;
    for (const QVariantMap &stage : stages) {
        QByteArray one;
        QDataStream s(&one, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_5_15);
        put_fields(s, stage_fields(), stage);
        stage_bytes.append(one);
    }
    // Equal positions: sorted by their bytes, so storage order never shows.
    for (int i = 0; i < stages.size();) {
        int j = i + 1;
        const qlonglong pos = stages[i].value(QStringLiteral("n_pos")).toLongLong();
        while (j < stages.size() && stages[j].value(QStringLiteral("n_pos")).toLongLong() == pos)
            ++j;
        std::sort(stage_bytes.begin() + i, stage_bytes.begin() + j);
        i = j;
    }
    for (const QByteArray &b : stage_bytes)
        out << b;
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

int library_units(const QSqlDatabase &local)
{
    QSqlQuery q = run(local, QStringLiteral("SELECT count(*) FROM t_method"));
    return q.next() ? q.value(0).toInt() : 0;
}

void copy_library(QSqlDatabase local, QSqlDatabase server, int kind, run_state &run, id_map &methods)
{
    library_copy c { local, server, run, run.result, kind,
        kind == 0 ? tr("Библиотека методов источников") : tr("Библиотека методов зарядных устройств"), {}, {}, {} };
    copy_types(c);
    if (!run.stopped())
        copy_models(c);
    if (!run.stopped())
        copy_methods(c, methods);
}

} // namespace server_copy
