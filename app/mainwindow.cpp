/*
 * Builds the main window, switches its pages and carries settings, connections and the selected
 * channel between them. Pages change through one exclusive action group: the action losing its
 * check and the one gaining it both reach action_toggled, which applies the edits of the style or
 * connections page on leaving and shows the new page. A selection in the ready view arrives in
 * channel_activated and is bound to the channel pages. The constructor's order matters, as later
 * steps use the pane owners, settings, store status and connections set up earlier. The destructor
 * saves first and deletes the connections last.
 */
#include "mainwindow.h"

#include "appsettings.h"
#include "clickguard.h"
#include "connectionspage.h"
#include "desktopnotifier.h"
#include "devicecodec.h"
#include "logging.h"
#include "methodeditorpage.h"
#include "pagehooks.h"
#include "paths.h"
#include "reportoutboxdrain.h"
#include "runlog.h"
#include "runlogpath.h"
#include "servicepassword.h"
#include "storesettings.h"
#include "storestatus.h"
#include "tavobasewidget.h"
#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavodevmethods.h"
#include "tavoparams.h"
#include "tavoreadyaccum.h"
#include "tavowidget.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QPointer>
#include <QStatusBar>
#include <QDir>
#include <QTimer>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTreeWidget>

#include <memory>

namespace {
// The values must follow the order of page_actions(): setup_actions numbers the entries by
// counting up from ReadyView, and action_toggled compares those numbers with these names.
enum ActionId {
    ReadyView = 1,
    TavoView = 2,
    MethodEditor = 3,
    Configure = 4,
    Style = 5,
    DevMethod = 6,
    TavoReport = 7,
    Params = 8,
    Exit = 9,
};

// A message for a while; when it times out the text it covered comes back,
// unless something else was shown meanwhile.
void show_for_a_while(QStatusBar *bar, const QString &text, int ms)
{
    // The notice is already showing. Taking it as the covered text would bring it back for good
    // when it times out, so it is only shown for longer.
    if (bar->currentMessage() == text) {
        bar->showMessage(text, ms);
        return;
    }
    const QString covered = bar->currentMessage();
    // Shared so that the lambda can disconnect itself, although the handle exists only after
    // connect has returned.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Shown before the connection is made; otherwise this very change would use up the one-time
    // handler.
    bar->showMessage(text, ms);
    *connection
        = QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar, covered, connection](const QString &now) {
              QObject::disconnect(*connection);
              // An empty text means that the notice ran out or was cleared. Any other text is a
              // newer message, which stays.
              if (now.isEmpty())
                  bar->showMessage(covered);
          });
}
} // namespace

// Pane owners and the list of styles must exist before load_settings, which hands sizes to the
// former and picks from the latter. Connections are loaded before they are started, and the
// recorder comes after both because it watches the loaded list.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    ui.setupUi(this);
    click_guard_ = new ClickGuard(this);
    workspace_sizes_ = std::make_unique<SplitterSizesOf<TavoWidget>>(ui.tavo_widget);
    set_pane_owner(PaneGroup::Workspace, workspace_sizes_.get());
    set_method_editor(new MethodEditorPage);
    params_sizes_ = std::make_unique<SplitterSizesOf<TavoParams>>(ui.tavo_params);
    set_pane_owner(PaneGroup::DeviceParams, params_sizes_.get());

    // From here on a button follows its action, so checking the action in code also marks the
    // button.
    for (const PageAction &entry : page_actions())
        entry.button->setDefaultAction(entry.action);

    // Set before caption() is called, since the title and the first status message read the
    // version from the application.
    QCoreApplication::setApplicationVersion(QStringLiteral("4.9"));
    setWindowTitle(caption());
    ui.statusBar->showMessage(caption());

    device_codec();

    setup_actions();

    const QStringList styles = QStyleFactory::keys();
    for (const QString &name : styles)
        ui.style_select->addItem(name);

    // The selectors' signals are connected further down, so filling them here does not yet switch
    // the style or redraw the font preview.
    load_settings();
    setup_store_settings();

    load_connections();
    tavo::TavoConnectivity::start_all();
    set_connections_editor(new ConnectionsPage);
    start_run_log();
    start_outbox();

    connect(ui.style_select, &QComboBox::currentTextChanged, this, &MainWindow::set_style);
    connect(ui.fontComboBox, &QFontComboBox::currentFontChanged, this, &MainWindow::edit_font_changed);
    connect(ui.font_size, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::edit_font_changed_props);
    connect(ui.font_bold, &QCheckBox::clicked, this, &MainWindow::edit_font_changed_props);
    connect(ui.font_italic, &QCheckBox::clicked, this, &MainWindow::edit_font_changed_props);
    connect(ui.tavo_ready, &TavoReadyWidget::channel_activated, this, &MainWindow::channel_activated);
    connect(ui.tavo_widget, &TavoWidget::channel_activated, ui.tavo_ready, &TavoReadyWidget::selectChannel);
    // The selector shows the saved style; make it the one in use too.
    set_style(ui.style_select->currentText());

    // The filter in eventFilter() turns the comma and period keys into the locale's decimal point.
    // Only boxes that exist by now get it; one created later needs its own installation.
    const QList<QDoubleSpinBox *> decimal_boxes = findChildren<QDoubleSpinBox *>();
    for (QDoubleSpinBox *box : decimal_boxes)
        box->installEventFilter(this);

    ui.tavo_ready->update_ready();
    ui.tavo_widget->update_ready();
    ui.tavo_ready->accum()->set_indicator(ui.buttonReadyView);
    setup_notices();

    // With no channel or just one the overview of channels has little to offer, so the channel
    // page opens first; from two on it is the ready view. Checking the action shows the page
    // through action_toggled.
    const int channel_count = tavo::TavoConnectivity::total_channel_count();
    (channel_count < 2 ? ui.actTavoView : ui.actReadyView)->setChecked(true);

    const QIcon icon(QStringLiteral(":/icons/icons/celvane.png"));
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

