/*
 * Draws the method of one channel as a tree of stages and keeps the current stage lit while the
 * channel reports progress. A full redraw goes through show_method, which fetches the method from
 * the source, fills the totals, adds a row per stage and lights the current one. Parameter changes
 * are routed by code, so a new stage number only repaints rows while a new method rebuilds the
 * tree. The lit stage is remembered as a number, not as a row pointer, because clearing the tree
 * deletes the rows.
 */
#include "tavomethodbase.h"

#include "manualmethod.h"
#include "methodname.h"
#include "param_code.h"
#include "rates.h"
#include "stagekinds.h"
#include "tavoconnectivity.h"
#include "ui_tavomethodbase.h"

#include <QHeaderView>

using namespace tavo;

namespace {

const QColor current_stage_colour(Qt::green);

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

QString two_digits(int value)
{
    // The width is a minimum: 5 becomes "05", while 123 would stay "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

void add_detail(QTreeWidgetItem *row, const QString &what, const QString &value)
{
    auto *child = new QTreeWidgetItem(row);
    child->setText(1, what);
    child->setText(2, value);
}

void paint_row(QTreeWidgetItem *item, const QBrush &brush)
{
    // Column 0 is left unpainted, which is why add_stage_row can take the normal brush from it.
    item->setBackground(1, brush);
    item->setBackground(2, brush);
    for (int i = 0; i < item->childCount(); ++i)
        paint_row(item->child(i), brush);
}

} // namespace

void set_edit_number(QLineEdit *edit, int number, int width, const QString &zero_text)
{
    if (number == 0 && !zero_text.isEmpty())
        edit->setText(zero_text);
    else
        edit->setText(QStringLiteral("%1").arg(number, width));
}

TavoMethodBase::TavoMethodBase(QWidget *parent)
    : TavoChannelWidget(parent)
    , ui(std::make_unique<Ui::TavoMethodBase>())
{
    ui->setupUi(this);
    QHeaderView *header = ui->tw_stages->header();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the general mode above, which would otherwise overwrite the setting of this
    // column.
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setStretchLastSection(true);
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares it.
TavoMethodBase::~TavoMethodBase() = default;

bool TavoMethodBase::is_bound() const
{
    // Channel 0 means that no channel is bound.
    return m_source && m_channel != 0;
}

void TavoMethodBase::set_details(bool on)
{
    if (on == m_details)
        return;
    m_details = on;
    ui->details_box->setVisible(on);
    ui->lb_method_name->setVisible(on);
}

void TavoMethodBase::showEvent(QShowEvent *event)
{
    TavoChannelWidget::showEvent(event);
    // Applied on each show, because set_details returns early when the flag does not change and so
    // leaves the widgets as the form made them.
    ui->details_box->setVisible(m_details);
    ui->lb_method_name->setVisible(m_details);
}

QTreeWidgetItem *TavoMethodBase::highlighted_stage() const
{
    // Stage numbers count from 1 and tree rows from 0, so stage 3 is row 2; 0 gives null.
    const int n = highlighted;
    if (n < 1 || n > ui->tw_stages->topLevelItemCount())
        return nullptr;
    return ui->tw_stages->topLevelItem(n - 1);
}

void TavoMethodBase::show_method()
{
    if (!is_bound())
        return;
    const method_full_t m = m_source->channel_method(m_channel);
    set_edit_number(ui->lb_stage_total, int(m.stages.size()), 2, infinity_text);
    set_edit_number(ui->lb_cycle_total, m.method.cycles, 2, infinity_text);
    ui->tw_stages->clear();
    ui->lb_time_limit->setText(method_time_limit_text(m.method));
    ui->lb_method_name->setText(method_name(m.method));
    for (const stage_t &stage : m.stages)
        add_stage_row(stage, m.method.voltage, m.method.current, m.method.capacity);
    // The old rows were deleted with their highlight, so the current stage has to be lit again
    // once the new ones exist.
    highlight_stage(m_source->param_value(m_channel, param_stage_number).toInt());
}

void TavoMethodBase::add_stage_row(const stage_t &s, double v, double i, double c)
{
    // Passing the tree as parent appends the row and hands over its ownership.
    auto *row = new QTreeWidgetItem(ui->tw_stages);
    row->setText(0, QString::number(s.pos));
    row->setData(0, Qt::UserRole, int(s.pos));
    row->setText(1, m_source->stage_type_name(m_channel, s.type));

    // Set points are stored as rates of the method's own voltage and current: a rate of 0.5 with a
    // voltage of 12 reads U=6.00.
    const auto set_point = [&](quint16 volt_rate, quint16 cur_rate) {
        return tr("U=%1 В, I=%2 А").arg(fixed2(record_to_rate(volt_rate) * v), fixed2(record_to_rate(cur_rate) * i));
    };
    // Charge and discharge are tested independently, so a stage that does both gets both groups of
    // lines; durations are added only for the impulse type.
    if (stage_charges(s.type)) {
        add_detail(row, m_source->stage_type_name(m_channel, stage_charge), set_point(s.ch_volt_rate, s.ch_cur_rate));
        if (s.type == stage_impulse)
            add_detail(row, tr("Время"), tr("%1 сек").arg(s.ch_duration));
    }
    if (stage_discharges(s.type)) {
        add_detail(
            row, m_source->stage_type_name(m_channel, stage_discharge), set_point(s.dis_volt_rate, s.dis_cur_rate));
        if (s.type == stage_impulse)
            add_detail(row, tr("Время"), tr("%1 сек").arg(s.dis_duration));
    }
    // Each condition is its own bit, so one stage can list several endings. Cell voltage and
    // temperature are converted directly, while the current, voltage and capacity limits scale
    // with the method's values.
    const quint8 f = s.finish_flags;
    if (f & finish_by_time)
        add_detail(row, tr("Завершение по времени"),
            QStringLiteral("%1:%2:%3")
                .arg(two_digits(s.finish_hours), two_digits(s.finish_minutes), two_digits(s.finish_seconds)));
    if (f & finish_by_current)
        add_detail(row, tr("Завершение по I"), tr("%1 А").arg(fixed2(record_to_rate(s.finish_current_rate) * i)));
    if (f & finish_by_voltage)
        add_detail(row, tr("Завершение по U"), tr("%1 В").arg(fixed2(record_to_rate(s.finish_voltage_rate) * v)));
    if (f & finish_by_delta_voltage)
        add_detail(row, tr("Завершение по ΔU"), tr("%1 В").arg(fixed2(record_to_rate(s.finish_delta_volt_rate) * v)));
    if (f & finish_by_cell_voltage)
        add_detail(row, tr("Завершение по U-элемента"), tr("%1 В").arg(fixed2(record_to_centi(s.finish_cell_volt))));
    if (f & finish_by_temperature)
        add_detail(row, tr("Завершение T"), tr("%1 C").arg(fixed2(record_to_centi(s.finish_temper))));
    if (f & finish_by_capacity)
        add_detail(
            row, tr("Завершение по емкости"), tr("%1 А*Ч").arg(fixed2(record_to_rate(s.finish_capacity_rate) * c)));

    // Taken before highlight_stage paints anything; it is the brush that puts unlit rows back to
    // normal.
    normal_brush = row->data(0, Qt::BackgroundRole).value<QBrush>();
}

void TavoMethodBase::highlight_stage(int number)
{
    highlighted = number;
    set_edit_number(ui->lb_stage_num, number, 2, QString());
    // Out of range (0 once the channel stops), no row stays lit.
    QTreeWidgetItem *current = highlighted_stage();
    const QBrush lit(current_stage_colour);
    // Repainting every row clears the previous highlight without having to remember which row had
    // it.
    for (int i = 0; i < ui->tw_stages->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ui->tw_stages->topLevelItem(i);
        paint_row(row, row == current ? lit : normal_brush);
    }
    if (!current)
        return;
    current->setExpanded(true);
    // Aims at the last detail line, so that the opened stage's details come into view and not just
    // its heading.
    ui->tw_stages->scrollToItem(current->childCount() > 0 ? current->child(current->childCount() - 1) : current);
}

void TavoMethodBase::channel_param_changed(uint channel, const params_list_t &params)
{
    if (is_bound() && channel == m_channel) {
        // Only the codes are used; show_param reads each value back from the source.
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            show_param(it.key());
    }
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoMethodBase::show_param(int code)
{
    switch (code) {
    case param_work_time:
        ui->lb_time_work->setText(m_source->param_value(m_channel, code).toString());
        break;
    case param_stage_number:
        highlight_stage(m_source->param_value(m_channel, code).toInt());
        break;
    case param_cycle_number:
        set_edit_number(ui->lb_cycle_num, m_source->param_value(m_channel, code).toInt(), 2, unavailable_text);
        break;
    case param_method:
        show_method();
        break;
    default:
        break;
    }
}

void TavoMethodBase::update_controls()
{
    if (!is_bound())
        return;
    show_method();
    // show_method fills neither the elapsed time nor the cycle number, so the stored parameters
    // are replayed through the same path as live changes.
    channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoMethodBase::clear_controls()
{
    ui->tw_stages->clear();
    // Without this reset the old number would pick out a row again as soon as a new tree was
    // filled.
    highlighted = 0;
    for (QLineEdit *edit : { ui->lb_stage_num, ui->lb_stage_total, ui->lb_cycle_num, ui->lb_cycle_total,
             ui->lb_time_work, ui->lb_time_limit, ui->lb_method_name })
        edit->setText(unavailable_text);
}
