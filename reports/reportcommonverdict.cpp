// The browser's battery history and its offer of the method library's battery models as report types.
#include "reportcommon.h"

#include "batteryhistorydialog.h"
#include "librarytypes.h"

#include <QBoxLayout>
#include <QSqlTableModel>

void ReportCommon::add_verdict_tools()
{
    auto *history = new QToolButton(ui.bDelReport->parentWidget());
    history->setObjectName(QStringLiteral("bBatteryHistory"));
    history->setText(tr("История"));
    history->setToolTip(tr("История обслуживания АКБ"));
    // An icon like its neighbours: a word more would push the browser past a 1366-pixel screen.
    history->setIcon(QIcon(QStringLiteral(":/tavo/icons/capacity.png")));
    history->setIconSize(ui.bDelReport->iconSize());
    history->setToolButtonStyle(Qt::ToolButtonIconOnly);
    history->setSizePolicy(ui.bDelReport->sizePolicy());
    if (auto *box = qobject_cast<QBoxLayout *>(ui.bDelReport->parentWidget()->layout()))
        box->insertWidget(box->indexOf(export_button ? static_cast<QWidget *>(export_button) : ui.bDelReport) + 1,
            history);
    connect(history, &QToolButton::clicked, this, &ReportCommon::open_history);

    // Added after the list buttons were wired, so it is not taken for one of them.
    auto *from_library = new QToolButton(ui.fr_types_btn);
    from_library->setObjectName(QStringLiteral("bTypesFromLibrary"));
    from_library->setIcon(QIcon(QStringLiteral(":/data/icons/load.png")));
    from_library->setToolTip(tr("Добавить типы АКБ из моделей библиотеки методов"));
    from_library->setSizePolicy(ui.bTypesNew->sizePolicy());
    if (auto *box = qobject_cast<QBoxLayout *>(ui.fr_types_btn->layout()))
        box->insertWidget(box->indexOf(ui.bTypesMarkDel) + 1, from_library);
    connect(from_library, &QToolButton::clicked, this, &ReportCommon::add_library_types);
}

void ReportCommon::open_history()
{
    BatteryHistoryDialog dialog(this);
    const QModelIndex current = ui.NumbersTable->currentIndex();
    const qint64 battery = ReportDatabase::row_id(store.numbers_model(), current.isValid() ? current.row() : -1);
    if (battery > 0)
        dialog.show_battery(battery);
    dialog.exec();
}

void ReportCommon::add_library_types()
{
    if (library_types::add_missing_types(store.database_for_writing(), library_types::library_models()) > 0) {
        if (QSqlTableModel *types = store.types_model())
            types->select();
    }
}