// Saving comes first because it reads the font, the style selector and the pane sizes from live
// widgets.
MainWindow::~MainWindow()
{
    save_settings();
    // Before the links go: what is recorded is committed, and runs still going stay open for the next start.
    run_log_->stop();
    // The views let go of their connections before these are deleted below; a view still bound
    // would hold a dangling pointer.
    const QList<TavoBaseWidget *> views = findChildren<TavoBaseWidget *>();
    for (TavoBaseWidget *view : views)
        view->bind(nullptr, 0, true);
    // Each connection closes its open sessions before its link goes.
    tavo::TavoConnectivity::stop_all();
    // Events already queued are delivered while the connection objects still exist.
    QCoreApplication::processEvents();
    qDeleteAll(tavo::TavoConnectivity::connectivities());
}

// The end of every run is told on the desktop, or in the status bar without a notification service; the alarm's
// acknowledge button sits beside the indicator and shows only while an alarm is not acknowledged.
void MainWindow::setup_notices()
{
    TavoReadyAccum *accum = ui.tavo_ready->accum();
    // The notifier is handed over to accum and may be called when the bar is already gone; the
    // guarded pointer is null then and the text is dropped.
    const QPointer<QStatusBar> status = ui.statusBar;
    accum->set_notifier(std::make_unique<DesktopNotifier>([status](const QString &text) {
        if (status)
            status->showMessage(text);
    }));
    auto *acknowledge = new QToolButton(ui.frameMenu);
    acknowledge->setObjectName(QStringLiteral("buttonAlarmAck"));
    acknowledge->setText(tr("Квитировать"));
    acknowledge->setToolTip(tr("Выключить звук тревоги до новой ошибки"));
    acknowledge->setMinimumHeight(ui.buttonReadyView->sizeHint().height());
    // Its place is kept while it is hidden: the buttons after it must not move under the pointer when an alarm
    // comes or is acknowledged (the last of them quits).
    QSizePolicy keep_place = acknowledge->sizePolicy();
    keep_place.setRetainSizeWhenHidden(true);
    acknowledge->setSizePolicy(keep_place);
    // Placed right after the indicator: with that at position 0, the button goes to 1.
    if (auto *row = qobject_cast<QBoxLayout *>(ui.frameMenu->layout()))
        row->insertWidget(row->indexOf(ui.buttonReadyView) + 1, acknowledge);
    accum->set_acknowledge_button(acknowledge);
}

