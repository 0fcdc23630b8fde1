/*
 * Edits the list of methods held in a charger module next to the method library. Each row of the
 * module's list carries its full method under role_method, and that copy is what an upload sends.
 * A download is a chain: method_download asks for index 0, and each report handled in
 * channel_param_changed adds a row and asks for the next index until the module repeats itself or
 * the index runs out. An upload writes the rows and then downloads again, so the list ends up
 * showing what the module reports. Rebinding drops both the list and a read in progress.
 */
#include "tavodevmethods.h"

#include "devicecodec.h"
#include "method_wire.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QSignalBlocker>
#include <QTextCodec>
#include <QThread>

#include <algorithm>

namespace {

QString method_name(const tavo::method_t &m)
{
    // The search stops at the field's size, so a name that fills it with no terminator is still
    // read within bounds.
    const char *end = std::find(m.name, m.name + tavo::method_t::name_size, '\0');
    const QByteArray bytes(m.name, int(end - m.name));
    QTextCodec *codec = device_codec();
    // Without a device codec the bytes are decoded in the system's local encoding.
    return codec ? codec->toUnicode(bytes) : QString::fromLocal8Bit(bytes);
}

} // namespace

TavoDevMethods::TavoDevMethods(QWidget *parent)
    : TavoChannelWidget(parent)
{
    ui.setupUi(this);
    ui.spr_methods->editable = true;
    // The cast gives both entries one type, which the braced list needs.
    for (QTreeWidget *tree : { static_cast<QTreeWidget *>(ui.spr_methods), ui.dev_methods }) {
        connect(tree, &QTreeWidget::itemClicked, this, &TavoDevMethods::method_clicked);
        connect(tree, &QTreeWidget::currentItemChanged, this, &TavoDevMethods::method_changed);
        connect(tree, &QTreeWidget::itemSelectionChanged, this, &TavoDevMethods::update_buttons);
    }
    // The model reports rows that come and go without a click, such as those a download adds.
    connect(ui.dev_methods->model(), &QAbstractItemModel::rowsInserted, this, &TavoDevMethods::update_buttons);
    connect(ui.dev_methods->model(), &QAbstractItemModel::rowsRemoved, this, &TavoDevMethods::update_buttons);
    connect(ui.bAdd, &QPushButton::clicked, this, &TavoDevMethods::method_add);
    connect(ui.bRemove, &QPushButton::clicked, this, &TavoDevMethods::method_remove);
    connect(ui.bDownload, &QPushButton::clicked, this, &TavoDevMethods::method_download);
    connect(ui.bUpload, &QPushButton::clicked, this, &TavoDevMethods::method_upload);
    // Nothing to read from or write to until a channel is bound.
    ui.bDownload->setEnabled(false);
    ui.bUpload->setEnabled(false);
}

bool TavoDevMethods::entry_method(const QTreeWidgetItem *item, tavo::method_full_t &out)
{
    // A null item or a row without a stored method returns false and leaves out untouched.
    const QVariant value = item ? item->data(0, role_method) : QVariant();
    if (!value.canConvert<tavo::method_full_t>())
        return false;
    out = value.value<tavo::method_full_t>();
    return true;
}

void TavoDevMethods::refresh_library()
{
    if (!m_source || m_channel == 0)
        return;
    // Closed before it is opened again, with the mode the channel has now.
    ui.spr_methods->close_library();
    ui.spr_methods->open_library(m_source->channel_mode(m_channel), true);
}

void TavoDevMethods::update_buttons()
{
    // Without a channel the buttons stay as they are, so selecting a library row cannot enable
    // them on an unbound view.
    if (!m_source || m_channel == 0)
        return;
    ui.bRemove->setEnabled(!ui.dev_methods->selectedItems().isEmpty());
    ui.bAdd->setEnabled(!ui.spr_methods->selectedItems().isEmpty());
}

void TavoDevMethods::method_clicked(QTreeWidgetItem *, int)
{
    update_buttons();
}

void TavoDevMethods::method_changed(QTreeWidgetItem *, QTreeWidgetItem *)
{
    update_buttons();
}

void TavoDevMethods::method_add()
{
    // New rows are gathered here and enter the tree together at the end, so the duplicate check
    // has to search this list as well as the tree.
    QList<QTreeWidgetItem *> added;
    const QList<QTreeWidgetItem *> selected = ui.spr_methods->selectedItems();
    for (QTreeWidgetItem *item : selected) {
        if (TavoMethodsTree::item_kind_of(item) != TavoMethodsTree::item_method)
            continue;
        // Duplicates are judged by id alone: with 3 and 5 listed and 5 and 7 selected, 7 is added
        // and 5 is skipped and stays selected.
        const uint id = item->data(0, TavoMethodsTree::role_id).toUInt();
        const auto same = [id](const QTreeWidgetItem *entry) {
            return entry->data(0, TavoMethodsTree::role_id).toUInt() == id;
        };
        bool listed = std::any_of(added.cbegin(), added.cend(), same);
        for (int i = 0; i < ui.dev_methods->topLevelItemCount() && !listed; ++i)
            listed = same(ui.dev_methods->topLevelItem(i));
        if (listed)
            continue;
        QTreeWidgetItem *copy = ui.spr_methods->clone_item(item, nullptr);
        // Marker, cycles and id get starting values first, because get_method may fill in just
        // part of the method.
        tavo::method_full_t method;
        method.method.marker = tavo::method_t::marker_value;
        method.method.cycles = 1;
        method.method.id = tavo::method_t::no_id;
        // A method the library cannot read whole still goes with what was filled in.
        ui.spr_methods->get_method(item, method, device_codec(), nullptr);
        copy->setData(0, role_method, QVariant::fromValue(method));
        // Deselecting fires update_buttons but does not disturb the loop, which walks its own copy
        // of the selection.
        item->setSelected(false);
        added.append(copy);
    }
    ui.dev_methods->addTopLevelItems(added);
    update_buttons();
}

