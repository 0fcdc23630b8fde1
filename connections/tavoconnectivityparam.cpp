/*
 * Keeps a tree of top-level connection rows with channel rows below them in step with the
 * TavoConnectivity objects they stand for. Selecting a row drives the rest:
 * on_tw_connectivity_currentItemChanged rebinds the monitor and, while the edit panel is visible,
 * loads the matching page and sets the buttons. Edits reach the connection through the tree's
 * itemChanged or through the slot of the widget used. The same signals fire when code fills a
 * widget, so the loading code blocks them where a value would be written back. Rows last only
 * while the page is shown and are rebuilt from TavoConnectivity::connectivities().
 */
#include "tavoconnectivityparam.h"

#include "qmultiiodev.h"
#include "tavoconnectivity.h"
#include "zcp_item_delegate.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

using tavo::TavoConnectivity;

namespace {

// These values are kept in each tool button's tb_func_id property. Zero stays free, since a
// missing property reads as 0 and must select no tool.
enum ToolId { NewConnection = 1, AddChannel = 2, Remove = 3 };

// Both columns of a row count as editable here; whether an editor really opens for a cell is
// decided in zcp_item_delegate::createEditor.
const Qt::ItemFlags row_flags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

// A top-level row gives itself and null gives null, so callers may pass currentItem() unchecked.
const QTreeWidgetItem *top_row(const QTreeWidgetItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return item;
}

} // namespace

TavoConnectivityParam::TavoConnectivityParam(QWidget *parent)
    : QWidget(parent)
{
    // The slots named on_widget_signal have no connect() below: setupUi joins them by object name,
    // so renaming such a slot alone silently disconnects it.
    ui.setupUi(this);

    const QScreen *screen = QGuiApplication::primaryScreen();
    // 96 dpi counts as 1.0; at 144 dpi the scale is 1.5 and a 24 pixel icon becomes 36. Without a
    // primary screen the designed sizes stay.
    const qreal scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    const QList<QToolButton *> tools = ui.tool_frame->findChildren<QToolButton *>();
    for (QToolButton *button : tools) {
        const QSize size = button->iconSize();
        button->setIconSize(QSize(qRound(size.width() * scale), qRound(size.height() * scale)));
    }
    QFont tree_font = ui.tw_connectivity->font();
    // The scaled weight is held within 0..99: 50 at a scale of 1.5 gives 75, while at 2.0 it gives
    // 100 and is cut to 99.
    tree_font.setWeight(qBound(0, int(tree_font.weight() * scale), 99));
    ui.tw_connectivity->setFont(tree_font);
    ui.tw_connectivity->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui.tw_connectivity->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Stretching the last section would override the ResizeToContents mode just set for column 1.
    ui.tw_connectivity->header()->setStretchLastSection(false);

    {
        const QSignalBlocker blocker(ui.channel_type);
        for (int mode : { 0, 1 })
            ui.channel_type->addItem(TavoConnectivity::mode_name(mode), mode);
    }
    ui.splitter->setStretchFactor(0, 0);
    ui.splitter->setStretchFactor(1, 1);
    // Wide enough for a connection's name and string side by side.
    ui.tw_connectivity->setMinimumWidth(qRound(520 * scale));
    ui.spinBoxSendInterval->setMaximumWidth(qRound(160 * scale));
    ui.spinBoxReplyTimeout->setMaximumWidth(qRound(160 * scale));

    ui.conn_params->set_type_enabled(QMultiIODev::conn_udp, false);
    ui.conn_params->show_apply(true);
    ui.conn_params->show_undo(true);
    connect(ui.conn_params, &mutli_iodev_params::param_apply, this, &TavoConnectivityParam::conn_param_apply);
    connect(ui.conn_params, &mutli_iodev_params::param_undo, this, &TavoConnectivityParam::conn_param_undo);

    // Ids are handed out by position, so the button list below must keep the order of ToolId.
    int id = NewConnection;
    for (QToolButton *button : { ui.tbNewConn, ui.tbAddChannel, ui.tbRemove }) {
        button->setProperty("tb_func_id", id++);
        connect(button, &QToolButton::clicked, this, &TavoConnectivityParam::tool_buttons_clicked);
    }

    // A view does not own its delegate; the parent passed here is what deletes it.
    ui.tw_connectivity->setItemDelegate(new zcp_item_delegate(this));
}

