/*
 * Shows a method library either as a tree of types, models, methods and stages or as a flat list
 * of all methods with battery values typed by the user. Expanding a row replaces its children with
 * a fresh read, and collapsing keeps just one child so that the row can be expanded again. Kinds,
 * ids and rates are held in data roles of column 0; get_method combines them with the voltage and
 * capacity found in the row or its ancestors. Library events empty and refill the tree, with
 * expanded rows, current row and scroll position carried over by row paths.
 */
#include "tavomethodstree.h"

#include "duration.h"
#include "methodcomposite.h"
#include "methodlibraryevents.h"
#include "methodname.h"
#include "methodqueries.h"
#include "mtree_item_delegate.h"
#include "stagekinds.h"
#include "storeengine.h"

#include <QDebug>
#include <QHeaderView>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTextCodec>
#include <algorithm>
#include <cmath>

namespace {

// Magnitudes up to this count as zero, which here means that no voltage or capacity was given.
constexpr double zero_value = 1e-12;

QString one_decimal(double value)
{
    return QString::number(value, 'f', 1);
}

// Text in the given encoding (the local one without), whole characters up
// to max_bytes.
QByteArray encode_cut(QTextCodec *codec, const QString &text, int max_bytes)
{
    // Without a codec the local one is used, so the byte length of the same text can differ
    // between systems.
    if (!codec)
        codec = QTextCodec::codecForLocale();
    QByteArray encoded = codec->fromUnicode(text);
    if (encoded.size() <= max_bytes)
        return encoded;
    // The text is too long as a whole, so it is encoded again character by character until the
    // next one would not fit. With UTF-8 and a limit of 5 bytes, three Cyrillic letters of 2 bytes
    // each are cut to two letters, 4 bytes.
    encoded.clear();
    for (int i = 0; i < text.size();) {
        // A surrogate pair is encoded as one unit, since neither half is a character by itself.
        const int units
            = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QByteArray bytes = codec->fromUnicode(text.constData() + i, units, nullptr);
        if (encoded.size() + bytes.size() > max_bytes)
            break;
        encoded += bytes;
        i += units;
    }
    return encoded;
}

void set_editable(QTreeWidgetItem *item, bool editable)
{
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

} // namespace

TavoMethodsTree::TavoMethodsTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(3);
    setHeaderLabels({ tr("Наименование"), tr("Напряжение"), tr("Ёмкость") });
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setItemDelegate(create_delegate());
    setStyleSheet(QStringLiteral("selection-background-color: steelblue;"));

    connect(this, &QTreeWidget::itemExpanded, this, &TavoMethodsTree::slot_item_expanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &TavoMethodsTree::slot_item_collapsed);
    connect(this, &QTreeWidget::currentItemChanged, this, &TavoMethodsTree::onCurrentItemChanged);
    connect(this, &QTreeWidget::currentItemChanged, this, &TavoMethodsTree::current_item_changed);
    // Slots run in the order of connection, so the tree's own handler has tidied the cell and
    // updated the roles before item_changed reaches outside listeners. The same order holds for
    // the current row above.
    connect(this, &QTreeWidget::itemChanged, this, &TavoMethodsTree::onItemChanged);
    connect(this, &QTreeWidget::itemChanged, this, &TavoMethodsTree::item_changed);

    MethodLibraryEvents *events = MethodLibraryEvents::instance();
    connect(events, &MethodLibraryEvents::library_released, this, &TavoMethodsTree::library_released);
    connect(events, &MethodLibraryEvents::library_reopened, this, &TavoMethodsTree::library_reopened);
}

TavoMethodsTree::~TavoMethodsTree()
{
    // Typed values live only in the rows until they are stored, so this is the last chance to
    // write them.
    store_user_values();
}

bool TavoMethodsTree::is_column_editable(const QModelIndex &index) const
{
    // The flag is set on columns 1 and 2 of rows in the list of all methods. A cell without it
    // reads as 0 and is not editable.
    return index.data(Qt::UserRole).toInt() != 0;
}