// The stores stay where this run opened them (many pages hold them open); a place saved on the style page is taken
// at the next start.
void MainWindow::setup_store_settings()
{
    // Two places are kept apart: the one this run works with and the one saved for the next start.
    // Until a place has been saved, the settings page shows the running one as both.
    const store_engine::location running = store_engine::current_location();
    ui.store_settings->show_location(store_location_.value_or(running), running);
    connect(ui.store_settings, &StoreSettings::location_saved, this, [this](const store_engine::location &where) {
        store_location_ = where;
        // Already in the file: the save at exit has nothing more to write for it.
        settings_as_read_.insert(QStringLiteral("store"), where.to_json());
    });
    // start_outbox connects to this object, so it has to be created first.
    store_status_ = new StoreStatus(ui.statusBar);
    ui.statusBar->addPermanentWidget(store_status_);
    store_status_->set_location(running);
}

// Every channel of every connection is recorded, whatever page is shown; disk trouble goes to the status bar.
void MainWindow::start_run_log()
{
    run_log_ = new runlog::RunLog(this);
    connect(run_log_, &runlog::RunLog::storage_problem, this, [this](const QString &text) {
        ui.statusBar->showMessage(text);
    });
    connect(run_log_, &runlog::RunLog::storage_ok, this, [this] {
        ui.statusBar->showMessage(tr("Журнал работы снова записывается"), 10000);
    });
    // Started after the connections above, so a problem met while opening the log can already
    // reach the status bar. The number of days comes from load_settings.
    run_log_->start(runlog::runlog_path(), runlog_days_);
    run_log_->watch(tavo::TavoConnectivity::connectivities());
}

// Reports stored while the server is away wait in the outbox. The store's status says how many; the drain's
// passes (every 15 s, also with nothing waiting) tell it when the server goes or comes back, and a server found
// back by the status's own probe is sent to at once.
void MainWindow::start_outbox()
{
    outbox_ = new ReportOutboxDrain(ReportOutbox::default_path(), this);
    connect(outbox_, &ReportOutboxDrain::waiting_changed, store_status_, &StoreStatus::set_pending);
    connect(store_status_, &StoreStatus::server_back, outbox_, &ReportOutboxDrain::send_now);
    // Last, so that the first count of waiting reports is not lost to the store status.
    outbox_->start();
}

QString MainWindow::caption() const
{
    return QStringLiteral("%1  v:%2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
}

// load_settings and save_settings use the result without a null check, so each group needs an
// owner before the settings are loaded.
PaneSizeOwner *MainWindow::pane_owner(PaneGroup group) const
{
    return pane_owners_[static_cast<size_t>(group)];
}

// Keeps a plain pointer and takes no ownership: the owner must live as long as it is registered
// here, up to the save in the destructor.
void MainWindow::set_pane_owner(PaneGroup group, PaneSizeOwner *owner)
{
    pane_owners_[static_cast<size_t>(group)] = owner;
}

// A new page needs an entry here, a larger array size and an ActionId at the same position. Exit
// has no page, so it never gets into pages_.
std::array<MainWindow::PageAction, 9> MainWindow::page_actions() const
{
    // In "action_id" order, from 1.
    return { {
        { ui.actReadyView, ui.buttonReadyView, ui.tavo_ready },
        { ui.actTavoView, ui.buttonTavoView, ui.tavo_view },
        { ui.actMethod_Editor, ui.buttonMethodEditor, ui.method_editor_page },
        { ui.actConfigure, ui.buttonConfigure, ui.conn_params_page },
        { ui.actStyle, ui.buttonStyle, ui.style_page },
        { ui.actDevMethod, ui.buttonDevMeth, ui.tavo_devmeth },
        { ui.actTavoReport, ui.buttonTavoReport, ui.tavo_report },
        { ui.actParams, ui.buttonParams, ui.tavo_params },
        { ui.actExit, ui.buttonExit, nullptr },
    } };
}

// Numbers the actions, ties pages to those numbers and makes the actions exclusive. A page change
// therefore toggles two actions: the old one off, then the new one on.
void MainWindow::setup_actions()
{
    actions_ = new QActionGroup(this);
    actions_->setExclusive(true);
    int id = ReadyView;
    for (const PageAction &entry : page_actions()) {
        QAction *action = entry.action;
        actions_->addAction(action);
        action->setCheckable(true);
        action->setChecked(false);
        action->setProperty("action_id", id);
        if (entry.page)
            pages_.insert(id, entry.page);
        // Connected only after the check state and the number are set, so the setup itself
        // triggers no page change.
        connect(action, &QAction::toggled, this, &MainWindow::action_toggled);
        ++id;
    }
}

// Runs for the action switched off as well as for the one switched on, with sender() telling
// which. The method editor is handled first, since its unsaved edits can refuse the change that
// the other actions ask for.
void MainWindow::action_toggled(bool checked)
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const int id = action->property("action_id").toInt();
    if (id == MethodEditor) {
        method_editor_toggled(checked);
        return;
    }
    if (method_editor_dirty()) {
        // The editor page stays while it holds unsaved edits; only exit still goes.
        ui.actMethod_Editor->setChecked(true);
        if (id == Exit) {
            // Makes a warning from configure_apply wait for its answer; a box that was merely
            // opened would vanish with the closing window.
            exiting_ = true;
            configure_apply();
            close();
        } else if (checked) {
            // Checking the editor again unchecks the refused action, which enters this slot a
            // second time with checked false. The condition keeps the notice to the first call.
            show_for_a_while(
                ui.statusBar, tr("Изменения методов не сохранены: нажмите «Применить» или «Отмена»"), 10000);
        }
        return;
    }
    switch (id) {
    case Configure:
        if (checked) {
            // The page is shown before the selection is made, because the editor fills its tree on
            // being shown and has nothing to select until then.
            show_page(id);
            if (conn_editor_) {
                if (TavoChannelMimimal *cm = ui.tavo_ready->current())
                    conn_editor_->select_connection(cm->source(), 0);
            }
        } else {
            // The old action is switched off before the next page is shown, so the editor's tree
            // is still filled when configure_apply reads the selection from it.
            configure_apply();
        }
        break;
    case Style:
        if (checked) {
            // The controls take the current font before the page appears; edits then touch only
            // the preview until the page is left and apply_style_page runs.
            load_style_page();
            show_page(id);
        } else {
            apply_style_page();
        }
        break;
    case DevMethod:
        if (checked) {
            show_page(id);
            // The library may have changed in the method editor since the page was last shown.
            ui.tavo_devmeth->refresh_library();
        }
        break;
    case Exit:
        exiting_ = true;
        configure_apply();
        close();
        break;
    default:
        if (checked)
            show_page(id);
        break;
    }
}