// The climb to the top row is essential: column 0 of a channel row holds the mode under the same
// role, not a connection pointer.
TavoConnectivity *TavoConnectivityParam::row_connection(const QTreeWidgetItem *item)
{
    const QTreeWidgetItem *top = top_row(item);
    return top ? qvariant_cast<TavoConnectivity *>(top->data(0, role_value)) : nullptr;
}

// A connection row stores nothing under this role in column 1, so it also yields 0, the value used
// for no channel.
quint16 TavoConnectivityParam::row_channel(const QTreeWidgetItem *item)
{
    if (!item)
        return 0;
    bool ok = false;
    const uint number = item->data(1, role_value).toUInt(&ok);
    return ok ? quint16(number) : 0;
}

QTreeWidgetItem *TavoConnectivityParam::current_channel_row() const
{
    QTreeWidgetItem *item = ui.tw_connectivity->currentItem();
    return item && item->parent() ? item : nullptr;
}

void TavoConnectivityParam::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (ui.tw_connectivity->topLevelItemCount() == 0)
        fill_tree();
}

// The rows hold plain connection pointers, so they are dropped while the page is hidden. The next
// showEvent finds an empty tree and fills it afresh, with the first connection current again.
void TavoConnectivityParam::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    ui.tw_connectivity->clear();
}

// Rows are built outside the tree and added in one call. Making the first one current runs the
// selection handler; with no connections nothing would trigger it, so the buttons are set
// directly.
void TavoConnectivityParam::fill_tree()
{
    QList<QTreeWidgetItem *> rows;
    const QList<TavoConnectivity *> all = TavoConnectivity::connectivities();
    for (TavoConnectivity *conn : all) {
        QTreeWidgetItem *row = connection_row(conn);
        const QList<quint16> channels = conn->channels();
        for (quint16 channel : channels)
            channel_row(row, channel);
        rows << row;
    }
    ui.tw_connectivity->addTopLevelItems(rows);
    if (!rows.isEmpty())
        ui.tw_connectivity->setCurrentItem(rows.first());
    else
        update_buttons();
}

QTreeWidgetItem *TavoConnectivityParam::connection_row(TavoConnectivity *conn) const
{
    auto *row = new QTreeWidgetItem;
    row->setFlags(row_flags);
    row->setData(0, role_value, QVariant::fromValue(conn));
    row->setText(0, conn->name());
    row->setText(1, conn->connection_string());
    return row;
}

// The new row always hangs under the top-level row, even if parent is itself a channel row.
// Signals are blocked because filling a row already in the tree would raise itemChanged and send
// half-filled data to the connection. The channel must already exist in the connection, as its
// settings are read back from there.
QTreeWidgetItem *TavoConnectivityParam::channel_row(QTreeWidgetItem *parent, quint16 channel)
{
    const QSignalBlocker blocker(ui.tw_connectivity);
    TavoConnectivity *conn = row_connection(parent);
    auto *row = new QTreeWidgetItem(const_cast<QTreeWidgetItem *>(top_row(parent)));
    row->setFlags(row_flags);
    const int mode = conn ? conn->channel_mode(channel) : 0;
    row->setText(0, TavoConnectivity::mode_name(mode));
    row->setData(0, role_value, mode);
    row->setText(1, QString::number(channel));
    row->setData(1, role_value, uint(channel));
    if (conn) {
        row->setData(0, role_box_number, conn->box_number(channel));
        row->setData(0, role_device_number, conn->device_number(channel));
        row->setData(0, role_color, conn->channel_color(channel));
    }
    return row;
}

void TavoConnectivityParam::select_connection(TavoConnectivity *conn, quint16 channel)
{
    for (int i = 0; i < ui.tw_connectivity->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = ui.tw_connectivity->topLevelItem(i);
        if (row_connection(top) != conn)
            continue;
        // The connection row becomes current first, so an unknown channel number still leaves the
        // right connection selected.
        ui.tw_connectivity->setCurrentItem(top);
        top->setExpanded(true);
        if (channel == 0)
            return;
        for (int c = 0; c < top->childCount(); ++c) {
            if (row_channel(top->child(c)) == channel) {
                ui.tw_connectivity->setCurrentItem(top->child(c));
                return;
            }
        }
        return;
    }
}