QItemDelegate *TavoMethodsTree::create_delegate()
{
    return new mtree_item_delegate(this);
}

int TavoMethodsTree::item_kind_of(const QTreeWidgetItem *item)
{
    // A null item gives kind 0, so callers can pass the current item or a parent without checking
    // it first.
    return item ? item->data(0, role_kind).toInt() : 0;
}

// The same library in the same mode is kept as it is and filled only when empty. Any other request
// closes the old one first. The result is also sent out as database_open, on success and on
// failure alike.
bool TavoMethodsTree::open_library(int new_kind, bool all_methods)
{
    if (db.isOpen() && kind == new_kind && abstract_mode == all_methods) {
        if (topLevelItemCount() == 0)
            fill();
    } else {
        // This must come before kind, mode and handle change, because storing the typed values
        // depends on the old ones.
        close_library();
        headerItem()->setText(2, new_kind != tavo::library_source ? tr("Ёмкость") : tr("Ток"));
        kind = new_kind;
        abstract_mode = all_methods;
        db = method_library(kind);
        if (db.isOpen()) {
            fill();
        } else {
            qDebug().noquote() << QStringLiteral("Error open database ") + db.lastError().text();
            // A reconnect is queued only for a lost connection; other errors are just logged.
            if (store_engine::is_connection_error(db))
                queue_reconnect();
        }
    }
    const bool open = db.isOpen();
    emit database_open(open);
    return open;
}

void TavoMethodsTree::close_library()
{
    // Needs the handle that is dropped below, as well as the rows that are cleared.
    store_user_values();
    // The connection is shared by every tree of this library; only the
    // handle is let go, so another open tree keeps working.
    db = QSqlDatabase();
    const QSignalBlocker blocker(this);
    clear();
}

void TavoMethodsTree::fill()
{
    clear();
    if (abstract_mode)
        read_abstract_methods();
    else
        read_types();
}

namespace {

// A row by the kinds and ids of its ancestors and itself, which a new read of the library gives it again.
QString row_path(const QTreeWidgetItem *item)
{
    // Keys run from the top row down: a type with id 3 above a model with id 8 gives two parts,
    // the first ending in 3 and the second in 8. A method linked to two models therefore has a
    // different path under each.
    QStringList keys;
    for (; item; item = item->parent())
        keys.prepend(item->data(0, TavoMethodsTree::role_kind).toString() + QLatin1Char(':')
            + item->data(0, TavoMethodsTree::role_id).toString());
    return keys.join(QLatin1Char('/'));
}

void collect_expanded(const QTreeWidgetItem *item, QSet<QString> &out)
{
    // Nothing below a collapsed row is recorded, since its children are not on screen.
    if (!item->isExpanded())
        return;
    out.insert(row_path(item));
    for (int i = 0; i < item->childCount(); ++i)
        collect_expanded(item->child(i), out);
}

} // namespace

// Has to run before the rows are cleared. Paths are kept instead of pointers, because the refill
// creates new items.
void TavoMethodsTree::remember_rows()
{
    remembered_expanded.clear();
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect_expanded(topLevelItem(i), remembered_expanded);
    remembered_current = currentItem() ? row_path(currentItem()) : QString();
    remembered_scroll = verticalScrollBar()->value();
}

// Goes level by level, because a child exists only once its parent has been expanded. Paths that
// are no longer in the library match nothing and are forgotten at the end.
void TavoMethodsTree::restore_rows()
{
    // Expanding reads the children, which are then looked at in turn.
    QList<QTreeWidgetItem *> pending;
    for (int i = 0; i < topLevelItemCount(); ++i)
        pending << topLevelItem(i);
    QTreeWidgetItem *found = nullptr;
    while (!pending.isEmpty()) {
        QTreeWidgetItem *item = pending.takeFirst();
        const QString path = row_path(item);
        if (!found && !remembered_current.isEmpty() && path == remembered_current)
            found = item;
        if (remembered_expanded.contains(path)) {
            // The itemExpanded signal runs slot_item_expanded at once, so the loop below already
            // sees the children just read. Signals must not be blocked here.
            item->setExpanded(true);
            for (int i = 0; i < item->childCount(); ++i)
                pending << item->child(i);
        }
    }
    if (found)
        setCurrentItem(found);
    // The scroll position comes last, since making a row current can scroll the view.
    verticalScrollBar()->setValue(remembered_scroll);
    remembered_expanded.clear();
    remembered_current.clear();
}

