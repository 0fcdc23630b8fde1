/*
 * Copies battery models from the method libraries into the report store's tbattery_types, and
 * finds the model a method belongs to by the start of its name. The name is the link throughout,
 * compared as exact text. library_models gathers the models, and ensure_type and add_missing_types
 * write the ones the store lacks.
 */
#include "librarytypes.h"

#include "logging.h"
#include "methoddb.h"
#include "methodname.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace library_types {

namespace {
// -1 means no such name or a failed query. The flag is written only when a row is found, so the
// caller has to set it beforehand.
qint64 type_id(const QSqlDatabase &store, const QString &name, bool &deleted)
{
    QSqlQuery q(store);
    q.prepare(QStringLiteral("SELECT id, is_del FROM tbattery_types WHERE name = :name"));
    q.bindValue(QStringLiteral(":name"), name);
    if (!q.exec() || !q.next())
        return -1;
    deleted = q.value(1).toInt() == 1;
    return q.value(0).toLongLong();
}
} // namespace

QVector<model> models_of(const QSqlDatabase &library)
{
    QVector<model> out;
    QSqlQuery q(library);
    if (!q.exec(QStringLiteral("SELECT c_name, n_voltage, n_capacity FROM t_model ORDER BY c_name")))
        return out;
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        if (!name.isEmpty())
            out.append({ name, q.value(1).toDouble(), q.value(2).toDouble() });
    }
    return out;
}

QVector<model> library_models()
{
    QVector<model> out;
    QSet<QString> seen;
    // Library 1 is read first, so its voltage and capacity are kept when both libraries hold a
    // model of the same name.
    for (int kind : { 1, 0 }) {
        const QSqlDatabase db = method_library(kind);
        if (!db.isOpen())
            continue;
        for (const model &m : models_of(db)) {
            if (!seen.contains(m.name)) {
                seen.insert(m.name);
                out << m;
            }
        }
    }
    return out;
}

model model_of_method(const tavo::method_t &method, const QVector<model> &known)
{
    const QString name = tavo::method_name(method);
    const model *best = nullptr;
    for (const model &m : known) {
        // The longest match wins, since a model's name may itself hold a colon: with "A" and "A:B"
        // known, "A:B:charge" belongs to "A:B".
        if (name.startsWith(m.name + QLatin1Char(':')) && (!best || m.name.size() > best->name.size()))
            best = &m;
    }
    if (best)
        return *best;
    const int colon = name.indexOf(QLatin1Char(':'));
    // Covers both a name without a colon (-1) and one that starts with it (0); neither names a
    // model.
    if (colon <= 0)
        return {};
    return { name.left(colon).trimmed(), method.voltage, method.capacity };
}

qint64 ensure_type(const QSqlDatabase &store, const model &m)
{
    if (m.name.isEmpty() || !store.isOpen())
        return -1;
    bool deleted = false;
    qint64 id = type_id(store, m.name, deleted);
    QSqlQuery q(store);
    if (id > 0) {
        if (deleted) {
            q.prepare(QStringLiteral("UPDATE tbattery_types SET is_del = 0 WHERE id = :id"));
            q.bindValue(QStringLiteral(":id"), id);
            q.exec();
        }
        return id;
    }
    // Another station may add the same type at the same moment; the one added first is kept.
    q.prepare(QStringLiteral("INSERT INTO tbattery_types (name, voltage, capacity, is_del) "
                             "VALUES (:name, :voltage, :capacity, 0) ON CONFLICT (name) DO NOTHING"));
    q.bindValue(QStringLiteral(":name"), m.name);
    q.bindValue(QStringLiteral(":voltage"), m.voltage);
    q.bindValue(QStringLiteral(":capacity"), m.capacity);
    if (!q.exec()) {
        qCDebug(lcReports) << q.lastError().text();
        return -1;
    }
    // The id is read back because an insert that met a conflict adds nothing, while the other
    // station's row has the id wanted here.
    return type_id(store, m.name, deleted);
}

int add_missing_types(const QSqlDatabase &store, const QVector<model> &models)
{
    int added = 0;
    for (const model &m : models) {
        bool deleted = false;
        // A type marked deleted has an id too and is passed over, so this bulk call does not bring
        // it back as ensure_type alone would.
        if (type_id(store, m.name, deleted) > 0)
            continue;
        if (ensure_type(store, m) > 0)
            ++added;
    }
    return added;
}

} // namespace library_types
