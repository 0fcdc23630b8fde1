#include "mainwindow.h"

#include "appsettings.h"
#include "devicecodec.h"
#include "paths.h"
#include "servicepassword.h"
#include "tavobasewidget.h"
#include "tavoconnectivity.h"

#include <QActionGroup>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QStyleFactory>

namespace {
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
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    ui.setupUi(this);

    const std::pair<QToolButton *, QAction *> buttons[] = {
        { ui.buttonReadyView, ui.actReadyView },
        { ui.buttonTavoView, ui.actTavoView },
        { ui.buttonTavoReport, ui.actTavoReport },
        { ui.buttonDevMeth, ui.actDevMethod },
        { ui.buttonParams, ui.actParams },
        { ui.buttonMethodEditor, ui.actMethod_Editor },
        { ui.buttonConfigure, ui.actConfigure },
        { ui.buttonStyle, ui.actStyle },
        { ui.buttonExit, ui.actExit },
    };
    for (const auto &[button, action] : buttons)
        button->setDefaultAction(action);

    QCoreApplication::setApplicationVersion(QStringLiteral("4.9"));
    setWindowTitle(caption());
    ui.statusBar->showMessage(caption());

    device_codec();

    setup_actions();

    const QStringList styles = QStyleFactory::keys();
    for (const QString &name : styles)
        ui.style_select->addItem(name);

    load_settings();

    if (tavo::TavoConnectivity::connectivity_count() == 0)
        tavo::TavoConnectivity::load_connections(app_file_path(QStringLiteral(".conn")));
    tavo::TavoConnectivity::start_all();

    connect(ui.style_select, &QComboBox::currentTextChanged, this, &MainWindow::set_style);
    connect(ui.fontComboBox, &QFontComboBox::currentFontChanged, this, &MainWindow::edit_font_changed);
    connect(ui.font_size, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::edit_font_changed_props);
    connect(ui.font_bold, &QCheckBox::clicked, this, &MainWindow::edit_font_changed_props);
    connect(ui.font_italic, &QCheckBox::clicked, this, &MainWindow::edit_font_changed_props);
    // The selector shows the saved style; make it the one in use too.
    set_style(ui.style_select->currentText());

    const QList<QDoubleSpinBox *> decimal_boxes = findChildren<QDoubleSpinBox *>();
    for (QDoubleSpinBox *box : decimal_boxes)
        box->installEventFilter(this);

    const int channel_count = tavo::TavoConnectivity::total_channel_count();
    (channel_count < 2 ? ui.actTavoView : ui.actReadyView)->setChecked(true);

    const QIcon icon(QStringLiteral(":/icons/icons/celvane.png"));
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

MainWindow::~MainWindow()
{
    save_settings();
    const QList<TavoBaseWidget *> views = findChildren<TavoBaseWidget *>();
    for (TavoBaseWidget *view : views)
        view->bind(nullptr, 0, true);
    // Each connection closes its open sessions before its link goes.
    tavo::TavoConnectivity::stop_all();
    QCoreApplication::processEvents();
    qDeleteAll(tavo::TavoConnectivity::connectivities());
}

QString MainWindow::caption() const
{
    return QStringLiteral("%1  v:%2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
}

PaneSizeOwner *MainWindow::pane_owner(PaneGroup group) const
{
    return pane_owners_[static_cast<size_t>(group)];
}

void MainWindow::set_pane_owner(PaneGroup group, PaneSizeOwner *owner)
{
    pane_owners_[static_cast<size_t>(group)] = owner;
}

void MainWindow::setup_actions()
{
    const std::pair<QAction *, QWidget *> table[] = {
        { ui.actReadyView, ui.tavo_ready },
        { ui.actTavoView, ui.tavo_view },
        { ui.actMethod_Editor, ui.method_editor_page },
        { ui.actConfigure, ui.conn_params_page },
        { ui.actStyle, ui.style_page },
        { ui.actDevMethod, ui.tavo_devmeth },
        { ui.actTavoReport, ui.tavo_report },
        { ui.actParams, ui.tavo_params },
        { ui.actExit, nullptr },
    };
    actions_ = new QActionGroup(this);
    actions_->setExclusive(true);
    int id = ReadyView;
    for (const auto &[action, page] : table) {
        actions_->addAction(action);
        action->setCheckable(true);
        action->setChecked(false);
        action->setProperty("action_id", id);
        if (page)
            pages_.insert(id, page);
        connect(action, &QAction::toggled, this, &MainWindow::action_toggled);
        ++id;
    }
}

void MainWindow::action_toggled(bool checked)
{
    const auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const int id = action->property("action_id").toInt();
    switch (id) {
    case Style:
        if (checked) {
            load_style_page();
            ui.stackedWidget->setCurrentWidget(ui.style_page);
        } else {
            apply_style_page();
        }
        break;
    case Exit:
        close();
        break;
    default:
        // The channel pages, the method editor and the connections editor bring their own
        // entry and exit steps with their widgets; until then entering shows the page.
        if (checked && pages_.contains(id))
            ui.stackedWidget->setCurrentWidget(pages_.value(id));
        break;
    }
}

void MainWindow::set_style(const QString &styleName)
{
    if (QStyleFactory::keys().contains(styleName, Qt::CaseSensitive))
        QApplication::setStyle(QStyleFactory::create(styleName));
}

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
    const QFontInfo info(font());
    const QList<QWidget *> controls = ui.style_frame->findChildren<QWidget *>();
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
    QCoreApplication::processEvents();
    apply_font_everywhere(edit_font(ui.fontComboBox->currentFont()));
    layout()->update();
}

void MainWindow::apply_font_everywhere(const QFont &font)
{
    QApplication::setFont(font);
    setFont(font);
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->setFont(font);
}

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
    set_service_password(settings.service_password);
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
    const QFontInfo info(font());
    settings.font = AppSettings::Font { info.family(), info.pixelSize(), info.weight() > QFont::Normal, info.italic() };
    settings.tavo_splitter_sizes = pane_owner(PaneGroup::Workspace)->pane_sizes();
    settings.params_splitter_sizes = pane_owner(PaneGroup::DeviceParams)->pane_sizes();
    settings.stages_splitter_sizes = pane_owner(PaneGroup::StageEditors)->pane_sizes();
    settings.service_password = service_password();
    // A failure keeps the previous file; there is no one left to tell at exit.
    settings.write(settings_file_path());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Comma || key->key() == Qt::Key_Period) {
            const QChar point = locale().decimalPoint();
            if (QChar(key->key()) != point) {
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
