/*
 * Runs the report page, where the choice in one list decides what the next one shows. A type row
 * filters the serial numbers, a number row reads its reports again, and a report row loads its
 * stages. refresh reads the lists anew and finds the chosen rows by id, with the refreshing flag
 * holding that chain still until it reads the reports once at the end. The list models come from
 * the store and are shared, while the report and detail models belong to this page and hold
 * statements on the store's connection, so they must be destroyed before it.
 */
#include "reportcommon.h"

#include "csvsavedialog.h"
#include "reportcsv.h"

#include "reportdesktop.h"
#include "reportdetailsmodel.h"
#include "reportitemdelegate.h"
#include "reportlists.h"
#include "reportqueries.h"
#include "reportsql.h"
#include "tavoreportviewdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStyledItemDelegate>

namespace {
// The button takes its icon, text and tip from the default action. The action is the button's
// child and goes with it; the slots of this page listen to the button's click, not to the action.
QAction *list_action(QToolButton *button, const QString &name, const QString &text, const QString &tip,
    const QString &icon)
{
    auto *action = new QAction(QIcon(icon), text, button);
    action->setObjectName(name);
    action->setToolTip(tip);
    button->setDefaultAction(action);
    return action;
}

// The -1 for no current row is handed on as it is to the store's row functions.
int current_row(const QAbstractItemView *view)
{
    const QModelIndex index = view->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// Rows marked deleted, listed on request, in grey italics.
class DeletedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option from the model first, and the font and colour are changed
    // afterwards; done earlier, they would be overwritten.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (ReportDatabase::is_deleted(qobject_cast<const QSqlTableModel *>(index.model()), index.row())) {
            option->font.setItalic(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
        }
    }
};

// A restore button after the list's delete button, hidden until deleted rows are listed.
QToolButton *restore_button(QToolButton *mark_deleted, const QString &name)
{
    // Placed under the same parent as the delete button, so that both can sit in one layout, the
    // new one directly after the other.
    auto *button = new QToolButton(mark_deleted->parentWidget());
    button->setObjectName(name);
    button->setIconSize(mark_deleted->iconSize());
    list_action(button, name + QStringLiteral("Action"), QObject::tr("Восстановить"), QObject::tr("Восстановить"),
        QStringLiteral(":/data/icons/undo.png"));
    if (auto *box = qobject_cast<QBoxLayout *>(mark_deleted->parentWidget()->layout()))
        box->insertWidget(box->indexOf(mark_deleted) + 1, button);
    button->hide();
    return button;
}
} // namespace