void TavoMethodsTree::refresh()
{
    // A library not open now is filled again when it is reopened.
    if (!db.isOpen())
        return;
    // Typed values are stored first, because clearing the rows would lose them and the refill
    // reads them back from the library.
    store_user_values();
    remember_rows();
    {
        const QSignalBlocker blocker(this);
        clear();
    }
    fill();
    restore_rows();
}

void TavoMethodsTree::library_released(int released_kind)
{
    // Libraries are compared by name and not by kind, so two kinds with the same name are released
    // together.
    if (tavo::library_name(released_kind) != tavo::library_name(kind) || !db.isValid())
        return;
    // Values typed for the outgoing file have nowhere to go.
    reopen_after_release = true;
    remember_rows();
    // Letting go of the handle also makes open_library take its full path later, instead of
    // finding the library still open.
    db = QSqlDatabase();
    const QSignalBlocker blocker(this);
    clear();
}

void TavoMethodsTree::library_reopened(int reopened_kind)
{
    // Only a tree that let its library go in library_released opens it again; others ignore the
    // event.
    if (!reopen_after_release || tavo::library_name(reopened_kind) != tavo::library_name(kind))
        return;
    reopen_after_release = false;
    open_library(kind, abstract_mode);
    restore_rows();
}

// Shared by the readers when a query did not run. The error is kept in last_error and logged with
// the name of the reader.
void TavoMethodsTree::query_failed(const QSqlQuery &query, const char *reader)
{
    last_error = query.lastError();
    qDebug().noquote() << QLatin1String(reader) << last_error.text();
    // A server that went away: the library moves to its last copy (or a fresh server connection) once this
    // read is over, and every tree of it fills again from there.
    if (store_engine::is_connection_error(db, &query))
        queue_reconnect();
}

void TavoMethodsTree::queue_reconnect()
{
    // Several reads can fail in a row when a server goes away; the flag lets them queue one
    // reconnect between them. With keep_library set, none is queued.
    if (reconnect_queued || keep_library)
        return;
    reconnect_queued = true;
    // The queued call runs from the event loop, after the failed read has returned, so the refill
    // cannot delete rows that the read is still using. With the tree as context, the call is
    // dropped if the tree is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before reconnecting, so that a failure during the reconnect can queue
            // another try.
            reconnect_queued = false;
            reconnect_method_library(kind);
        },
        Qt::QueuedConnection);
}

// The item comes back without a parent, and the caller owns it until it is added to a tree or a
// row. Method rows start out not editable.
QTreeWidgetItem *TavoMethodsTree::make_item(
    const QString &text, int item_kind, const QVariant &id, bool with_placeholder)
{
    auto *item = new QTreeWidgetItem;
    item->setData(0, role_kind, item_kind);
    item->setData(0, role_id, id);
    item->setText(0, text);
    set_editable(item, item_kind != item_method);
    // An empty child gives the row its expand arrow; the first expansion replaces it with real
    // rows.
    if (with_placeholder)
        new QTreeWidgetItem(item);
    return item;
}

void TavoMethodsTree::remove_children(QTreeWidgetItem *item, bool keep_last)
{
    if (!item)
        return;
    const QSignalBlocker blocker(this);
    QList<QTreeWidgetItem *> children = item->takeChildren();
    // With keep_last one child goes back, so the collapsed row stays expandable: of five children
    // the fifth remains. The rest are already detached and are deleted below.
    if (keep_last && !children.isEmpty())
        item->addChild(children.takeLast());
    qDeleteAll(children);
}