// A channel row locks the connection form, and Remove stays off for a connection's last channel.
// With no current row only the New button, which is not touched here, keeps its state.
void TavoConnectivityParam::update_buttons()
{
    const QTreeWidgetItem *current = ui.tw_connectivity->currentItem();
    if (current && current->parent()) {
        ui.conn_params->setEnabled(false);
        ui.tbAddChannel->setEnabled(true);
        ui.tbRemove->setEnabled(current->parent()->childCount() > 1);
    } else {
        const bool any = current != nullptr;
        ui.conn_params->setEnabled(any);
        ui.tbAddChannel->setEnabled(any);
        ui.tbRemove->setEnabled(any);
    }
}

// The monitor follows the selection even while the edit panel is hidden; pages and buttons do not.
// When no row is left, the page shown stays and only the buttons change.
void TavoConnectivityParam::on_tw_connectivity_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    updateMonitor();
    if (!edit_panel_visible() || current == previous)
        return;
    if (current && current->parent()) {
        ui.conn_stacked->setCurrentWidget(ui.channel_page);
        load_channel_page(current);
    } else if (current) {
        ui.conn_stacked->setCurrentWidget(ui.conn_page);
        load_connection_page(current);
    }
    update_buttons();
}

void TavoConnectivityParam::load_channel_page(const QTreeWidgetItem *item)
{
    // Only the editing widgets: blocking a combo box's inner parts keeps it from showing its new item.
    const QSignalBlocker type(ui.channel_type);
    const QSignalBlocker box(ui.spinBoxBoxNumber);
    const QSignalBlocker device(ui.spinBoxDeviceNumber);
    const QSignalBlocker color(ui.pushButtonColor);
    // A mode missing from the list makes findData return -1, which leaves the box without a
    // selection.
    ui.channel_type->setCurrentIndex(ui.channel_type->findData(item->data(0, role_value).toInt()));
    ui.spinBoxBoxNumber->setValue(item->data(0, role_box_number).toInt());
    ui.spinBoxDeviceNumber->setValue(item->data(0, role_device_number).toInt());
    show_color(item->data(0, role_color).toString());
}

void TavoConnectivityParam::load_connection_page(const QTreeWidgetItem *item)
{
    TavoConnectivity *conn = row_connection(item);
    ui.conn_params->set_connection_string(conn ? conn->connection_string() : QString());
    // Without the blockers setValue would call the valueChanged slots and write back to the
    // connection, including a value the spin box had clamped to its range.
    const QSignalBlocker pace_blocker(ui.spinBoxSendInterval);
    const QSignalBlocker timeout_blocker(ui.spinBoxReplyTimeout);
    ui.spinBoxSendInterval->setEnabled(conn != nullptr);
    ui.spinBoxReplyTimeout->setEnabled(conn != nullptr);
    if (conn) {
        ui.spinBoxSendInterval->setValue(conn->send_interval());
        ui.spinBoxReplyTimeout->setValue(conn->reply_timeout());
    }
}

// The property is the real store: on_pushButtonColor_clicked reads it back as the dialog's
// starting colour, while the style sheet only displays it.
void TavoConnectivityParam::show_color(const QString &color)
{
    ui.pushButtonColor->setProperty("color", color);
    ui.pushButtonColor->setStyleSheet(QStringLiteral("background-color: %1 ;").arg(color));
}

void TavoConnectivityParam::tool_buttons_clicked()
{
    switch (sender() ? sender()->property("tb_func_id").toInt() : 0) {
    case NewConnection:
        add_connection();
        break;
    case AddChannel:
        add_channel();
        break;
    case Remove:
        remove_current();
        break;
    default:
        break;
    }
    // The selection handler alone is not enough. When one of two channels is deleted, the current
    // row moves while both still count, so Remove would stay on; only now is the count 1.
    update_buttons();
}

void TavoConnectivityParam::add_connection()
{
    // With two connections present, the constructor gets "Tavo 2" and the displayed name ends in
    // 3.
    const int rows = ui.tw_connectivity->topLevelItemCount();
    auto *conn = new TavoConnectivity(QStringLiteral("Tavo %1").arg(rows));
    // As every connection read from the file has it.
    conn->set_session_id(TavoConnectivity::default_session_id);
    QTreeWidgetItem *row = connection_row(conn);
    const QString name = tr("Соединение - %1").arg(rows + 1);
    conn->set_name(name);
    row->setText(0, name);
    const QString conn_str = ui.conn_params->connection_string();
    row->setText(1, conn_str);
    // The string, taken from whatever the form shows, must be stored before the row becomes
    // current: load_connection_page then reads it back from the connection into the form.
    conn->set_connection_string(conn_str);
    {
        const QSignalBlocker blocker(ui.tw_connectivity);
        ui.tw_connectivity->addTopLevelItem(row);
    }
    ui.tw_connectivity->setCurrentItem(row);
    // The connection row stays current: its channel page is not brought up only to be hidden again.
    add_channel(false);
}

