/*
 * Gives the program its access to the report store, an embedded database or a server. Default-made
 * instances forward to the first of them that was used, while one made with a connection name
 * works alone. Work starts at database(), which probes, reopens and upgrades the connection as
 * needed and raises a generation count that tells the list models to bind again. Writes go through
 * database_for_writing(), which refuses an unreachable or read-only store. After a failed write,
 * note_failure() records whether the server was lost and makes the next database() call probe at
 * once. When the server cannot be read, the list models turn to a local copy and refuse edits.
 */
#include "reportdatabase.h"

#include "logging.h"
#include "reportlistcopy.h"
#include "paths.h"
#include "reachability.h"
#include "reportmigrations.h"
#include "reportsql.h"
#include "reportverdicts.h"
#include "storeengine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QUuid>

#include <cmath>
#include <cstdlib>

const QString ReportDatabase::connection_name = QStringLiteral("svcreports");

namespace {
// Not owned: set by the first default-made instance that calls shared(), and cleared when that
// instance is destroyed, so a later one can take its place.
ReportDatabase *shared_instance = nullptr;

// A function-local static is built on first use, so a handler can be set without depending on the
// order in which globals are initialised.
std::function<void(const QString &)> &notice_handler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

// The error stays in the query after logging, so the caller can still pass the query to
// note_failure().
bool exec_logged(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCDebug(lcReports) << query.lastError().text();
    return false;
}

bool prepare_logged(QSqlQuery &query, const QString &sql)
{
    if (query.prepare(sql))
        return true;
    qCDebug(lcReports) << query.lastError().text();
    return false;
}
} // namespace

// With own_ set, shared() returns this instance and shared_instance is left alone. Qt allows a
// connection to be used only from the thread that created it, so the name must differ from the one
// used by the shared instance.
ReportDatabase::ReportDatabase(const QString &own_connection)
    : connection_(own_connection)
    , own_(true)
{
}

