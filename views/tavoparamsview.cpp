/*
 * Polls a channel's parameters once a second while its session is open and the table is visible,
 * and lets a few of them be edited. channel_session starts or stops the timer, each tick asks the
 * source for the labelled codes, and the reports return through channel_param_changed, which
 * creates a row on the first report and updates it afterwards. Writes go straight to the source
 * and leave the table alone, so a new value appears only when it is reported.
 */
#include "tavoparamsview.h"

#include "param_code.h"
#include "tavoconnectivity.h"
#include "tavoparamedit.h"

#include <QMessageBox>
#include <QtEndian>

TavoParamsView::TavoParamsView(QWidget *parent)
    : TavoChannelWidget(parent)
{
    ui.setupUi(this);
    ui.tavo_params->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui.tavo_params->sortByColumn(0, Qt::AscendingOrder);
    // This map is the request list, the display filter and the key for editing at once: a code
    // added here is polled and shown, and one left out is ignored. A double click finds its
    // parameter by the label text, so the labels of editable parameters must stay distinct.
    labels = {
        { tavo::param_current, tr("Ток") },
        { tavo::param_current_limit, tr("Ограничение тока") },
        { tavo::param_voltage, tr("Напряжение") },
        { tavo::param_voltage_limit, tr("Ограничение напряжения") },
        { tavo::param_capacity, tr("Ёмкость") },
        { tavo::param_stage_number, tr("Номер этапа") },
        { tavo::param_cycle_number, tr("Номер цикла") },
        { tavo::param_temperature, tr("Температура") },
        { tavo::param_electrolyte_voltage, tr("Напряжение на электролитах") },
        { tavo::param_fans, tr("Вентиляторы") },
        { tavo::param_output_power, tr("Выходная мощность") },
        { tavo::param_max_voltage, tr("Макс. напряжение") },
        { tavo::param_max_current, tr("Макс. ток") },
        { tavo::param_max_discharge_current, tr("Макс. ток разряда") },
        { tavo::param_unit_version, tr("Версия блока") },
        { tavo::param_unit_modification, tr("Модификация блока") },
        { tavo::param_fw_version, tr("Версия ПО") },
        { tavo::param_max_discharge_power, tr("Макс. мощность разряда") },
        { tavo::param_fw_modification, tr("Модификация ПО") },
        { tavo::param_max_charge_power, tr("Макс. мощность заряда") },
        { tavo::param_hv_bus_voltage, tr("Напряжение высоковольтной шины") },
        { tavo::param_mains_voltage, tr("Напряжение питающей сети") },
        { tavo::param_consumed_current, tr("Потребляемый ток") },
        { tavo::param_restart_count, tr("Количество перезапусков") },
        { tavo::param_restart_timeout, tr("Таймаут перезапуска") },
        { tavo::param_protection_limit, tr("Предел срабатывания защиты") },
        { tavo::param_load_break_off, tr("Отключить контроль обрыва нагрузки") },
        { tavo::param_load_break_timeout, tr("Таймаут обрыва нагрузки") },
    };
    refresh_timer.setInterval(refresh_interval);
    connect(&refresh_timer, &QTimer::timeout, this, &TavoParamsView::request);
    connect(ui.pushButtonService, &QPushButton::clicked, this, &TavoParamsView::serviceMode);
}

const QList<TavoParamsView::editable_t> &TavoParamsView::editable_params()
{
    // Each entry gives code, maximum and bytes written. The byte count must be able to hold the
    // maximum: 600000 is 0x0927C0, needs three bytes and is sent in four, while 255 fits in one.
    static const QList<editable_t> list {
        { tavo::param_restart_count, 255, 4 },
        { tavo::param_restart_timeout, 600000, 4 },
        { tavo::param_protection_limit, 255, 1 },
        { tavo::param_load_break_off, 1, 1 },
        { tavo::param_load_break_timeout, 60000, 4 },
    };
    return list;
}

bool TavoParamsView::session_open() const
{
    // Only the low byte decides: a session value of 0x0100 counts as closed.
    return m_source && m_channel != 0 && (m_source->session_value(m_channel) & 0xFF) != 0;
}