// Enters or leaves the editor as its action is toggled. A refused page change comes through here
// twice, first off and then on again, and both passes must leave the unsaved edits alone.
void MainWindow::method_editor_toggled(bool checked)
{
    const bool dirty = method_editor_dirty();
    if (checked) {
        // Re-checked by a refused page change: the editor never left, and entering again would
        // reload its trees over the unsaved edits.
        const bool already_shown = ui.stackedWidget->currentWidget() == ui.method_editor_page;
        show_page(MethodEditor);
        // Entering is skipped only if both hold: unsaved edits and the page already in front.
        // Without edits the trees are loaded afresh for the current channel's type.
        if (method_editor_ && !(dirty && already_shown))
            method_editor_->enter_editor(current_channel_type());
    } else {
        // With unsaved edits the page change that unchecked us is about to be refused.
        if (dirty)
            return;
        if (method_editor_)
            method_editor_->leave_editor();
    }
    // Not reached when unsaved edits stop the leaving, so the editor stays visible during a
    // refused page change.
    ui.method_editor->setVisible(checked);
}

bool MainWindow::method_editor_dirty() const
{
    return method_editor_ && method_editor_->has_unsaved_edits();
}

// Type 1 stands in when no channel is selected; channel number 0 counts as none, even with a
// connection present.
int MainWindow::current_channel_type() const
{
    const TavoChannelMimimal *cm = ui.tavo_ready->current();
    if (!cm || !cm->source() || cm->channel() == 0)
        return 1;
    return cm->source()->channel_mode(cm->channel());
}

// An id without a page, such as Exit, leaves the current page in front.
void MainWindow::show_page(int id)
{
    if (QWidget *page = pages_.value(id))
        ui.stackedWidget->setCurrentWidget(page);
}