ReportCommon::ReportCommon(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    const QString new_icon = QStringLiteral(":/data/icons/new.png");
    const QString delete_icon = QStringLiteral(":/data/icons/delete.png");
    list_action(ui.bUserNew, QStringLiteral("actUserNew"), tr("Создать нового пользователя"),
        tr("Создать пользователя"), new_icon);
    list_action(ui.bUserMarkDel, QStringLiteral("actUserMarkDel"), tr("Удалить"), tr("Удалить"), delete_icon);
    list_action(ui.bTypesNew, QStringLiteral("actTypeNew"), tr("Создать новый тип"), tr("Создать новый тип"), new_icon);
    list_action(ui.bTypesMarkDel, QStringLiteral("actTypeMarkDel"), tr("Удалить"), tr("Удалить"), delete_icon);
    list_action(ui.bNumbersNew, QStringLiteral("actNumberNew"), tr("Создать новый серийный номер"),
        tr("Создать  серийный номер"), new_icon);
    list_action(ui.bNumbersMarkDel, QStringLiteral("actNumberMarkDel"), tr("Удалить"), tr("Удалить"), delete_icon);
    restore_user = restore_button(ui.bUserMarkDel, QStringLiteral("bUserRestore"));
    restore_type = restore_button(ui.bTypesMarkDel, QStringLiteral("bTypesRestore"));
    restore_number = restore_button(ui.bNumbersMarkDel, QStringLiteral("bNumbersRestore"));
    // Marking a type or a battery deleted hides its reports; listing the deleted ones brings them back.
    deleted_box = new QCheckBox(tr("Показать удалённые"), this);
    deleted_box->setObjectName(QStringLiteral("cbShowDeleted"));
    ui.verticalLayout->insertWidget(0, deleted_box);
    copy_hint = new QLabel(ReportDatabase::lists_away_text(), this);
    copy_hint->setObjectName(QStringLiteral("lbListsCopy"));
    copy_hint->setWordWrap(true);
    copy_hint->hide();
    ui.verticalLayout->insertWidget(1, copy_hint);
    connect(deleted_box, &QCheckBox::toggled, this, &ReportCommon::show_deleted);
    const struct
    {
        QWidget *frame;
        void (ReportCommon::*slot)();
    } frames[] = { { ui.fr_users_btn, &ReportCommon::users_btn_clicked },
        { ui.fr_types_btn, &ReportCommon::types_btn_clicked },
        { ui.fr_numbers_btn, &ReportCommon::numbers_btn_clicked } };
    // The search also finds the restore buttons made above when they sit in these frames. Their
    // clicks then reach the frame's slot as well, which compares sender() with its own buttons and
    // does nothing for them.
    for (const auto &f : frames) {
        const QList<QAbstractButton *> buttons = f.frame->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons)
            connect(b, &QAbstractButton::clicked, this, f.slot);
    }

    // The period starts as the month up to today. It takes part in the query only while the button
    // for all times is not checked.
    ui.dtm_beg->setDate(QDate::currentDate().addMonths(-1));
    ui.dtm_end->setDate(QDate::currentDate());

    connect(ui.tbUsersPage, &QToolButton::toggled, this, &ReportCommon::switch_pages);
    // Switching the period on or off reads the reports alone; the read button below goes through
    // refresh and reads the lists too.
    connect(ui.bAllTimes, &QPushButton::clicked, this, &ReportCommon::read_reports);
    connect(ui.bReadReports, &QPushButton::clicked, this, &ReportCommon::refresh);
    connect(ui.bShowReport, &QToolButton::clicked, this, &ReportCommon::showReport);
    connect(ui.bDelReport, &QToolButton::clicked, this, &ReportCommon::deleteReport);
    // CSV export sits beside the report buttons, in the same style.
    export_button = new QToolButton(ui.bDelReport->parentWidget());
    export_button->setObjectName(QStringLiteral("bExportReport"));
    export_button->setText(QStringLiteral("CSV"));
    export_button->setToolTip(tr("Сохранить отчет в CSV"));
    export_button->setSizePolicy(ui.bDelReport->sizePolicy());
    if (auto *box = qobject_cast<QBoxLayout *>(ui.bDelReport->parentWidget()->layout()))
        box->insertWidget(box->indexOf(ui.bDelReport) + 1, export_button);
    connect(export_button, &QToolButton::clicked, this, &ReportCommon::exportReport);
    ui.ReportTable->setItemDelegate(new ReportItemDelegate(ui.ReportTable));

    report_lists::show_types(store, ui.TypesTable);
    if (QSqlTableModel *types = store.types_model()) {
        // The mode for the whole header comes first, since it would undo the stretch of the name
        // column if it came after.
        ui.TypesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        ui.TypesTable->horizontalHeader()->setSectionResizeMode(store.type_name_column(), QHeaderView::Stretch);
        // An edited cell is submitted as soon as it changes, so the page needs no save button.
        connect(types, &QAbstractItemModel::dataChanged, types, &QSqlTableModel::submitAll);
    }
    report_lists::show_numbers(store, ui.NumbersTable);
    ui.NumbersTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A table has no selection model until it has a model, and setModel replaces it, so these
    // connections must follow the calls that show the lists.
    if (ui.TypesTable->selectionModel())
        connect(ui.TypesTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ReportCommon::type_row_changed);
    if (ui.NumbersTable->selectionModel())
        connect(ui.NumbersTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ReportCommon::number_row_changed);
    for (QTableView *table : { ui.UsersTable, ui.TypesTable, ui.NumbersTable })
        table->setItemDelegate(new DeletedRowDelegate(table));
    for (QToolButton *button : { restore_user, restore_type, restore_number })
        connect(button, &QToolButton::clicked, this, &ReportCommon::restore_clicked);

    // The lists and reports scroll inside the page when the window is too low for them (a small screen, or the
    // restore buttons shown with the deleted rows), instead of pushing the window past the screen.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("listsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The splitter leaves the layout before the scroll area adopts it; the scroll area then takes
    // its place and its stretch.
    ui.verticalLayout->removeWidget(ui.splitter_2);
    scroll->setWidget(ui.splitter_2);
    ui.verticalLayout->addWidget(scroll, 1);
    ui.splitter_2->setStretchFactor(0, 2);
    ui.splitter_2->setStretchFactor(1, 1);
    ui.splitter->setStretchFactor(0, 1);
    ui.splitter->setStretchFactor(1, 3);
    add_verdict_tools();
    // The page opens on the reports. The users list is not read until its own page is first
    // opened.
    switch_pages(true);
    updateReportButtons();
}