void TavoMethodsTree::read_types()
{
    QSqlQuery query = select_types(db);
    // An inactive query means failure, while an empty result is an active query without rows and
    // simply leaves the tree empty.
    if (!query.isActive()) {
        query_failed(query, "void TavoMethodsTree::read_types()");
        return;
    }
    QList<QTreeWidgetItem *> items;
    while (query.next()) {
        if (!query.isNull(0))
            items << make_item(query.value(1).toString(), item_type, query.value(0), true);
    }
    addTopLevelItems(items);
}

void TavoMethodsTree::read_models(QTreeWidgetItem *item)
{
    // The old children go before the query, so after a failed read the row is left with none
    // instead of outdated ones.
    remove_children(item, false);
    QSqlQuery query = select_type_models(db, item->data(0, role_id));
    if (!query.isActive()) {
        query_failed(query, "void TavoMethodsTree::read_models(QTreeWidgetItem*)");
        return;
    }
    QList<QTreeWidgetItem *> items;
    while (query.next()) {
        if (query.isNull(0))
            continue;
        QTreeWidgetItem *model = make_item(QString(), item_model, query.value(0), true);
        QSqlQuery row = select_model(db, query.value(0));
        // If the model's own record is not found, the row is still added, with its id but with no
        // name and values.
        if (row.next()) {
            model->setText(0, row.value(1).toString());
            // The roles keep the numbers as read, while the columns show them with one decimal.
            model->setData(0, role_voltage, row.value(2));
            model->setData(0, role_capacity, row.value(3));
            model->setText(1, one_decimal(row.value(2).toDouble()));
            model->setText(2, one_decimal(row.value(3).toDouble()));
        }
        items << model;
    }
    item->addChildren(items);
}

void TavoMethodsTree::read_methods(QTreeWidgetItem *item)
{
    remove_children(item, false);
    QSqlQuery query = select_model_methods(db, item->data(0, role_id));
    if (!query.isActive()) {
        query_failed(query, "void TavoMethodsTree::read_methods(QTreeWidgetItem*)");
        return;
    }
    QList<QTreeWidgetItem *> items;
    while (query.next()) {
        if (query.isNull(0))
            continue;
        QTreeWidgetItem *method = make_item(query.value(1).toString(), item_method, query.value(0), show_stages);
        // This fills the name and the rates but not columns 1 and 2. They stay empty under a
        // model, which makes cell_value take the voltage and capacity from the model's row.
        read_method(method);
        items << method;
    }
    item->addChildren(items);
}

void TavoMethodsTree::set_method_values(QTreeWidgetItem *item, const QVariantMap &row)
{
    item->setData(0, role_volt_rate, row.value(QStringLiteral("n_volt_rate")));
    item->setData(0, role_current_rate, row.value(QStringLiteral("n_current_rate")));
    item->setData(0, role_duration, row.value(QStringLiteral("n_duration")));
    item->setData(0, role_cycles, row.value(QStringLiteral("n_cycle_count")));
    item->setData(0, role_user_volt, row.value(QStringLiteral("n_user_volt")));
    item->setData(0, role_user_capacity, row.value(QStringLiteral("n_user_capacity")));
}

// False stands for a failed query as well as for a method that is gone; in both cases the row
// keeps its old values.
bool TavoMethodsTree::read_method(QTreeWidgetItem *item)
{
    QSqlQuery query = select_method(db, item->data(0, role_id));
    if (!query.isActive()) {
        query_failed(query, "bool TavoMethodsTree::read_method(QTreeWidgetItem*)");
        return false;
    }
    if (!query.next())
        return false;
    item->setText(0, query.value(1).toString());
    set_method_values(item, current_row(query));
    return true;
}