ReportDatabase::~ReportDatabase()
{
    // A default-made instance that is not the shared one forwarded its calls, so it has no models
    // or connection to release.
    if (!own_ && shared_instance != this)
        return;
    if (!own_)
        shared_instance = nullptr;
    // The models hold queries on the connection, so they go before it is closed and removed; Qt
    // warns when a connection is removed while queries still use it.
    delete users_;
    delete types_;
    delete numbers_;
    if (opened_) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

ReportDatabase *ReportDatabase::shared()
{
    if (own_)
        return this;
    // The first caller claims the role for good. The claim happens on use, not on construction, so
    // an instance that was made but never used stays out of it.
    if (!shared_instance)
        shared_instance = this;
    return shared_instance;
}

bool ReportDatabase::is_shared() const
{
    // Compares without claiming: an instance that has not been used yet gets false here, as does
    // one with its own connection.
    return shared_instance == this;
}

QSqlDatabase ReportDatabase::database()
{
    ReportDatabase *owner = shared();
    if (owner != this)
        return owner->database();
    // The false keeps Qt from opening the connection as a side effect of looking it up; opening is
    // left to open_store() below.
    QSqlDatabase existing = QSqlDatabase::database(connection_, false);
    // False on the first open and also after reopen_if_broken() has closed a dead connection, so
    // both cases run the new-connection steps below.
    const bool was_open = existing.isOpen() && !reopen_if_broken(existing);
    QSqlDatabase db = store_engine::open_store(connection_name, connection_);
    // Set even when the open failed, because the connection name may be registered by then and the
    // destructor has to remove it.
    opened_ = true;
    if (!db.isOpen()) {
        // The engine logged why, once for as long as the store stays out of reach.
        if (store_engine::is_server(db))
            store_engine::reachability::report(false);
        return QSqlDatabase();
    }
    if (!was_open) {
        // Goes from 0 to 1 on the first open and up by one on each reopening. A list bound at 1
        // that finds 2 here knows its statements belong to a connection that is gone.
        ++generation_;
        if (store_engine::is_server(db))
            store_engine::reachability::report(true);
        // Runs on every new connection, not just the first, since a newer station may have
        // upgraded the server's schema while the connection was down.
        upgrade(db);
    }
    return db;
}

// A server connection that broke stays broken: libpq does not reconnect by itself. One short statement tells;
// a failure that is not about the connection (a transaction of the caller's that failed) leaves it open.
bool ReportDatabase::reopen_if_broken(QSqlDatabase &db)
{
    // Asked at most once a second: the views ask for the store many times over for one click.
    constexpr qint64 check_every_ms = 1000;
    // After a ping at 0 ms, a call at 400 ms is answered without one and a call at 1200 ms pings
    // again. A suspect connection is pinged whatever the timer says.
    if (!store_engine::is_server(db) || (!suspect_ && checked_.isValid() && checked_.elapsed() < check_every_ms))
        return false;
    checked_.start();
    suspect_ = false;
    QSqlQuery ping(db);
    // Both conditions are needed: a ping that fails for a reason other than a lost connection must
    // not close a connection that may still carry the caller's transaction.
    if (ping.exec(QStringLiteral("SELECT 1")) || !report_dialect::lost_connection(db, &ping))
        return false;
    qCInfo(lcReports) << "the report store's server connection broke; opening it again";
    store_engine::reachability::report(false);
    // QSqlDatabase handles are shared copies, so this closes the connection for every holder. The
    // caller then sees it as not open and goes through the full opening again.
    db.close();
    return true;
}

// A store written by an earlier version is brought up to date; on failure it stays usable as it was. One
// upgraded by a newer station is only read: its tables may mean something this station does not know.
void ReportDatabase::upgrade(QSqlDatabase &db)
{
    const schema_migrations::result r = report_migrations::upgrade(db);
    schema_version_ = r.version;
    schema_known_ = r.known;
    // Only a newer schema blocks writing. An upgrade that failed gives another outcome and leaves
    // the store writable.
    read_only_ = r.what == schema_migrations::outcome::newer;
    if (!read_only_) {
        // Lets the user be told again if a later connection turns out to be read-only once more.
        told_read_only_ = false;
        return;
    }
    // A second barrier in the database itself. If it cannot be set, read_only_ still makes
    // database_for_writing() refuse.
    if (!report_dialect::set_read_only(db))
        qCWarning(lcReports) << "the report store could not be made read-only:" << db.lastError().text();
}

bool ReportDatabase::read_only()
{
    ReportDatabase *owner = shared();
    if (owner != this)
        return owner->read_only();
    // Called for its side effect: read_only_ gets its value from upgrade(), which runs while the
    // connection is being opened.
    database();
    return read_only_;
}

QString ReportDatabase::read_only_reason()
{
    // Asked first because it also opens the store, which fills in the two schema numbers used in
    // the text.
    if (!read_only())
        return QString();
    const ReportDatabase *owner = shared();
    return QCoreApplication::translate("ReportDatabase",
        "Хранилище отчётов обновлено более новой версией станции (схема %1, эта станция знает только %2): "
        "запись отключена, отчёты можно только просматривать. Обновите программу на этой станции.")
        .arg(owner->schema_version_)
        .arg(owner->schema_known_);
}

QSqlDatabase ReportDatabase::database_for_writing()
{
    ReportDatabase *owner = shared();
    if (owner != this)
        return owner->database_for_writing();
    // Cleared first, so that a refusal for being read-only is not taken for a lost connection left
    // over from an earlier write.
    connection_failed_ = false;
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        // A local file that cannot be opened does not count as a connection failure, so
        // last_failure_was_connection() does not advise trying again for it.
        connection_failed_ = store_engine::current_location().on_server;
        return QSqlDatabase();
    }
    if (!read_only_)
        return db;
    if (!told_read_only_) {
        told_read_only_ = true;
        const QString text = read_only_reason();
        qCWarning(lcReports).noquote() << text;
        // The handler shows widgets: an instance of another thread's own only logs.
        if (notice_handler() && !own_)
            notice_handler()(text);
    }
    return QSqlDatabase();
}

void ReportDatabase::set_notice(std::function<void(const QString &)> notice)
{
    // Replaces the handler set before; an empty function turns the notices off and leaves only the
    // log.
    notice_handler() = std::move(notice);
}

void ReportDatabase::note_failure(const QSqlDatabase &db, const QSqlQuery *query)
{
    ReportDatabase *owner = shared();
    // Not reachable at all, or the connection dropped under the statement: then the next try may work. A failed
    // commit may leave no error of its own, so the connection is asked once more.
    bool lost = !db.isOpen() || report_dialect::lost_connection(db, query);
    if (!lost && store_engine::is_server(db)) {
        // A transaction that failed can make this ping fail too, which is why its error is also
        // checked for being about the connection.
        QSqlQuery ping(db);
        lost = !ping.exec(QStringLiteral("SELECT 1")) && report_dialect::lost_connection(db, &ping);
    }
    owner->connection_failed_ = lost && store_engine::current_location().on_server;
    // Stays set until reopen_if_broken() has pinged. A later failure of another kind does not
    // clear it, so the pending probe is not lost.
    owner->suspect_ = owner->suspect_ || owner->connection_failed_;
}