ReportCommon::~ReportCommon()
{
    // The shared models outlive this page; the tables let go of them first.
    ui.UsersTable->setModel(nullptr);
    ui.TypesTable->setModel(nullptr);
    ui.NumbersTable->setModel(nullptr);
    // Their statements go before the store may close the connection they run on.
    ui.ReportTable->setModel(nullptr);
    ui.ReportDetailTable->setModel(nullptr);
    // Deleted by hand because of the order of destruction: left to their parents they would go
    // with the child objects, after the store member has already been destroyed.
    delete list_model;
    delete details_model;
}

void ReportCommon::switch_pages(bool checked)
{
    if (checked) {
        ui.stackedWidget->setCurrentWidget(ui.analize_page);
    } else {
        // A table without a model marks the first visit. The block runs once the list is needed
        // and not again, which keeps the connections from being made twice.
        if (!ui.UsersTable->model()) {
            report_lists::show_users(store, ui.UsersTable);
            ui.UsersTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            if (QSqlTableModel *users = store.users_model())
                connect(users, &QAbstractItemModel::dataChanged, users, &QSqlTableModel::submitAll);
            connect(ui.UsersTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &ReportCommon::update_restore_buttons);
        }
        ui.stackedWidget->setCurrentWidget(ui.users_page);
        // Operators added on another station since the list was last read.
        if (!refreshing && isVisible())
            refresh();
    }
    ui.fr_users_btn->setVisible(ui.stackedWidget->currentWidget() == ui.users_page);
}

void ReportCommon::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a window restored after being
    // minimised; the lists are read again only when the program itself shows the page.
    if (!event->spontaneous())
        refresh();
}

void ReportCommon::refresh()
{
    QSqlTableModel *types = store.types_model();
    QSqlTableModel *numbers = store.numbers_model();
    // Asked for only after the users page has been opened, so that a refresh before then does not
    // read that list.
    QSqlTableModel *users = ui.UsersTable->model() ? store.users_model() : nullptr;
    // A missing model or an id that is not positive gives -1. Rows are compared by id because a
    // fresh read may have moved them.
    const auto row_of = [](const QSqlTableModel *model, qint64 id) {
        for (int r = 0; model && id > 0 && r < model->rowCount(); ++r) {
            if (ReportDatabase::row_id(model, r) == id)
                return r;
        }
        return -1;
    };
    // The ids are noted before select(), which resets the models and with them the current rows.
    const qint64 user = ReportDatabase::row_id(users, current_row(ui.UsersTable));
    const qint64 type = ReportDatabase::row_id(types, current_row(ui.TypesTable));
    const qint64 number = ReportDatabase::row_id(numbers, current_row(ui.NumbersTable));
    // While this is set the type and number slots return at once. Without it, each row put back
    // below would filter the numbers and read the reports again.
    refreshing = true;
    if (users) {
        users->select();
        const int row = row_of(users, user);
        if (row >= 0)
            ui.UsersTable->setCurrentIndex(users->index(row, users->fieldIndex(QStringLiteral("sname"))));
    }
    if (types) {
        types->select();
        const int type_row = row_of(types, type);
        if (type_row >= 0)
            ui.TypesTable->setCurrentIndex(types->index(type_row, store.type_name_column()));
        // The filter goes before the search for the number, because it decides which numbers are
        // in the model. With no type row found it works on the id that row_id gives for -1.
        store.filter_numbers(ReportDatabase::row_id(types, type_row), !deleted_box->isChecked());
        int number_row = row_of(numbers, number);
        // The number chosen before may be gone or outside the filter, and there may have been
        // none; the first one listed is taken then.
        if (number_row < 0 && numbers && numbers->rowCount() > 0)
            number_row = 0;
        if (number_row >= 0)
            ui.NumbersTable->setCurrentIndex(numbers->index(number_row, store.serial_column()));
    }
    refreshing = false;
    // Columns learnt only now (a station that started with the server away and no copy yet) are hidden too.
    report_lists::show_types(store, ui.TypesTable);
    report_lists::show_numbers(store, ui.NumbersTable);
    if (users)
        report_lists::show_users(store, ui.UsersTable);
    // A list read from the server again after it was away comes back with its columns anew, without the
    // stretch of its name column.
    if (const int name = store.type_name_column(); name >= 0)
        ui.TypesTable->horizontalHeader()->setSectionResizeMode(name, QHeaderView::Stretch);
    update_restore_buttons();
    // One read for the whole refresh, in place of those the flag held back.
    read_reports();
}