void TavoConnectivityParam::add_channel(bool make_current)
{
    QTreeWidgetItem *current = ui.tw_connectivity->currentItem();
    TavoConnectivity *conn = row_connection(current);
    if (!conn)
        return;
    const QList<quint16> present = conn->channels();
    // Numbering continues after the highest channel and does not fill gaps: 1, 2 and 5 are
    // followed by 6, and an empty connection starts at 1.
    const int highest = present.isEmpty() ? 0 : *std::max_element(present.begin(), present.end());
    if (highest > max_channel_number)
        return;
    const quint16 number = quint16(highest + 1);
    conn->add_channel(number, 1);
    QTreeWidgetItem *parent = const_cast<QTreeWidgetItem *>(top_row(current));
    QTreeWidgetItem *row = channel_row(parent, number);
    parent->setExpanded(true);
    if (make_current)
        ui.tw_connectivity->setCurrentItem(row);
}

void TavoConnectivityParam::remove_current()
{
    QTreeWidgetItem *current = ui.tw_connectivity->currentItem();
    TavoConnectivity *conn = row_connection(current);
    if (!current)
        return;
    if (current->parent()) {
        if (current->parent()->childCount() < 2 || !conn)
            return;
        // The number is read from the row, so the row has to be deleted after this call.
        conn->remove_channel(row_channel(current));
        delete current;
        return;
    }
    if (conn) {
        // Until the row is deleted below it still holds this pointer, so nothing in between may
        // look up the connection through it.
        conn->stop();
        delete conn;
    }
    delete current;
}

// Receives in-place edits as well as setData and setText calls from the slots below. A change to
// any role of a channel's column 0 sends the mode again; a connection's column 1 is ignored, so
// its string has to be set by the caller.
void TavoConnectivityParam::on_tw_connectivity_itemChanged(QTreeWidgetItem *item, int column)
{
    TavoConnectivity *conn = row_connection(item);
    if (!conn)
        return;
    const bool channel_row = item->parent() != nullptr;
    if (column == 0 && channel_row)
        conn->set_channel_mode(row_channel(item), item->data(0, role_value).toInt());
    else if (column == 0)
        conn->set_name(item->text(0));
    else if (column == 1 && channel_row)
        renumber(item);
    // Brings the open channel page in line with an edit made in the tree.
    if (channel_row && edit_panel_visible() && item == ui.tw_connectivity->currentItem())
        load_channel_page(item);
}

// Acts only once the delegate has written role_old_number; its earlier writes of text and number
// also arrive here and return at once. That role equals role_box_number in value and differs only
// by column. The caller has made sure that the row has a connection.
void TavoConnectivityParam::renumber(QTreeWidgetItem *item)
{
    TavoConnectivity *conn = row_connection(item);
    const uint new_number = item->data(1, role_value).toUInt();
    bool ok = false;
    const uint old_number = item->data(1, role_old_number).toUInt(&ok);
    if (!ok || old_number == 0)
        return;
    if (old_number == new_number) {
        // A pending mark left behind would make the next renumbering find a stale old number.
        const QSignalBlocker blocker(ui.tw_connectivity);
        item->setData(1, role_old_number, QVariant());
        return;
    }
    uint result = old_number;
    // Zero, a number above 65535 or one in use keeps the old number: with channels 1, 2 and 3,
    // turning 3 into 2 leaves the connection alone and the row shows 3 again.
    if (new_number != 0 && new_number <= 0xFFFF && !conn->has_channel(quint16(new_number))) {
        const auto from = quint16(old_number);
        const auto to = quint16(new_number);
        // The channel keeps everything it was configured with, only its number changes.
        const QPair<double, double> limits = conn->cell_limits(from);
        const int box = conn->box_number(from);
        const int device = conn->device_number(from);
        const QString color = conn->channel_color(from);
        // Any further channel setting must be copied the same way: read before this removal and
        // written after add_channel.
        conn->remove_channel(from);
        conn->add_channel(to, item->data(0, role_value).toInt());
        conn->set_cell_limits(to, limits.first, limits.second);
        conn->set_box_number(to, box);
        conn->set_device_number(to, device);
        conn->set_channel_color(to, color);
        result = new_number;
    }
    const QSignalBlocker blocker(ui.tw_connectivity);
    item->setData(1, role_old_number, QVariant());
    // Must be in place before updateMonitor, which takes the channel number from the row.
    item->setData(1, role_value, result);
    item->setText(1, QString::number(result));
    if (item == ui.tw_connectivity->currentItem())
        updateMonitor();
}