bool ReportDatabase::last_failure_was_connection()
{
    return shared()->connection_failed_;
}

bool ReportDatabase::lost_server()
{
    ReportDatabase *owner = shared();
    // Looked up by name without opening, so a connection that is already closed counts as lost
    // instead of being quietly opened here.
    note_failure(QSqlDatabase::database(owner->connection_, false));
    return owner->connection_failed_;
}

int ReportDatabase::connection_generation()
{
    return shared()->generation_;
}

QString ReportDatabase::lists_away_text()
{
    return QCoreApplication::translate("ReportDatabase",
        "Сервер недоступен: списки показаны по последней копии, прочитанной с сервера. Добавлять, изменять и удалять "
        "строки можно, когда связь восстановится.");
}

namespace {
struct column_title
{
    const char *field;
    const char *title;
};

// The reference lists that hide rows marked deleted are sorted by `sort_field`; the numbers list is selected
// only once filtered.
struct list_setup
{
    const char *table;
    std::initializer_list<column_title> titles;
    // Null has two effects: the rows are ordered by id, and make_model() neither filters nor
    // selects the new model.
    const char *sort_field;
};

// The models keep a reference to their setup, so these must have static lifetime. Titles are
// source texts, translated when they are put on the columns.
const list_setup users_setup { "tusers", { { "sname", "Фамилия" }, { "fname", "Имя" }, { "pname", "Отчество" } },
    "sname" };
const list_setup types_setup { "tbattery_types",
    { { "name", "Тип" }, { "voltage", "Напряжение" }, { "capacity", "Ёмкость" }, { "threshold", "Порог годности, %" } },
    "name" };
const list_setup numbers_setup { "tbattery_list", { { "serial_number", "Номер батареи" } }, nullptr };

// A list on the store's connection that survives the server going away and coming back: while the server cannot
// be read it shows the local copy last read from it (and cannot be edited); once the server answers it is read
// from there again, with its statements prepared anew on the new connection (those of the old one died with it).
class StoreListModel : public QSqlTableModel
{
public:
    StoreListModel(ReportDatabase *store, const QSqlDatabase &db, const list_setup &setup)
        : QSqlTableModel(nullptr, db)
        , store_(store)
        , setup_(setup)
    {
        // Every setData() is written to the store at once. new_row() and set_deleted() count on
        // that.
        setEditStrategy(QSqlTableModel::OnFieldChange);
        // Reading the table's columns needs an open connection. Without one the record stays
        // empty, and select() binds later when it sees that.
        if (db.isOpen())
            bind();
    }

    bool from_copy() const { return from_copy_; }