// Columns 1 and 2 of a method in the all-methods list show the user values
// over the method's rates.
void TavoMethodsTree::show_user_values(QTreeWidgetItem *item, bool when_not_null)
{
    const struct
    {
        int column;
        int role;
    } cells[] = { { 1, role_user_volt }, { 2, role_user_capacity } };
    for (const auto &cell : cells) {
        const QVariant value = item->data(0, cell.role);
        // A stored zero appears as 0.0 when the test is for null. In the other mode it is skipped,
        // and the text already in the cell remains.
        const bool show = when_not_null ? !value.isNull() : std::fabs(value.toDouble()) > zero_value;
        if (show)
            item->setText(cell.column, one_decimal(value.toDouble()));
    }
}

bool TavoMethodsTree::read_method_abstract(QTreeWidgetItem *item)
{
    // Setting data in columns 1 and 2 would otherwise run onItemChanged, which marks the row as
    // edited by the user.
    const QSignalBlocker blocker(this);
    const bool found = read_method(item);
    item->setData(1, Qt::UserRole, 1);
    item->setData(2, Qt::UserRole, 1);
    if (editable)
        set_editable(item, true);
    show_user_values(item, true);
    return found;
}

void TavoMethodsTree::read_abstract_methods()
{
    QSqlQuery query = select_all_methods(db);
    if (!query.isActive()) {
        query_failed(query, "void TavoMethodsTree::read_abstract_methods()");
        return;
    }
    QList<QTreeWidgetItem *> items;
    while (query.next()) {
        if (query.isNull(0))
            continue;
        QTreeWidgetItem *method = make_item(query.value(1).toString(), item_method, query.value(0), show_stages);
        // The list query already carries the rates, so no further query is made for each method.
        const QVariantMap row = current_row(query);
        set_method_values(method, row);
        method->setData(1, Qt::UserRole, 1);
        method->setData(2, Qt::UserRole, 1);
        method->setText(1, one_decimal(row.value(QStringLiteral("n_volt_rate")).toDouble()));
        method->setText(2, one_decimal(row.value(QStringLiteral("n_current_rate")).toDouble()));
        // Goes over the rates put into the cells just above: with a rate of 1.2 and a user voltage
        // of 12 the cell ends up as 12.0, with no user voltage it stays 1.2.
        show_user_values(method, false);
        if (editable)
            set_editable(method, true);
        items << method;
    }
    addTopLevelItems(items);
}

QString TavoMethodsTree::get_stage_desctipt(unsigned stage_id)
{
    QSqlQuery query = select_stage_description(db, stage_id);
    if (!query.isActive()) {
        query_failed(query, "QString TavoMethodsTree::get_stage_desctipt(unsigned int)");
        return QString();
    }
    return query.next() ? query.value(0).toString() : QString();
}

void TavoMethodsTree::list_stages(QTreeWidgetItem *item)
{
    std::vector<tavo::stage_t> stages;
    read_stages(item, stages);
    remove_children(item, false);
    QList<QTreeWidgetItem *> items;
    for (const tavo::stage_t &stage : stages) {
        // The label is the position, a dot and the type name, which depends on the kind of library
        // as well.
        items << make_item(QStringLiteral("%1.%2").arg(stage.pos).arg(tavo::stage_type_name(stage.type, kind)),
            item_stage, int(stage.id), false);
    }
    item->addChildren(items);
}

// Reads the children anew on each expansion, so changes made in the library since then show up
// when a row is collapsed and opened again.
void TavoMethodsTree::slot_item_expanded(QTreeWidgetItem *item)
{
    switch (item_kind_of(item)) {
    case item_type:
        read_models(item);
        break;
    case item_model:
        read_methods(item);
        break;
    case item_method:
        list_stages(item);
        break;
    default:
        break;
    }
}

void TavoMethodsTree::slot_item_collapsed(QTreeWidgetItem *item)
{
    remove_children(item, true);
}