// Spreads a selection over the window. A null tile, a tile without a connection and channel 0 all
// count as nothing selected, but the pages are still bound with those values, so none keeps
// showing the former channel.
void MainWindow::channel_activated(TavoChannelMimimal *cm, bool bSelect)
{
    tavo::TavoConnectivity *conn = cm ? cm->source() : nullptr;
    const quint16 channel = cm ? cm->channel() : 0;
    const bool bound = conn && channel != 0;

    // bound implies a non-null cm, since conn is taken from it; only then is the title asked for.
    ui.statusBar->showMessage(bound ? cm->channel_title(channel) : tr("Не выбрано"));

    QWidget *const channel_pages[] = { ui.tavo_widget, ui.tavo_devmeth, ui.tavo_report, ui.tavo_params };
    for (QWidget *page : channel_pages) {
        // Pages still waiting for their views are plain placeholders.
        if (auto *view = qobject_cast<TavoBaseWidget *>(page))
            view->bind(conn, channel, true);
    }

    // Both pages work on a channel, so without one they cannot be opened.
    ui.actMethod_Editor->setEnabled(bound);
    ui.actTavoView->setEnabled(bound);
    if (bSelect) {
        // A tile opens the channel page at its first press: the second click of a double-click would land on
        // whatever control of that page lies under the pointer (pause, a run's dialog).
        if (!ui.actTavoView->isChecked() && bound)
            click_guard_->arm(QApplication::doubleClickInterval());
        ui.actTavoView->setChecked(true);
    }

    // The report button is offered only for a bound channel in mode 1; with nothing bound it is
    // hidden as well.
    if (bound && conn->channel_mode(channel) == 1) {
        ui.buttonTavoReport->show();
    } else {
        const bool was_checked = ui.buttonTavoReport->isChecked();
        ui.buttonTavoReport->hide();
        if (was_checked)
            ui.buttonTavoView->setChecked(true);
    }
}

// Runs on leaving the connections page, on the editor's own signal and on exit. Changed
// connections are saved and started; after that, changed or not, the channel selected in the
// editor's tree becomes the one selected in the ready view.
void MainWindow::configure_apply()
{
    if (tavo::TavoConnectivity::modified_count() != 0) {
        // On failure the change count stays, so the next apply (at the latest, exit) tries again.
        const QString path = app_file_path(QStringLiteral(".conn"));
        if (!tavo::TavoConnectivity::save_connections(path)) {
            qCWarning(lcApp) << "cannot write the connections file" << path;
            warn(tr("Не удалось записать файл соединений\n%1\n\nИзменения действуют до выхода из программы "
                    "и не сохранены. Проверьте права на запись в папку программы: запись будет повторена "
                    "при следующем применении и при выходе.")
                     .arg(QDir::toNativeSeparators(path)),
                exiting_);
        }
        // Done even if saving failed: the edits are in force for this run, as the warning says.
        tavo::TavoConnectivity::start_all();
        // The edits may have added connections, so the recorder gets the list again.
        run_log_->watch(tavo::TavoConnectivity::connectivities());
        ui.tavo_ready->update_ready();
        ui.tavo_widget->update_ready();
    }
    if (!conn_editor_)
        return;

    tavo::TavoConnectivity *conn = nullptr;
    quint16 channel = 0;
    const QTreeWidget *tree = conn_editor_->connections_tree();
    if (const QTreeWidgetItem *item = tree ? tree->currentItem() : nullptr) {
        // Only the top-level item carries the connection, so the search climbs from whatever row
        // is selected.
        const QTreeWidgetItem *top = item;
        while (top->parent())
            top = top->parent();
        conn = qvariant_cast<tavo::TavoConnectivity *>(top->data(0, Qt::UserRole));
        // A selected connection stands for its first channel, a selected channel for itself.
        // Selecting a connection row with channels 3 and 4 below it gives 3.
        const QTreeWidgetItem *channel_item = item->childCount() > 0 ? item->child(0) : item;
        bool ok = false;
        const uint number = channel_item->data(1, Qt::UserRole).toUInt(&ok);
        // A row without a usable number gives 0, meaning no channel.
        channel = ok ? static_cast<quint16>(number) : 0;
    }
    ui.tavo_ready->selectChannel(conn, channel);
}

// Takes any widget that also implements MethodEditorHooks; for others the placeholder stays. An
// editor that does not manage pane sizes itself leaves that to stage_sizes_, so the group has an
// owner either way.
void MainWindow::set_method_editor(QWidget *editor)
{
    auto *hooks = dynamic_cast<MethodEditorHooks *>(editor);
    if (!hooks)
        return;
    ui.method_editor = replace_placeholder(ui.method_editor, editor, QStringLiteral("method_editor"));
    method_editor_ = hooks;
    auto *sizes = dynamic_cast<PaneSizeOwner *>(editor);
    set_pane_owner(PaneGroup::StageEditors, sizes ? sizes : &stage_sizes_);
}