    // Reads from the store if it can and from the local copy otherwise, so callers use one
    // select() in both states. True means that rows were read, from either source; from_copy()
    // tells which.
    bool select() override
    {
        QSqlDatabase db = store_->database();
        // A second try when the first found the connection dead and the server answers a new one.
        for (int attempt = 0; db.isOpen() && attempt < 2; ++attempt) {
            // Binding is due when the columns shown are those of the copy, when the connection was
            // replaced, or when the model was made while the store was closed.
            if (from_copy_ || generation_ != store_->connection_generation() || record().isEmpty())
                bind();
            if (QSqlTableModel::select()) {
                if (store_engine::is_server(db))
                    report_list_copy::save(db, QLatin1String(setup_.table));
                return true;
            }
            // An error while the server still answers is returned as it is; falling back to the
            // copy would hide it behind old rows.
            if (!store_->lost_server())
                return false;
            db = store_->database();
        }
        if (!store_engine::current_location().on_server)
            return false;
        return select_copy();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags f = QSqlTableModel::flags(index);
        return from_copy_ ? f & ~Qt::ItemIsEditable : f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override
    {
        // Refused here as well as in flags(), because code can call setData() without going
        // through a view.
        return !from_copy_ && QSqlTableModel::setData(index, value, role);
    }
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override
    {
        return !from_copy_ && QSqlTableModel::insertRows(row, count, parent);
    }
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override
    {
        return !from_copy_ && QSqlTableModel::removeRows(row, count, parent);
    }

protected:
    // QSqlTableModel sends its inserts, updates and deletes through these three functions, whether
    // they come from one field change or from submitAll(), so every successful write by the model
    // marks the copy stale.
    bool insertRowIntoTable(const QSqlRecord &values) override
    {
        return written(QSqlTableModel::insertRowIntoTable(values));
    }
    bool updateRowInTable(int row, const QSqlRecord &values) override
    {
        return written(QSqlTableModel::updateRowInTable(row, values));
    }
    bool deleteRowFromTable(int row) override { return written(QSqlTableModel::deleteRowFromTable(row)); }

private:
    QString sort_field() const
    {
        // Without a field of its own, in the order the rows were added: the server keeps no row order of its own.
        return QLatin1String(setup_.sort_field ? setup_.sort_field : "id");
    }
    void set_titles()
    {
        for (const column_title &c : setup_.titles)
            setHeaderData(fieldIndex(QLatin1String(c.field)), Qt::Horizontal,
                QCoreApplication::translate("ReportDatabase", c.title), Qt::EditRole);
    }
    // The table's columns read (again) over the current connection; the filter is kept.
    void bind()
    {
        // setTable() clears the model along with its filter, sort and headers, so the filter is
        // saved first and the rest is set again afterwards.
        const QString kept = filter();
        setTable(QLatin1String(setup_.table));
        set_titles();
        setSort(fieldIndex(sort_field()), Qt::AscendingOrder);
        setFilter(kept);
        generation_ = store_->connection_generation();
        from_copy_ = false;
    }
    bool select_copy()
    {
        // Edits still pending belong to rows of the server's result and must not be carried over
        // onto the copy's rows. Once on the copy, edits are refused and there is nothing to
        // revert.
        if (!from_copy_)
            revertAll();
        // Set before setQuery() resets the model, so a view asking for flags during the reset
        // already finds the rows not editable.
        from_copy_ = true;
        QSqlDatabase copy = report_list_copy::open();
        QSqlQuery q(copy);
        if (copy.isOpen()) {
            QString sql = QStringLiteral("SELECT * FROM %1").arg(QLatin1String(setup_.table));
            // The filter text is run here unchanged, so a filter set on these models must be SQL
            // that both the store and the copy understand.
            if (!filter().isEmpty())
                sql += QStringLiteral(" WHERE ") + filter();
            q.exec(sql + QStringLiteral(" ORDER BY ") + sort_field());
        }
        // Done even when the copy could not be opened: the inactive query then empties the list,
        // and select() reports false.
        setQuery(q);
        // Needed again because a model made while the server was away was never bound and has no
        // titles yet.
        set_titles();
        return q.isActive();
    }
    bool written(bool ok)
    {
        if (ok)
            report_list_copy::stale(QLatin1String(setup_.table));
        return ok;
    }

    // Not owned. The store instance must be alive whenever the model selects, also for a model
    // that belongs to a view.
    ReportDatabase *store_;
    const list_setup &setup_;
    // The store's count is at least 1 once it is open, so 0 never matches and a model not yet
    // bound gets bound.
    int generation_ = 0;
    bool from_copy_ = false;
};

QSqlTableModel *make_model(ReportDatabase *store, const QSqlDatabase &db, const QString &connection,
    const list_setup &setup)
{
    // Local files that cannot be opened list nothing; a server away is listed from the copy.
    if (!db.isOpen() && !store_engine::current_location().on_server)
        return nullptr;
    // An invalid handle would make QSqlTableModel take Qt's default connection, so a closed store
    // is passed as its own connection, found by name.
    auto *model = new StoreListModel(store, db.isOpen() ? db : QSqlDatabase::database(connection, false), setup);
    if (setup.sort_field) {
        model->setFilter(QStringLiteral("is_del <> 1"));
        // The result is not passed on: a list whose first read failed is still returned and can be
        // selected again later.
        model->select();
    }
    return model;
}

// The three lists are made on first use and then shared by every view.
QSqlTableModel *model_once(ReportDatabase *store, QSqlTableModel *&model, const QSqlDatabase &db,
    const QString &connection, const list_setup &setup)
{
    // A null result is not remembered as final, so a list that could not be made is tried again on
    // the next call.
    if (!model)
        model = make_model(store, db, connection, setup);
    return model;
}
} // namespace

bool ReportDatabase::from_copy(const QAbstractItemModel *model)
{
    // StoreListModel has no Q_OBJECT, so qobject_cast cannot find it. Null and models of another
    // class give false.
    const auto *list = dynamic_cast<const StoreListModel *>(model);
    return list && list->from_copy();
}

void ReportDatabase::reread_lists()
{
    ReportDatabase *owner = shared();
    if (owner != this)
        return owner->reread_lists();
    QSqlDatabase db = database();
    if (!db.isOpen() || !store_engine::is_server(db))
        return;
    // The copies of all three tables are renewed, including the numbers table, whose model is not
    // selected here.
    for (const list_setup *setup : { &users_setup, &types_setup, &numbers_setup }) {
        report_list_copy::stale(QLatin1String(setup->table));
        report_list_copy::save(db, QLatin1String(setup->table));
    }
    // The numbers list is read once a view filters it.
    for (QSqlTableModel *model : { users_, types_ }) {
        // A model that has not been made yet is skipped; it reads the store when it is first asked
        // for.
        if (model)
            model->select();
    }
}

QSqlTableModel *ReportDatabase::users_model()
{
    ReportDatabase *owner = shared();
    // database() is evaluated on each call even when the model exists, so asking for a list also
    // probes the connection. The model pointer stays the same across reconnections.
    return owner != this ? owner->users_model() : model_once(this, users_, database(), connection_, users_setup);
}

QSqlTableModel *ReportDatabase::types_model()
{
    ReportDatabase *owner = shared();
    return owner != this ? owner->types_model() : model_once(this, types_, database(), connection_, types_setup);
}

QSqlTableModel *ReportDatabase::numbers_model()
{
    ReportDatabase *owner = shared();
    return owner != this ? owner->numbers_model() : model_once(this, numbers_, database(), connection_, numbers_setup);
}

namespace {
QSqlTableModel *owned(QSqlTableModel *model, QObject *parent)
{
    if (model)
        model->setParent(parent);
    return model;
}
} // namespace

QSqlTableModel *ReportDatabase::own_users_model(QObject *parent)
{
    // Not forwarded like users_model(): the new model keeps this instance as its store, whose
    // calls then forward, while the connection name is taken from the shared one.
    return owned(make_model(this, database(), shared()->connection_, users_setup), parent);
}

QSqlTableModel *ReportDatabase::own_types_model(QObject *parent)
{
    return owned(make_model(this, database(), shared()->connection_, types_setup), parent);
}

QSqlTableModel *ReportDatabase::own_numbers_model(QObject *parent)
{
    return owned(make_model(this, database(), shared()->connection_, numbers_setup), parent);
}

int ReportDatabase::short_fio_column()
{
    QSqlTableModel *m = users_model();
    return m ? m->fieldIndex(QStringLiteral("short_fio")) : -1;
}

int ReportDatabase::type_name_column()
{
    QSqlTableModel *m = types_model();
    return m ? m->fieldIndex(QStringLiteral("name")) : -1;
}

int ReportDatabase::serial_column()
{
    QSqlTableModel *m = numbers_model();
    return m ? m->fieldIndex(QStringLiteral("serial_number")) : -1;
}

bool ReportDatabase::filter_numbers(qint64 type_id, bool only_active)
{
    return filter_numbers(numbers_model(), type_id, only_active);
}

bool ReportDatabase::filter_numbers(QSqlTableModel *m, qint64 type_id, bool only_active)
{
    if (!m)
        return false;
    const QString filter = QStringLiteral("id_type = %1").arg(type_id);
    // For type 7 this gives "is_del <> 1 and id_type = 7", or just "id_type = 7" when deleted
    // numbers are wanted too. The id is an integer, so it needs no quoting.
    m->setFilter(only_active ? QStringLiteral("is_del <> 1 and ") + filter : filter);
    return m->select();
}

// Besides checking, this may reload the list, so row is in and out: a row picked as number 3 in
// the copy may be number 5 on the server and is found again by its id. Callers must use the row as
// it is after this call.
bool ReportDatabase::lists_writable(QSqlTableModel *model, int *row)
{
    if (!model)
        return false;
    if (from_copy(model) && database_for_writing().isOpen()) {
        // The server is back: the list is read from it first, and the row is the same row there.
        const qint64 id = row ? row_id(model, *row) : -1;
        model->select();
        for (int r = 0; row && r < model->rowCount(); ++r) {
            if (row_id(model, r) == id)
                *row = r;
        }
    }
    // Asked again because the select above may have fallen back to the copy once more.
    if (!from_copy(model) && database_for_writing().isOpen())
        return true;
    // A read-only store is left out: database_for_writing() has already given the notice for it.
    if (from_copy(model) || last_failure_was_connection())
        tell(lists_away_text());
    return false;
}

void ReportDatabase::tell(const QString &text)
{
    qCInfo(lcReports).noquote() << text;
    // The handler shows widgets: an instance of another thread's own only logs.
    if (notice_handler() && !own_)
        notice_handler()(text);
}

// Returns the number of the new row, already written to the store, or -1.
int ReportDatabase::new_row(QSqlTableModel *model)
{
    if (!lists_writable(model, nullptr))
        return -1;
    const int row = model->rowCount();
    if (!model->insertRow(row))
        return -1;
    // The first value set writes the row. On the server it is the id, taken beforehand: the server's driver cannot
    // tell the model the id of a row it inserted, and later edits find the row by it. The embedded store tells
    // the model the new row's id itself.
    const QVariant id = report_dialect::reserved_id(model->database(), model->tableName());
    // is_del is written as 0 explicitly because the lists filter on "is_del <> 1", and in SQL a
    // NULL does not satisfy that, so the row would be missing from the next select.
    const bool written = (!id.isValid() || model->setData(model->index(row, model->fieldIndex(QStringLiteral("id"))), id))
        && model->setData(model->index(row, model->fieldIndex(QStringLiteral("is_del"))), 0);
    if (written)
        return row;
    // Takes the pending row out of the model, so the view does not keep an empty line that was
    // refused.
    model->revertAll();
    note_failure(model->database());
    if (last_failure_was_connection())
        tell(lists_away_text());
    return -1;
}

namespace {
// The select after the write applies the filter again, so a row just marked deleted can leave the
// list and the rows after it move up. Row numbers held from before are not valid afterwards.
bool set_deleted(QSqlTableModel *model, int row, int value)
{
    if (!model || row < 0 || row >= model->rowCount())
        return false;
    if (!model->setData(model->index(row, model->fieldIndex(QStringLiteral("is_del"))), value))
        return false;
    if (!model->select())
        return false;
    return model->submitAll() && model->select();
}
} // namespace

bool ReportDatabase::restore(QSqlTableModel *model, int row)
{
    // The order matters: lists_writable() may change the local row to the one found after a
    // reload, and set_deleted() then works on that one.
    return lists_writable(model, &row) && set_deleted(model, row, 0);
}

bool ReportDatabase::is_deleted(const QSqlTableModel *model, int row)
{
    // A NULL mark reads as 0 and so counts as not deleted, as does a row out of range.
    return model && row >= 0 && row < model->rowCount()
        && model->index(row, model->fieldIndex(QStringLiteral("is_del"))).data().toInt() == 1;
}

bool ReportDatabase::list_deleted(QSqlTableModel *model, bool with_deleted)
{
    if (!model)
        return false;
    model->setFilter(with_deleted ? QString() : QStringLiteral("is_del <> 1"));
    return model->select();
}

bool ReportDatabase::mark_deleted(QSqlTableModel *model, int row)
{
    // The row stays in its table with the mark set, so restore() can bring it back once
    // list_deleted() has made it visible.
    return lists_writable(model, &row) && set_deleted(model, row, 1);
}

bool ReportDatabase::revert_rows(QSqlTableModel *model)
{
    if (!model)
        return false;
    model->revertAll();
    return model->select();
}

bool ReportDatabase::submit_rows(QSqlTableModel *model)
{
    if (!lists_writable(model, nullptr))
        return false;
    if (model->submitAll())
        return true;
    // Lets the caller ask last_failure_was_connection() whether trying again later makes sense.
    note_failure(model->database());
    return false;
}

qint64 ReportDatabase::row_id(const QAbstractItemModel *model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return -1;
    const auto *table = qobject_cast<const QSqlTableModel *>(model);
    // A model that is not a QSqlTableModel is expected to have the id in its first column.
    const int column = table ? table->fieldIndex(QStringLiteral("id")) : 0;
    const QVariant id = model->index(row, column).data(Qt::EditRole);
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // NULL is tested separately because a null number can convert to 0 with ok set, and 0 would
    // pass for an id.
    return (id.isNull() || !ok) ? -1 : value;
}

bool ReportDatabase::store_report(
    qint64 user_id, qint64 battery_id, const tavo::result_records_t &results, const tavo::result_series_list_t &series)
{
    // Default facts mean an empty method, a run not cut short, a new uid and the current time.
    return store_report(user_id, battery_id, results, series, run_facts());
}

// The header goes first because its id is needed by the stage, sensor and verdict rows; the totals
// are added by an update, since they are known only after the stages have been walked.
bool ReportDatabase::store_report(qint64 user_id, qint64 battery_id, const tavo::result_records_t &results,
    const tavo::result_series_list_t &series, const run_facts &run)
{
    if (user_id <= 0 || battery_id <= 0) {
        qCDebug(lcReports) << "a report needs an operator and a battery:" << user_id << battery_id;
        return false;
    }
    QSqlDatabase db = database_for_writing();
    if (!db.isOpen())
        return false;
    if (!db.transaction()) {
        note_failure(db);
        return false;
    }
    const QString uid = run.uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : run.uid;

    // Every row of the report or none: any failure below rolls the whole report back.
    QSqlQuery failed(db);
    bool stored_before = false;
    const auto write_rows = [&]() -> bool {
        QSqlQuery header(db);
        // A report already there under this uid is left as it is.
        if (!prepare_logged(header,
                QStringLiteral("INSERT INTO treport (id_battery, id_user, dtm, uid) "
                               "VALUES (:id_battery, :id_user, :dtm, :uid) ON CONFLICT (uid) DO NOTHING")
                    + report_dialect::returning_id(db)))
            return false;
        header.bindValue(QStringLiteral(":id_battery"), battery_id);
        header.bindValue(QStringLiteral(":id_user"), user_id);
        header.bindValue(QStringLiteral(":dtm"),
            report_dialect::stored_time(run.made.isValid() ? run.made : QDateTime::currentDateTime()));
        header.bindValue(QStringLiteral(":uid"), uid);
        if (!exec_logged(header)) {
            // Copies of a QSqlQuery share one result, so the header's error outlives the lambda
            // and the rollback and can be examined by note_failure().
            failed = header;
            return false;
        }
        // No row inserted means that the uid was there already. The empty transaction is then
        // committed and the caller gets true, so a repeated send ends as a success.
        if (header.numRowsAffected() == 0) {
            stored_before = true;
            return true;
        }
        // Read before finish(), which frees the result holding the returned id.
        const qint64 report_id = report_dialect::inserted_id(header).toLongLong();
        header.finish();

        qint64 total_seconds = 0;
        qint64 total_milli = 0;
        double largest = 0;
        if (!insert_stages(db, report_id, results, total_seconds, total_milli, largest))
            return false;

        QSqlQuery totals(db);
        if (!prepare_logged(totals,
                QStringLiteral("UPDATE treport SET total_duration = :total_duration, total_energy = :total_energy, "
                               "total_capacity = :total_capacity WHERE id = :id")))
            return false;
        totals.bindValue(QStringLiteral(":total_duration"), total_seconds);
        totals.bindValue(QStringLiteral(":total_energy"), double(total_milli) / 1000.0);
        // Stored as NULL, not 0, when no stage with the flag tested in insert_stages() had a
        // capacity other than zero.
        totals.bindValue(
            QStringLiteral(":total_capacity"), largest > 0 ? QVariant(largest) : QVariant(QVariant::Double));
        totals.bindValue(QStringLiteral(":id"), report_id);
        if (!exec_logged(totals) || !insert_sensors(db, report_id, series))
            return false;
        const report_verdicts::terms terms = report_verdicts::battery_terms(db, battery_id);
        return report_verdicts::insert_verdict(db, report_id,
            battery_verdict::judge(results, series, terms.nominal, terms.threshold, { run.stopped_early }), run.method);
    };
    if (!write_rows()) {
        // Rolled back before note_failure(), so that its ping does not run inside the failed
        // transaction.
        db.rollback();
        note_failure(db, failed.lastError().isValid() ? &failed : nullptr);
        return false;
    }
    if (stored_before)
        qCInfo(lcReports) << "report" << uid << "is stored already";
    if (db.commit())
        return true;
    qCDebug(lcReports) << db.lastError().text();
    // Here the failure is noted before the rollback, which could replace the commit's error on the
    // connection.
    note_failure(db);
    db.rollback();
    return false;
}

// Builds the stage rows column by column for one bulk insert and fills in the sums for the header
// on the way. The sums are added to what the caller passes, so they must start at zero.
bool ReportDatabase::insert_stages(QSqlDatabase &db, qint64 report_id, const tavo::result_records_t &results,
    qint64 &total_seconds, qint64 &total_milli, double &largest)
{
    using report_dialect::literal;
    const QString bigint = QStringLiteral("bigint");
    const QString real = QStringLiteral("double precision");
    QVector<report_dialect::number_column> c { { QStringLiteral("id_report"), bigint, {} },
        { QStringLiteral("stage_number"), QStringLiteral("integer"), {} },
        { QStringLiteral("stage_duration"), bigint, {} }, { QStringLiteral("i_beg"), real, {} },
        { QStringLiteral("i_end"), real, {} }, { QStringLiteral("u_beg"), real, {} }, { QStringLiteral("u_end"), real, {} },
        { QStringLiteral("capacity"), real, {} } };
    const QString report = literal(report_id);
    for (const tavo::result_record_t &r : results) {
        // 1 h 2 min 3 s gives 3600 + 120 + 3 = 3723. The casts make the sum 64-bit.
        const qint64 seconds = qint64(r.hours()) * 3600 + qint64(r.minutes()) * 60 + r.seconds();
        total_seconds += seconds;
        const double capacity = r.capacity() / 1000.0;
        // Summed in whole mA·h, divided once by the caller.
        total_milli += r.capacity();
        // Compared without its sign: a raw capacity of -2500 becomes -2.5 in the stage row but
        // counts as 2.5 here.
        if (r.flags() & 1)
            largest = std::max(largest, std::fabs(capacity));
        // The values must stand in the same order as the columns in c, since the loop below pairs
        // them by position; a new column needs an entry in both.
        const QString row[] = { report, literal(qint64(r.stage_number())), literal(seconds),
            literal(r.current_begin() / 1000.0), literal(r.current_end() / 1000.0), literal(r.voltage_begin() / 1000.0),
            literal(r.voltage_end() / 1000.0), literal(capacity) };
        for (int i = 0; i < c.size(); ++i)
            c[i].values << row[i];
    }
    // stage_type is left NULL.
    return report_dialect::insert_number_rows(db, QStringLiteral("treport_details"), c);
}

bool ReportDatabase::insert_sensors(QSqlDatabase &db, qint64 report_id, const tavo::result_series_list_t &series)
{
    using report_dialect::literal;
    const QString real = QStringLiteral("double precision");
    QVector<report_dialect::number_column> c { { QStringLiteral("id_report"), QStringLiteral("bigint"), {} },
        { QStringLiteral("stage_number"), QStringLiteral("integer"), {} },
        { QStringLiteral("sensor_number"), QStringLiteral("integer"), {} }, { QStringLiteral("t"), real, {} },
        { QStringLiteral("u"), real, {} } };
    const QString report = literal(report_id);
    for (const tavo::result_series_t &s : series) {
        const QString stage = literal(qint64(s.index));
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            // One value packs two signed 16-bit numbers: the low half goes to t and the high half
            // to u. 0x2EE009C4 gives t = 2500 / 1000 = 2.5 and u = 12000 / 1000 = 12; a low half
            // of 0xFF38 is -200 and gives t = -0.2.
            const std::uint32_t v = s.values[i];
            c[0].values << report;
            c[1].values << stage;
            // The sensor number is the position in the series, counted from 0.
            c[2].values << literal(qint64(i));
            c[3].values << literal(std::int16_t(v & 0xFFFF) / 1000.0);
            c[4].values << literal(std::int16_t(v >> 16) / 1000.0);
        }
    }
    return report_dialect::insert_number_rows(db, QStringLiteral("treport_details_sensors"), c);
}

// An id that is not stored deletes nothing and still returns true, so removing a report twice is
// not an error.
bool ReportDatabase::remove_report(qint64 report_id)
{
    QSqlDatabase db = database_for_writing();
    if (!db.isOpen())
        return false;
    if (!db.transaction()) {
        note_failure(db);
        return false;
    }
    // The rows that refer to the report go before its header. A new table keyed by id_report needs
    // its own line above the last one.
    static const char *const statements[] = {
        "DELETE FROM treport_verdict WHERE id_report = :id",
        "DELETE FROM treport_details_sensors WHERE id_report = :id",
        "DELETE FROM treport_details WHERE id_report = :id",
        "DELETE FROM treport WHERE id = :id",
    };
    for (const char *sql : statements) {
        QSqlQuery q(db);
        if (!prepare_logged(q, QLatin1String(sql))) {
            db.rollback();
            note_failure(db, &q);
            return false;
        }
        q.bindValue(QStringLiteral(":id"), report_id);
        if (!exec_logged(q)) {
            db.rollback();
            note_failure(db, &q);
            return false;
        }
    }
    if (db.commit())
        return true;
    qCDebug(lcReports) << db.lastError().text();
    note_failure(db);
    db.rollback();
    return false;
}