void TavoMethodsTree::onCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    // Expanding also reads the children through slot_item_expanded. Listeners are then told of the
    // method, or get null when the current row is of another kind or there is none.
    if (current && current->childCount() > 0)
        current->setExpanded(true);
    emit method_selected(item_kind_of(current) == item_method ? current : nullptr);
}

void TavoMethodsTree::volt_cap_changed(const QString &val_text)
{
    QTreeWidgetItem *item = currentItem();
    const int column = currentColumn();
    // The change goes on through onItemChanged, which trims the text and records the value. Column
    // 0 is left out so that a number cannot replace a name.
    if (item && column > 0)
        item->setText(column, val_text);
}

void TavoMethodsTree::onItemChanged(QTreeWidgetItem *item, int column)
{
    // Writes to the roles arrive here as changes of column 0 too, and they must not count as typed
    // values.
    if (column == 0 || !item)
        return;
    const QString text = item->text(column).trimmed();
    const double value = text.toDouble();
    {
        const QSignalBlocker blocker(this);
        // Text that is zero or not a number is blanked, so cell_value looks further up for a
        // value: "0" becomes empty, " 12.5 " becomes "12.5". The blocker keeps these corrections
        // from calling this handler again.
        if (!text.isEmpty() && std::fabs(value) <= zero_value)
            item->setText(column, QString());
        else if (text != item->text(column))
            item->setText(column, text);
        // In the list of all methods the number also goes into its role, and the mark makes
        // store_user_values write it later. An emptied cell is recorded as 0.
        if (abstract_mode && (column == 1 || column == 2)) {
            item->setData(0, column == 1 ? role_user_volt : role_user_capacity, value);
            item->setData(0, role_edited, 1);
        }
    }
    emit method_selected(item);
}

// The nearest filled cell wins, from the row upwards. A method with an empty cell under a model
// showing 12.0 gives 12; with nothing filled the result is 0.
double TavoMethodsTree::cell_value(QTreeWidgetItem *item, int column) const
{
    for (; item; item = item->parent()) {
        const QString text = item->text(column).trimmed();
        if (!text.isEmpty())
            return text.toDouble();
    }
    return 0.0;
}

bool TavoMethodsTree::has_volt_cap(QTreeWidgetItem *item) const
{
    return std::fabs(cell_value(item, 1)) > zero_value && std::fabs(cell_value(item, 2)) > zero_value;
}

bool TavoMethodsTree::get_method(
    QTreeWidgetItem *item, tavo::method_full_t &out, QTextCodec *codec, QString *model_name)
{
    // Reset before the check, so a caller that ignores false does not see the previous method.
    out.method = tavo::method_t();
    if (item_kind_of(item) != item_method) {
        out.stages.clear();
        return false;
    }
    const QString model = item->parent() ? item->parent()->text(0) : QString();
    if (model_name)
        *model_name = model;

    tavo::method_t &m = out.method;
    const double voltage = cell_value(item, 1);
    const double capacity = cell_value(item, 2);
    m.id = static_cast<quint16>(item->data(0, role_id).toLongLong());
    // Rates are multiplied by the battery's values: a current rate of 0.1 and a capacity of 55
    // give 5.5, a voltage of 12 and a rate of 1.2 give 14.4.
    m.current = std::fabs(item->data(0, role_current_rate).toDouble() * capacity);
    m.voltage = voltage * item->data(0, role_volt_rate).toDouble();
    m.capacity = std::fabs(capacity);
    m.cycles = static_cast<quint8>(item->data(0, role_cycles).toInt());
    tavo::set_method_duration(m, item->data(0, role_duration).toLongLong());

    const QString name = model.isEmpty() ? item->text(0) : tavo::model_method_name(model, item->text(0));
    const QByteArray bytes = encode_cut(codec, name, tavo::method_t::name_size);
    // encode_cut holds the name to name_size bytes, so the copy stays inside the field. A name
    // that fills it has no terminating zero there.
    std::copy(bytes.cbegin(), bytes.cend(), m.name);
    m.marker = tavo::method_t::marker_value;
    m.stages_count = static_cast<quint8>(read_stages(item, out.stages));
    return true;
}

