#pragma once
// The program's only top-level window: page buttons, the page stack and the status bar.
#include "panesizes.h"
#include "storeengine.h"
#include "ui_mainwindow.h"

#include <QHash>
#include <QJsonObject>
#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

class MethodEditorHooks;
class ConnectionsEditorHooks;
class QActionGroup;
class StoreStatus;
class ReportOutboxDrain;
namespace runlog {
class RunLog;
}
class TavoChannelMimimal;
class TavoParams;
class TavoWidget;
struct AppSettings;

class ClickGuard;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The widgets whose splitter sizes the settings file keeps.
    enum class PaneGroup { Workspace, DeviceParams, StageEditors };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // "<application name>  v:<version>", shown as title and in the status bar.
    QString caption() const;

    // Until the real widget exists its sizes are only remembered; the widget takes over here.
    PaneSizeOwner *pane_owner(PaneGroup group) const;
    void set_pane_owner(PaneGroup group, PaneSizeOwner *owner);

    // Put the real editor in place of its page's placeholder; the widget must implement the page's hooks
    // (pagehooks.h). Until then the method editor counts as having no unsaved edits.
    void set_method_editor(QWidget *editor);
    void set_connections_editor(QWidget *editor);

public slots:
    void action_toggled(bool checked);
    void set_style(const QString &styleName);
    void edit_font_changed(const QFont &font);
    void edit_font_changed_props();
    void channel_activated(TavoChannelMimimal *cm, bool bSelect);
    void configure_apply();

public:
    runlog::RunLog *run_log() const { return run_log_; }
    // The status bar's place for the stores' state (server, reachability, reports waiting to be sent).
    StoreStatus *store_status() const { return store_status_; }
    ReportOutboxDrain *outbox() const { return outbox_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PageAction
    {
        QAction *action;
        QToolButton *button;
        QWidget *page; // none for exit
    };
    std::array<PageAction, 9> page_actions() const;
    void setup_actions();
    void load_settings();
    void start_run_log();
    void start_outbox();
    void setup_notices();
    void setup_store_settings();
    void save_settings() const;
    void apply_default_settings();
    void apply_font_everywhere(const QFont &font);
    void load_style_page();
    void apply_style_page();
    QFont edit_font(const QFont &family) const;
    bool method_editor_dirty() const;
    void method_editor_toggled(bool checked);
    int current_channel_type() const;
    void show_page(int id);
    QWidget *replace_placeholder(QWidget *placeholder, QWidget *editor, const QString &name);
    void load_connections();
    // waits: a box that blocks until read, for the moment just before the window closes.
    void warn(const QString &text, bool waits);

    Ui::MainWindow ui;
    QActionGroup *actions_ = nullptr;
    QHash<int, QWidget *> pages_;

    MethodEditorHooks *method_editor_ = nullptr;
    ConnectionsEditorHooks *conn_editor_ = nullptr;
    bool exiting_ = false;
    ClickGuard *click_guard_ = nullptr;
    runlog::RunLog *run_log_ = nullptr;
    int runlog_days_ = 180;
    // The settings file as read at start: the save writes only what changed since.
    QJsonObject settings_as_read_;
    // The stores' place as the settings file has it (absent when it has none); this run's stores stay where
    // they were opened.
    std::optional<store_engine::location> store_location_;
    StoreStatus *store_status_ = nullptr;
    ReportOutboxDrain *outbox_ = nullptr;

    std::unique_ptr<SplitterSizesOf<TavoWidget>> workspace_sizes_;
    std::unique_ptr<SplitterSizesOf<TavoParams>> params_sizes_;
    RememberedPaneSizes stage_sizes_ { 1 };
    std::array<PaneSizeOwner *, 3> pane_owners_ { { nullptr, nullptr, &stage_sizes_ } };
};