void MainWindow::set_connections_editor(QWidget *editor)
{
    auto *hooks = dynamic_cast<ConnectionsEditorHooks *>(editor);
    if (!hooks)
        return;
    ui.conn_params = replace_placeholder(ui.conn_params, editor, QStringLiteral("conn_params"));
    // Shown and hidden with its page from now on: it fills its tree when shown and drops it when hidden.
    editor->setVisible(true);
    conn_editor_ = hooks;
    // Connected by name because editor is a plain QWidget here, whose type has no such signal. A
    // renamed signal or slot would still compile and fail only at run time.
    connect(editor, SIGNAL(configureApply()), this, SLOT(configure_apply()));
}

void MainWindow::load_connections()
{
    // Connections that already exist are kept; loading happens only into an empty list.
    if (tavo::TavoConnectivity::connectivity_count() != 0)
        return;
    const QString path = app_file_path(QStringLiteral(".conn"));
    tavo::TavoConnectivity::unreadable_file unreadable;
    tavo::TavoConnectivity::load_connections(path, &unreadable);
    if (!unreadable.found)
        return;
    qCWarning(lcApp) << "unreadable connections file" << path << "moved to" << unreadable.moved_to;
    // An empty moved_to means the bad file still has its name and the next save would overwrite
    // it, so that text asks the operator to make a copy.
    const QString text = unreadable.moved_to.isEmpty()
        ? tr("Не удалось прочитать файл соединений\n%1\n\nИспользуется соединение по умолчанию. Файл не удалось "
             "переименовать: сохраните его копию до изменения настроек соединения, иначе он будет перезаписан.")
              .arg(QDir::toNativeSeparators(path))
        : tr("Не удалось прочитать файл соединений\n%1\n\nОн сохранён под именем\n%2\nи используется соединение "
             "по умолчанию.")
              .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(unreadable.moved_to));
    // Shown once the window is up, over it.
    QTimer::singleShot(0, this, [this, text] { warn(text, false); });
}

// With waits set the call returns only after the box is closed, which exit needs. Otherwise it
// returns at once and the box deletes itself later, so it must be on the heap.
void MainWindow::warn(const QString &text, bool waits)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Внимание!"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("connections_file_warning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (waits)
        box->exec();
    else
        box->open();
}

// Puts editor in the placeholder's position and deletes the placeholder. Callers must store the
// returned pointer over their old one, which is dangling afterwards. The placeholder's parent must
// have a layout that contains it.
QWidget *MainWindow::replace_placeholder(QWidget *placeholder, QWidget *editor, const QString &name)
{
    QWidget *page = placeholder->parentWidget();
    // replaceWidget hands back the old layout item, which now belongs to the caller; the
    // placeholder widget itself is not part of it and is deleted separately.
    delete page->layout()->replaceWidget(placeholder, editor);
    delete placeholder;
    editor->setObjectName(name);
    editor->setVisible(ui.stackedWidget->currentWidget() == page);
    return editor;
}

void MainWindow::set_style(const QString &styleName)
{
    // The match is exact, so "fusion" does not select "Fusion". An unknown name leaves the present
    // style in use.
    if (QStyleFactory::keys().contains(styleName, Qt::CaseSensitive))
        QApplication::setStyle(QStyleFactory::create(styleName));
}

// Only the family is taken from the argument; weight, slant and point size come from the controls
// of the style page.
QFont MainWindow::edit_font(const QFont &family) const
{
    QFont font(family.family());
    font.setWeight(ui.font_bold->isChecked() ? QFont::Bold : QFont::Normal);
    font.setItalic(ui.font_italic->isChecked());
    font.setPointSize(ui.font_size->value());
    return font;
}

void MainWindow::edit_font_changed(const QFont &font)
{
    const QFont preview = edit_font(font);
    ui.gb_ctrls->setFont(preview);
    // apply_font_everywhere gives widgets a font of their own, which hides the one set on the
    // group box, so each sample is set directly.
    const QList<QWidget *> samples = ui.gb_ctrls->findChildren<QWidget *>();
    for (QWidget *w : samples)
        w->setFont(preview);
    ui.gb_ctrls->layout()->update();
}

void MainWindow::edit_font_changed_props()
{
    edit_font_changed(ui.fontComboBox->currentFont());
}