bool TavoMethodsTree::get_current_method(tavo::method_full_t &out, QTextCodec *codec, QString *model_name)
{
    return get_method(currentItem(), out, codec, model_name);
}

int TavoMethodsTree::read_stages(QTreeWidgetItem *item, std::vector<tavo::stage_t> &out)
{
    if (item_kind_of(item) != item_method) {
        out.clear();
        return 0;
    }
    read_method_stages(db, item->data(0, role_id), out);
    return int(out.size());
}

int TavoMethodsTree::get_current_stages(std::vector<tavo::stage_t> &out)
{
    return read_stages(currentItem(), out);
}

// Writes the typed values of the rows marked as edited. It does nothing outside the list of all
// methods or without an open library. If storing fails the marks stay, so the next call tries
// again.
void TavoMethodsTree::store_user_values()
{
    if (!abstract_mode || !db.isOpen())
        return;
    const QSignalBlocker blocker(this);
    std::vector<user_values_t> values;
    QList<QTreeWidgetItem *> edited;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        if (item_kind_of(item) != item_method || item->data(0, role_edited).toInt() != 1)
            continue;
        values.push_back({ item->data(0, role_id), item->data(0, role_user_volt).toDouble(),
            item->data(0, role_user_capacity).toDouble() });
        edited << item;
    }
    if (!store_user_volt_capacity(db, values))
        return;
    for (QTreeWidgetItem *item : qAsConst(edited))
        item->setData(0, role_edited, 0);
}

// With a model or one of its methods given, the search stays among that model's children.
// Otherwise it goes through the top rows, and only in the list of all methods.
QTreeWidgetItem *TavoMethodsTree::find_item(QTreeWidgetItem *item, const QVariant &id) const
{
    QTreeWidgetItem *model = nullptr;
    if (item_kind_of(item) == item_model)
        model = item;
    else if (item_kind_of(item) == item_method && item_kind_of(item->parent()) == item_model)
        model = item->parent();

    const auto matches = [&id](QTreeWidgetItem *candidate) {
        const QVariant own = candidate->data(0, role_id);
        // A null id converts to 0, so without the first test a row with no id would match a search
        // for 0.
        return !own.isNull() && own.toLongLong() == id.toLongLong();
    };
    if (model) {
        for (int i = 0; i < model->childCount(); ++i) {
            if (matches(model->child(i)))
                return model->child(i);
        }
        return nullptr;
    }
    if (abstract_mode) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            if (matches(topLevelItem(i)))
                return topLevelItem(i);
        }
    }
    return nullptr;
}

QTreeWidgetItem *TavoMethodsTree::clone_item(QTreeWidgetItem *item, QTreeWidgetItem *parent)
{
    auto *copy = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
    set_editable(copy, true);
    // Covers the roles from role_kind to role_payload_last, so a role numbered outside that range
    // is not copied. The id is among them, and a caller making a new record has to clear it.
    // Children are not copied.
    for (int role = role_kind; role <= role_payload_last; ++role)
        copy->setData(0, role, item->data(0, role));
    for (int column = 0; column < 3; ++column)
        copy->setText(column, item->text(column));
    return copy;
}

void TavoMethodsTree::show_volt_cap_columns(bool show)
{
    setColumnHidden(1, !show);
    setColumnHidden(2, !show);
}

QModelIndex TavoMethodsTree::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (cursorAction != MoveNext || !current.isValid())
        return QTreeWidget::moveCursor(cursorAction, modifiers);
    const int columns = columnCount();
    // Looks for the next editable cell in the same row, wrapping at the end: from column 1 of
    // three it tries 2 and then 0. If there is none, the cursor stays where it is.
    for (int step = 1; step < columns; ++step) {
        const QModelIndex next = current.sibling(current.row(), (current.column() + step) % columns);
        if (is_column_editable(next))
            return next;
    }
    return current;
}
