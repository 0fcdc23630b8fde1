/*
 * Puts the report store's models into table views and hides id, is_del and one further column that
 * depends on the list.
 */
#include "reportlists.h"

#include "reportdatabase.h"

#include <QSqlTableModel>
#include <QTableView>

namespace report_lists {

namespace {
void show(QSqlTableModel *model, QTableView *view, const char *extra)
{
    if (!view || !model)
        return;
    // The model goes in first: before that the view has no columns of this model to hide.
    view->setModel(model);
    for (const char *name : { "id", "is_del", extra })
        view->setColumnHidden(model->fieldIndex(QLatin1String(name)), true);
}
} // namespace

void show_users(ReportDatabase &store, QTableView *view)
{
    show(store.users_model(), view, "short_fio");
}

void show_types(ReportDatabase &store, QTableView *view)
{
    show(store.types_model(), view, "id_alternative");
}

void show_numbers(ReportDatabase &store, QTableView *view)
{
    show(store.numbers_model(), view, "id_type");
}

} // namespace report_lists