void MainWindow::load_style_page()
{
    // A font set in pixels reports no point size of its own; the font info works it out for the
    // point-based control.
    const QFontInfo info(font());
    const QList<QWidget *> controls = ui.style_frame->findChildren<QWidget *>();
    // Silenced while the values go in one by one, since each change would otherwise redraw the
    // preview from half-loaded controls.
    for (QWidget *w : controls)
        w->blockSignals(true);
    ui.font_bold->setChecked(info.weight() > QFont::Normal);
    ui.font_italic->setChecked(info.italic());
    ui.font_size->setValue(info.pointSize());
    ui.fontComboBox->setCurrentFont(font());
    for (QWidget *w : controls)
        w->blockSignals(false);
}

void MainWindow::apply_style_page()
{
    set_style(ui.style_select->currentText());
    // Lets the events caused by the new style run before the font is applied on top.
    QCoreApplication::processEvents();
    apply_font_everywhere(edit_font(ui.fontComboBox->currentFont()));
    layout()->update();
}

void MainWindow::apply_font_everywhere(const QFont &font)
{
    // The application font serves widgets created later; existing ones are set one by one below,
    // as their own font would take precedence.
    QApplication::setFont(font);
    setFont(font);
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->setFont(font);
}

// Used when there is no settings file: the same 24 pixels, bold and upright, as the defaults of
// AppSettings::Font. The selector only records the style here; the constructor applies it
// afterwards.
void MainWindow::apply_default_settings()
{
    QFont font = this->font();
    font.setPixelSize(24);
    font.setWeight(QFont::Bold);
    font.setStyle(QFont::StyleNormal);
    apply_font_everywhere(font);
    ui.style_select->setCurrentText(QStringLiteral("Fusion"));
}

void MainWindow::load_settings()
{
    const AppSettings settings = AppSettings::read(settings_file_path());
    // These four are taken before the check for a missing file, because their default values are
    // meant to hold then too.
    set_service_password(settings.service_password);
    runlog_days_ = settings.runlog_days;
    settings_as_read_ = settings.as_read;
    store_location_ = settings.store;
    if (!settings.found) {
        apply_default_settings();
        return;
    }
    if (settings.style)
        ui.style_select->setCurrentText(*settings.style);
    if (settings.font) {
        QFont font(settings.font->family);
        font.setPixelSize(settings.font->pixel_size);
        font.setWeight(settings.font->bold ? QFont::Bold : QFont::Normal);
        font.setItalic(settings.font->italic);
        apply_font_everywhere(font);
    }
    pane_owner(PaneGroup::Workspace)->apply_pane_sizes(settings.tavo_splitter_sizes);
    pane_owner(PaneGroup::DeviceParams)->apply_pane_sizes(settings.params_splitter_sizes);
    pane_owner(PaneGroup::StageEditors)->apply_pane_sizes(settings.stages_splitter_sizes);
    layout()->update();
}

void MainWindow::save_settings() const
{
    AppSettings settings;
    settings.style = ui.style_select->currentText();
    // The style page sets the font in points and the file keeps pixels; the font info gives the
    // pixel size in both cases.
    const QFontInfo info(font());
    settings.font = AppSettings::Font { info.family(), info.pixelSize(), info.weight() > QFont::Normal, info.italic() };
    settings.tavo_splitter_sizes = pane_owner(PaneGroup::Workspace)->pane_sizes();
    settings.params_splitter_sizes = pane_owner(PaneGroup::DeviceParams)->pane_sizes();
    settings.stages_splitter_sizes = pane_owner(PaneGroup::StageEditors)->pane_sizes();
    settings.service_password = service_password();
    settings.runlog_days = runlog_days_;
    settings.store = store_location_;
    // The base for the comparison in write(). With an empty one, a key already in the file would
    // look changed by someone else and would not be updated.
    settings.as_read = settings_as_read_;
    // A failure keeps the previous file; there is no one left to tell at exit.
    settings.write(settings_file_path());
}

// Lets either key enter the decimal point. Where the locale uses a comma, a typed period is
// swallowed and a comma press is posted in its place; that one equals the decimal point, passes
// the check below and does not loop.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Comma || key->key() == Qt::Key_Period) {
            const QChar point = locale().decimalPoint();
            if (QChar(key->key()) != point) {
                // A point beyond Latin-1 has no matching key code here, so it travels in the
                // event's text alone, with code 0.
                const int code = point.unicode() > 255 ? 0 : point.unicode();
                QCoreApplication::postEvent(
                    watched, new QKeyEvent(event->type(), code, key->modifiers(), QString(point), false, 1));
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