void ReportCommon::update_copy_hint()
{
    // The views' own models: asking the store would try the server again.
    copy_hint->setVisible(ReportDatabase::from_copy(ui.TypesTable->model())
        || ReportDatabase::from_copy(ui.NumbersTable->model()) || ReportDatabase::from_copy(ui.UsersTable->model()));
}

void ReportCommon::show_deleted(bool shown)
{
    // Users and types are listed anew by the flag. The numbers follow through type_row_changed,
    // which reads the check box itself; it is called directly because the current type may be the
    // same as before and send no signal.
    ReportDatabase::list_deleted(store.users_model(), shown);
    ReportDatabase::list_deleted(store.types_model(), shown);
    type_row_changed(ui.TypesTable->currentIndex());
    for (QToolButton *button : { restore_user, restore_type, restore_number })
        button->setVisible(shown);
    update_restore_buttons();
}

void ReportCommon::restore_clicked()
{
    // One slot serves the three buttons, and the sender tells which list's current row is
    // restored.
    if (sender() == restore_user)
        store.restore(store.users_model(), current_row(ui.UsersTable));
    else if (sender() == restore_type)
        store.restore(store.types_model(), current_row(ui.TypesTable));
    else if (sender() == restore_number)
        store.restore(store.numbers_model(), current_row(ui.NumbersTable));
    update_restore_buttons();
}

void ReportCommon::update_restore_buttons()
{
    // A restore button is enabled only while the current row of its list is marked deleted, so
    // this has to run after a change of row, filter or mark.
    restore_user->setEnabled(ReportDatabase::is_deleted(store.users_model(), current_row(ui.UsersTable)));
    restore_type->setEnabled(ReportDatabase::is_deleted(store.types_model(), current_row(ui.TypesTable)));
    restore_number->setEnabled(ReportDatabase::is_deleted(store.numbers_model(), current_row(ui.NumbersTable)));
}

void ReportCommon::users_btn_clicked()
{
    // The frame's buttons share this slot; a click from one not named here falls through without
    // effect.
    if (sender() == ui.bUserNew)
        store.new_row(store.users_model());
    else if (sender() == ui.bUserMarkDel)
        store.mark_deleted(store.users_model(), current_row(ui.UsersTable));
}

void ReportCommon::types_btn_clicked()
{
    if (sender() == ui.bTypesNew)
        store.new_row(store.types_model());
    else if (sender() == ui.bTypesMarkDel)
        store.mark_deleted(store.types_model(), current_row(ui.TypesTable));
}

void ReportCommon::numbers_btn_clicked()
{
    QSqlTableModel *numbers = store.numbers_model();
    if (sender() == ui.bNumbersNew) {
        const int row = store.new_row(numbers);
        if (row < 0) {
            // A row that could not be added is taken back, so that no half-made entry stays in the
            // list.
            store.revert_rows(numbers);
            return;
        }
        // The new number is filed under the type current in the types list, or under 0 when there
        // is none with an id.
        const qint64 type = ReportDatabase::row_id(store.types_model(), current_row(ui.TypesTable));
        numbers->setData(numbers->index(row, numbers->fieldIndex(QStringLiteral("id_type"))), type < 0 ? 0 : type,
            Qt::EditRole);
    } else if (sender() == ui.bNumbersMarkDel) {
        store.mark_deleted(numbers, current_row(ui.NumbersTable));
    }
}

