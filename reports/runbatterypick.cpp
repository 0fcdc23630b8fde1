#include "runbatterypick.h"

#include "reportdatabase.h"

#include <QComboBox>
#include <QSqlTableModel>

namespace {
int row_of(const QComboBox *box, qint64 id)
{
    for (int row = 0; row < box->count(); ++row) {
        if (ReportDatabase::row_id(box->model(), row) == id)
            return row;
    }
    return -1;
}
} // namespace

bool pick_run_battery(QComboBox *type_box, QComboBox *number_box, const battery_info &battery)
{
    if (!battery.known() || !type_box || !number_box)
        return false;
    // The boxes' own lists: the report keeps its choice apart from the browser's.
    auto *types = qobject_cast<QSqlTableModel *>(type_box->model());
    auto *numbers = qobject_cast<QSqlTableModel *>(number_box->model());
    int type_row = row_of(type_box, battery.type_id);
    if (type_row < 0 && types) {
        // A type added since the list was read (by another station sharing the store, say).
        types->select();
        type_row = row_of(type_box, battery.type_id);
    }
    if (type_row < 0)
        return false;
    if (type_box->currentIndex() != type_row)
        type_box->setCurrentIndex(type_row);
    // A battery registered since the list was read is only there once the numbers are read again.
    if (row_of(number_box, battery.id) < 0 && numbers)
        ReportDatabase::filter_numbers(numbers, battery.type_id, true);
    const int number_row = row_of(number_box, battery.id);
    if (number_row < 0)
        return false;
    number_box->setCurrentIndex(number_row);
    return true;
}