void TavoConnectivityParam::on_channel_type_currentIndexChanged(int)
{
    QTreeWidgetItem *row = current_channel_row();
    if (!row)
        return;
    const int mode = ui.channel_type->currentData().toInt();
    // No call to the connection is needed, since itemChanged passes the mode on. The role is
    // written before the text so that both signals find the new mode.
    row->setData(0, role_value, mode);
    row->setText(0, TavoConnectivity::mode_name(mode));
}

void TavoConnectivityParam::on_spinBoxBoxNumber_valueChanged(int arg1)
{
    QTreeWidgetItem *row = current_channel_row();
    if (!row)
        return;
    row->setData(0, role_box_number, arg1);
    // Needed besides setData, because itemChanged forwards only the mode for column 0.
    if (TavoConnectivity *conn = row_connection(row))
        conn->set_box_number(row_channel(row), arg1);
}

void TavoConnectivityParam::on_spinBoxDeviceNumber_valueChanged(int arg1)
{
    QTreeWidgetItem *row = current_channel_row();
    if (!row)
        return;
    row->setData(0, role_device_number, arg1);
    if (TavoConnectivity *conn = row_connection(row))
        conn->set_device_number(row_channel(row), arg1);
}

void TavoConnectivityParam::on_pushButtonColor_clicked()
{
    QTreeWidgetItem *row = current_channel_row();
    if (!row)
        return;
    const QColor color = QColorDialog::getColor(
        QColor(ui.pushButtonColor->property("color").toString()), nullptr, QString(), QColorDialog::ColorDialogOptions());
    // A cancelled dialog returns an invalid colour, and the old one stays.
    if (!color.isValid())
        return;
    const QString name = color.name(QColor::HexRgb);
    show_color(name);
    row->setData(0, role_color, name);
    if (TavoConnectivity *conn = row_connection(row))
        conn->set_channel_color(row_channel(row), name);
}

void TavoConnectivityParam::on_spinBoxSendInterval_valueChanged(int arg1)
{
    QTreeWidgetItem *current = ui.tw_connectivity->currentItem();
    if (current && !current->parent()) {
        if (TavoConnectivity *conn = row_connection(current))
            conn->set_send_interval(arg1);
    }
}

void TavoConnectivityParam::on_spinBoxReplyTimeout_valueChanged(int arg1)
{
    QTreeWidgetItem *current = ui.tw_connectivity->currentItem();
    if (current && !current->parent()) {
        if (TavoConnectivity *conn = row_connection(current))
            conn->set_reply_timeout(arg1);
    }
}

// Works from the top-level row, so a current channel row would lead to its connection too.
// configureApply is emitted even when there is no connection to change.
void TavoConnectivityParam::conn_param_apply()
{
    QTreeWidgetItem *top = const_cast<QTreeWidgetItem *>(top_row(ui.tw_connectivity->currentItem()));
    if (TavoConnectivity *conn = row_connection(top)) {
        const QString conn_str = ui.conn_params->connection_string();
        top->setText(1, conn_str);
        conn->set_connection_string(conn_str);
    }
    updateMonitor();
    emit configureApply();
}

// Refills the form from the string the connection holds, dropping edits not yet applied.
void TavoConnectivityParam::conn_param_undo()
{
    if (TavoConnectivity *conn = row_connection(ui.tw_connectivity->currentItem()))
        ui.conn_params->set_connection_string(conn->connection_string());
    updateMonitor();
}

// A connection row shows its first channel and a channel row its own. A connection without
// channels gives 0, and no current row gives a null connection with channel 0.
void TavoConnectivityParam::updateMonitor()
{
    const QTreeWidgetItem *current = ui.tw_connectivity->currentItem();
    TavoConnectivity *conn = row_connection(current);
    quint16 channel = 0;
    if (current)
        channel = row_channel(current->childCount() > 0 ? current->child(0) : current);
    ui.tavo_mon->bind(conn, channel, true);
}