void TavoParamsView::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    if (m_source && channel == m_channel) {
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            const int code = it.key();
            const auto label = labels.constFind(code);
            if (label == labels.cend())
                continue;
            QTreeWidgetItem *row = rows.value(code);
            if (!row) {
                // The tree owns the row; the map keeps a plain pointer for finding it by code.
                row = new QTreeWidgetItem(ui.tavo_params, { *label });
                rows.insert(code, row);
            }
            // Shown at once, the first report included.
            row->setText(1, m_source->param_value(m_channel, code).toString());
        }
    }
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoParamsView::request()
{
    if (!m_source || m_channel == 0)
        return;
    // A session that closed without a word (the link went) ends the refresh; its reopening starts it again.
    if (!session_open()) {
        refresh_timer.stop();
        return;
    }
    // One byte per code, all in a single request, so a code has to fit in 8 bits.
    QByteArray codes;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        codes.append(char(quint8(it.key())));
    m_source->request_params(m_channel, codes);
}

// Each refresh asks for every labelled code; on a link shared by many channels that time is spent only while
// someone can see the answers.
void TavoParamsView::channel_session(uint channel)
{
    if (!m_source || channel != m_channel)
        return;
    if (session_open() && isVisible()) {
        refresh_timer.start();
        // Asked at once, so that the table does not stay empty until the first tick.
        request();
    } else {
        refresh_timer.stop();
    }
}

void TavoParamsView::showEvent(QShowEvent *event)
{
    TavoChannelWidget::showEvent(event);
    // The widget already counts as visible during its show event, so the check in channel_session
    // passes.
    if (m_source && m_channel != 0)
        channel_session(m_channel);
}

void TavoParamsView::hideEvent(QHideEvent *event)
{
    refresh_timer.stop();
    TavoChannelWidget::hideEvent(event);
}

void TavoParamsView::update_controls()
{
    if (!m_source || m_channel == 0)
        return;
    channel_session(m_channel);
    // Shows what the source already holds without waiting for the answers.
    channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoParamsView::clear_controls()
{
    refresh_timer.stop();
    ui.tavo_params->clear();
    // clear() on the tree has deleted the rows, so the pointers must go too, or the next report
    // would write through a dangling one.
    rows.clear();
}

void TavoParamsView::serviceMode()
{
    if (!session_open()) {
        QMessageBox::information(this, tr("Внимание!"), tr("Нет канала для передачи"), QMessageBox::Ok);
        return;
    }
    const auto answer = QMessageBox::question(
        this, tr("Сервисный режим"), tr("Перевести устройство в сервисный режим ?"), QMessageBox::Yes | QMessageBox::No);
    // The session may have closed while the question was open.
    if (answer != QMessageBox::Yes || !session_open())
        return;
    m_source->write_param(m_channel, tavo::param_service_mode, QByteArray(1, char(0xAA)));
}

// Connected by its name when setupUi runs, so renaming the slot or the widget would silently break
// the link.
void TavoParamsView::on_tavo_params_itemDoubleClicked(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    for (const editable_t &param : editable_params()) {
        // Rows that match no editable parameter fall through the loop and nothing opens.
        if (item->text(0) != labels.value(param.code))
            continue;
        TavoParamEdit dialog(this);
        // The maximum comes before the value, which would otherwise be clamped to the spin box's
        // previous limit.
        dialog.set_maximum(param.maximum);
        dialog.set_title(item->text(0));
        bool number = false;
        const uint shown = item->text(1).toUInt(&number, 10);
        // Text that is not a plain unsigned number, an empty cell included, starts the dialog at
        // 0.
        dialog.set_value(number ? int(shown) : 0);
        // exec() runs its own event loop, so the session may have closed while the dialog was
        // open.
        if (dialog.exec() != QDialog::Accepted || !session_open())
            return;
        QByteArray bytes(4, '\0');
        // With the low byte first, cutting to the parameter's size drops only high bytes: 300 in
        // four bytes is 2C 01 00 00, and 1 in one byte is 01.
        qToLittleEndian(quint32(dialog.value()), bytes.data());
        m_source->write_param(m_channel, quint8(param.code), bytes.left(param.bytes));
        return;
    }
}
