#pragma once
// The program's only top-level window: page buttons, the page stack and the status bar.
#include "panesizes.h"
#include "ui_mainwindow.h"

#include <QHash>
#include <QMainWindow>

#include <array>

class QActionGroup;
struct AppSettings;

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

public slots:
    void action_toggled(bool checked);
    void set_style(const QString &styleName);
    void edit_font_changed(const QFont &font);
    void edit_font_changed_props();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_actions();
    void load_settings();
    void save_settings() const;
    void apply_default_settings();
    void apply_font_everywhere(const QFont &font);
    void load_style_page();
    void apply_style_page();
    QFont edit_font(const QFont &family) const;

    Ui::MainWindow ui;
    QActionGroup *actions_ = nullptr;
    QHash<int, QWidget *> pages_;

    RememberedPaneSizes workspace_sizes_ { 3 };
    RememberedPaneSizes params_sizes_ { 2 };
    RememberedPaneSizes stage_sizes_ { 1 };
    std::array<PaneSizeOwner *, 3> pane_owners_ { { &workspace_sizes_, &params_sizes_, &stage_sizes_ } };
};