void TavoDevMethods::method_remove()
{
    // Deleting an item also takes it out of its tree. The module is not told until the next
    // upload.
    qDeleteAll(ui.dev_methods->selectedItems());
    update_buttons();
}

void TavoDevMethods::clear_list()
{
    // Holds back the tree's own selection and current-item signals while it empties, so callers
    // set the buttons themselves afterwards.
    const QSignalBlocker blocker(ui.dev_methods);
    ui.dev_methods->clear();
}

void TavoDevMethods::stop_reading()
{
    m_reading = false;
    // The source and channel are forgotten with the flag, so a late report no longer matches a
    // read.
    m_read_source = nullptr;
    m_read_channel = 0;
}

void TavoDevMethods::method_download()
{
    // An earlier read is dropped before the list is emptied, so its reports cannot mix with the
    // new rows.
    stop_reading();
    clear_list();
    update_buttons();
    if (!m_source || m_channel == 0)
        return;
    // The read is recorded before the request goes out, so a report delivered during the call
    // would already be accepted.
    m_reading = true;
    m_read_source = m_source;
    m_read_channel = m_channel;
    m_source->request_eprom_method(m_channel, 0);
}

void TavoDevMethods::method_upload()
{
    if (!m_source || m_channel == 0)
        return;
    m_source->write_param(m_channel, tavo::param_mode, QByteArray(1, char(7)));
    // Blocks the calling thread between the mode write and the first method; the view does not
    // respond meanwhile.
    QThread::msleep(upload_settle_ms);
    for (int i = 0; i < ui.dev_methods->topLevelItemCount(); ++i) {
        tavo::method_full_t method;
        if (entry_method(ui.dev_methods->topLevelItem(i), method))
            m_source->write_method(m_channel, method);
    }
    // Must follow the loop, because it clears the rows the loop sends.
    method_download();
}

void TavoDevMethods::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    // Method reports outside a read are someone else's (or an old read's) and build nothing.
    if (reading() && m_read_source == m_source && channel == m_read_channel
        && params.contains(tavo::param_eprom_method)) {
        // The report signals that a method has arrived; its content is fetched from the source.
        // With three methods stored, indexes 0, 1 and 2 add rows, index 3 brings the third again,
        // and the read ends with three rows.
        const tavo::method_full_t reported = m_read_source->channel_method(m_read_channel, true);
        const int count = ui.dev_methods->topLevelItemCount();
        tavo::method_full_t last;
        // A module past the end of its memory repeats the last method: the read is complete.
        const bool repeated = count > 0 && entry_method(ui.dev_methods->topLevelItem(count - 1), last)
            && tavo::method_to_wire(last) == tavo::method_to_wire(reported);
        if (repeated) {
            stop_reading();
        } else {
            QTreeWidgetItem *entry = ui.spr_methods->make_item(
                method_name(reported.method), TavoMethodsTree::item_method, reported.method.id, false);
            entry->setData(0, role_method, QVariant::fromValue(reported));
            // Adding the row fires rowsInserted and so update_buttons before the next index is
            // requested.
            ui.dev_methods->addTopLevelItem(entry);
            // The index travels as one byte; a memory that never repeats ends there.
            const int next = ui.dev_methods->topLevelItemCount();
            // With 255 rows the next index is 255 and still fits; with 256 the cast to quint8
            // would give 0 and start the read over.
            if (next > 0xFF)
                stop_reading();
            // Whatever the new row set off may have ended the read (a rebinding clears the list).
            if (reading())
                m_read_source->request_eprom_method(m_read_channel, quint8(next));
        }
    }
    // The base class gets every report, whether or not it belonged to a read.
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoDevMethods::update_controls()
{
    if (!m_source || m_channel == 0)
        return;
    ui.spr_methods->open_library(m_source->channel_mode(m_channel), true);
    // Reading and writing need just a bound channel, while adding and removing also depend on a
    // selection, which update_buttons checks.
    ui.bDownload->setEnabled(true);
    ui.bUpload->setEnabled(true);
    update_buttons();
}

// A new binding starts empty: the module's memory is read only when the operator asks.
void TavoDevMethods::clear_controls()
{
    // Ended before the list is cleared, so a report still on its way adds no row to the new
    // binding.
    stop_reading();
    clear_list();
    // Covers every push button below this widget, nested ones included; update_controls turns on
    // those that apply once a channel is bound.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setEnabled(false);
}
