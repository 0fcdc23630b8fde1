#pragma once
// Browses a method library: battery types → models → methods, read level by
// level as the operator expands them, or every method as one flat list in
// which the battery voltage and capacity can be typed per method.
#include "method_full_t.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QTreeWidget>

class QTextCodec;
class QItemDelegate;

class TavoMethodsTree : public QTreeWidget
{
    Q_OBJECT

public:
    // Item data in column 0.
    enum item_role {
        role_kind = Qt::UserRole + 1,
        role_id,
        role_voltage, // model n_voltage
        role_capacity, // model n_capacity
        role_volt_rate,
        role_current_rate,
        role_duration, // seconds
        role_cycles,
        role_user_volt,
        role_user_capacity,
        role_edited, // 1: user values typed and not yet stored
        role_payload_last = Qt::UserRole + 12,
    };
    enum item_kind {
        item_type = 1,
        item_model = 2,
        item_method = 3,
        item_stage = 4,
    };

    explicit TavoMethodsTree(QWidget *parent = nullptr);
    ~TavoMethodsTree() override;

    virtual bool is_column_editable(const QModelIndex &index) const;
    virtual QItemDelegate *create_delegate();

    bool open_library(int kind, bool all_methods);
    void close_library();
    void fill();
    // Reads the open library again, keeping the expanded rows and the current one where their ids are still there.
    void refresh();

    // A complete method for the battery shown in the item's row (or its
    // model's): header and stages. False for anything but a method item.
    bool get_method(
        QTreeWidgetItem *item, tavo::method_full_t &out, QTextCodec *codec = nullptr, QString *model_name = nullptr);
    bool get_current_method(tavo::method_full_t &out, QTextCodec *codec = nullptr, QString *model_name = nullptr);
    int read_stages(QTreeWidgetItem *item, std::vector<tavo::stage_t> &out);
    int get_current_stages(std::vector<tavo::stage_t> &out);

    // Writes the user voltage and capacity typed in the all-methods list.
    void store_user_values();
    bool has_volt_cap(QTreeWidgetItem *item) const;
    double cell_value(QTreeWidgetItem *item, int column) const;
    QTreeWidgetItem *find_item(QTreeWidgetItem *item, const QVariant &id) const;
    QTreeWidgetItem *clone_item(QTreeWidgetItem *item, QTreeWidgetItem *parent);
    QTreeWidgetItem *make_item(const QString &text, int kind, const QVariant &id, bool with_placeholder);
    void show_volt_cap_columns(bool show);
    void remove_children(QTreeWidgetItem *item, bool keep_last);

    void read_types();
    void read_models(QTreeWidgetItem *item);
    void read_methods(QTreeWidgetItem *item);
    bool read_method(QTreeWidgetItem *item);
    bool read_method_abstract(QTreeWidgetItem *item);
    void read_abstract_methods();
    QString get_stage_desctipt(unsigned stage_id);

    static int item_kind_of(const QTreeWidgetItem *item);

    QSqlDatabase database() const { return db; }
    QSqlError error() const { return last_error; }
    int library_kind() const { return kind; }
    bool is_abstract_mode() const { return abstract_mode; }

    bool show_stages = false; // method items get an arrow that lists their stages
    bool editable = false; // method names can be edited in the all-methods list
    bool keep_library = false; // a failed read does not move the library (its holder has edits pending)

signals:
    void method_selected(QTreeWidgetItem *item);
    void current_item_changed(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void item_changed(QTreeWidgetItem *current, int column);
    void database_open(bool success);

public slots:
    void volt_cap_changed(const QString &val_text);

protected slots:
    void onItemChanged(QTreeWidgetItem *item, int column);
    void onCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void slot_item_expanded(QTreeWidgetItem *item);
    void slot_item_collapsed(QTreeWidgetItem *item);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void query_failed(const QSqlQuery &query, const char *reader);
    // A server library whose connection broke moves (to the copy, or a new connection) once this call is over.
    void queue_reconnect();
    void set_method_values(QTreeWidgetItem *item, const QVariantMap &row);
    void show_user_values(QTreeWidgetItem *item, bool when_not_null);
    void list_stages(QTreeWidgetItem *item);
    void library_released(int released_kind);
    void library_reopened(int reopened_kind);
    // The expanded rows and the current one by id, for a new read of the library to show them again.
    void remember_rows();
    void restore_rows();

    QSqlDatabase db;
    QSqlError last_error;
    int kind = 1;
    bool abstract_mode = false;
    bool reopen_after_release = false;
    bool reconnect_queued = false;
    QSet<QString> remembered_expanded;
    QString remembered_current;
    int remembered_scroll = 0;
};