void ReportCommon::type_row_changed(const QModelIndex &current)
{
    // refresh does its own filtering and reading, and would have it repeated here.
    if (refreshing)
        return;
    const qint64 type = ReportDatabase::row_id(store.types_model(), current.isValid() ? current.row() : -1);
    store.filter_numbers(type, !deleted_box->isChecked());
    update_restore_buttons();
    QSqlTableModel *numbers = store.numbers_model();
    // Making the first number current sends a signal that reads its reports. An empty list sends
    // none, so the reports are read directly and the previous number's do not stay on screen.
    if (numbers && numbers->rowCount() > 0)
        ui.NumbersTable->setCurrentIndex(numbers->index(0, store.serial_column()));
    else
        read_reports();
}

// The index is not needed: read_reports takes the current number from the table itself.
void ReportCommon::number_row_changed(const QModelIndex &)
{
    if (refreshing)
        return;
    update_restore_buttons();
    read_reports();
}

void ReportCommon::read_reports()
{
    // Comes before the test of the connection, so the hint is right even when the reports cannot
    // be read. In that case the report list stays as it was.
    update_copy_hint();
    QSqlDatabase db = store.database();
    if (!db.isOpen())
        return;
    // The report chosen before the list is read again stays chosen while it is still listed.
    const qint64 chosen = current_report_id();
    const bool with_period = !ui.bAllTimes->isChecked();
    QSqlQuery query(db);
    if (query.prepare(report_sql::report_list(with_period))) {
        query.bindValue(QStringLiteral(":id_battery"),
            ReportDatabase::row_id(store.numbers_model(), current_row(ui.NumbersTable)));
        if (with_period) {
            // The bounds are whole days. For 1 to 31 March they are midnight of 1 March and
            // midnight of 1 April, so a report from late on the last day still lies before the
            // upper one.
            query.bindValue(QStringLiteral(":dtm_beg"),
                report_dialect::time_value(QDateTime(ui.dtm_beg->date(), QTime(0, 0))));
            query.bindValue(QStringLiteral(":dtm_end"),
                report_dialect::time_value(QDateTime(ui.dtm_end->date().addDays(1), QTime(0, 0))));
        }
        query.exec();
    }
    const bool first = !list_model;
    // The model is made once and later reads change only its query. Setting a new model would
    // replace the table's selection model and lose the connections made below.
    if (first)
        list_model = new ReportListModel(this);
    list_model->setQuery(query);
    const char *const titles[]
        = { "Дата", "Пользователь", "Длительность", "Ёмкость", "Ёмкость АКБ", "Заключение", "% от номинала" };
    // The seven titles go to columns 3 to 9. The first three columns hold keys, with the report's
    // id in column 0.
    for (int i = 0; i < 7; ++i)
        list_model->setHeaderData(3 + i, Qt::Horizontal, tr(titles[i]));
    if (first)
        ui.ReportTable->setModel(list_model);
    // The keys and what the verdict is worked out from stay out of sight.
    for (int c = 0; c < list_model->columnCount(); ++c)
        ui.ReportTable->setColumnHidden(c, c < 3 || c >= report_sql::list_verdict_inputs);
    if (first) {
        // A stretched column shrinks below its title on a narrow page: every column keeps its contents' width,
        // and a page too narrow for them all scrolls the list.
        ui.ReportTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        ui.ReportTable->horizontalHeader()->setStretchLastSection(false);
        connect(ui.ReportTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ReportCommon::report_row_changed);
        connect(ui.ReportTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ReportCommon::updateReportButtons);
    }
    // A new query leaves no row current: choose one, so that the details, the buttons and the selection agree.
    int row = list_model->rowCount() > 0 ? 0 : -1;
    // Searches by id from the start: if report 57 is now in row 4, row becomes 4; if it is no
    // longer listed, the first row stays chosen. With nothing chosen before, the loop does not
    // run.
    for (int r = 0; chosen >= 0 && r < list_model->rowCount(); ++r) {
        if (list_model->index(r, 0).data().toLongLong() == chosen)
            row = r;
    }
    if (row >= 0) {
        // Column 3 is the first one shown; a current index in a hidden key column would have no
        // visible cell.
        ui.ReportTable->selectionModel()->setCurrentIndex(
            list_model->index(row, 3), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // An empty list sends no change of row, so the details and buttons are brought up to date by
    // hand.
    report_row_changed(ui.ReportTable->currentIndex());
    updateReportButtons();
}

void ReportCommon::report_row_changed(const QModelIndex &current)
{
    // Without a current row the id is a null value. The query still runs with it, so the details
    // table does not keep the stages of the previous report.
    const QVariant id = current.isValid() && list_model ? list_model->index(current.row(), 0).data() : QVariant();
    QSqlDatabase db = store.database();
    if (!db.isOpen())
        return;
    const bool first = !details_model;
    if (first)
        details_model = new ReportDetailsModel(ui.ReportDetailTable);
    QSqlQuery query(db);
    if (query.prepare(report_sql::report_details())) {
        query.bindValue(QStringLiteral(":id_report"), id);
        query.exec();
    }
    details_model->setQuery(query);
    const char *const titles[] = { "Этап", "Длительность", "U нач", "I нач", "U кон", "I кон", "Емкость" };
    for (int i = 0; i < 7; ++i)
        details_model->setHeaderData(i, Qt::Horizontal, tr(titles[i]));
    // The table gets the model after its first query, when the columns exist. Later calls swap the
    // query inside the same model and keep these settings.
    if (first) {
        ui.ReportDetailTable->setModel(details_model);
        ui.ReportDetailTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        ui.ReportDetailTable->horizontalHeader()->setStretchLastSection(true);
    }
}

void ReportCommon::updateReportButtons()
{
    // Showing, deleting and exporting act on the current row, so without one the three buttons are
    // disabled.
    const bool has = ui.ReportTable->currentIndex().isValid();
    ui.bShowReport->setEnabled(has);
    ui.bDelReport->setEnabled(has);
    if (export_button)
        export_button->setEnabled(has);
}

bool ReportCommon::export_current(QIODevice *device, runlog::csv_dialect dialect)
{
    // The id is read when the save dialog calls back, not when it was opened. Without a current
    // report nothing is written and the result is false.
    const qint64 id = current_report_id();
    return id >= 0 && write_report_csv(store.database(), id, device, dialect);
}

void ReportCommon::exportReport()
{
    const qint64 id = current_report_id();
    if (id < 0)
        return;
    // Report 57 is offered as "report-57.csv".
    save_csv_dialog(this, QStringLiteral("report-%1.csv").arg(id),
        [this](QIODevice *device, runlog::csv_dialect dialect) { return export_current(device, dialect); });
}

qint64 ReportCommon::current_report_id() const
{
    const QModelIndex current = ui.ReportTable->currentIndex();
    if (!current.isValid() || !list_model)
        return -1;
    // Column 0 is hidden in the table but still present in the model, so the id can be read from
    // there.
    return list_model->index(current.row(), 0).data().toLongLong();
}

void ReportCommon::deleteReport()
{
    // Taken before the question is asked, so the report removed is the one that was current when
    // the button was pressed.
    const qint64 id = current_report_id();
    if (id < 0)
        return;
    if (!ReportDesktop::instance().ask(this, tr("Удаление"), tr("Удалить выбранный отчет?")))
        return;
    store.remove_report(id);
    // The removed id is no longer found in the new list, so the first remaining report becomes
    // current; with none left the details empty.
    read_reports();
    updateReportButtons();
}

void ReportCommon::showReport()
{
    const qint64 id = current_report_id();
    if (id < 0)
        return;
    // The viewer lives on the stack for the length of exec() and is given its report before it
    // opens.
    TavoReportViewDialog dialog(this);
    dialog.set_report_id(id);
    dialog.exec();
}
