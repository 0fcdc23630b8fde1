/*
 * Edits one charge/discharge method of a library: its header, its ordered stages and the limits
 * that end a stage. The method record in memory is the source for the stage list and the stage
 * form; the row at index i always belongs to stage i, and edits to one are mirrored in the other.
 * A widget change runs a slot that finds the selected stage, writes the typed value into it as a
 * rate of the method's voltage, current or capacity, draws the row again and emits method_changed.
 * Filling widgets from code is done with signals blocked, so that showing a stage never counts as
 * an edit. Nothing reaches the database before save, which also hands over the stages removed
 * since loading. The tail of the code rearranges the panes to suit their width.
 */
#include "tavostageseditor.h"

#include "duration.h"
#include "logging.h"
#include "methodcomposite.h"
#include "methodname.h"
#include "methodqueries.h"
#include "rates.h"
#include "stagekinds.h"
#include "stageunits.h"
#include "signalblock.h"
#include "tavomethodstree.h"

#include <QDebug>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cmath>

using namespace tavo;

namespace {

// These three repeat the numbers of TavoMethodsTree's item roles and its stage kind, so both
// trees' rows can be read the same way; a change there has to be made here too.
constexpr int role_kind = Qt::UserRole + 1;
constexpr int role_id = Qt::UserRole + 2;
constexpr int stage_row_kind = 4;
// A base no larger than this counts as absent: a rate cannot be taken of it.
constexpr double no_value = 1e-12;

// Buttons and check boxes carry their stage type or flag bit in the ctrl_tag property, and the
// slots store that number directly. An object without the property gives 0, a null one -1.
int tag_of(const QObject *object)
{
    return object ? object->property("ctrl_tag").toInt() : -1;
}

} // namespace

// add_row makes whole rows editable, since Qt has no such flag per column; returning null here
// narrows that to the comment column of stage rows, leaving the number, the type and the detail
// rows fixed.
QWidget *stage_item_delegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 2 || index.parent().isValid())
        return nullptr;
    return QItemDelegate::createEditor(parent, option, index);
}

TavoStagesEditor::TavoStagesEditor(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    ui.stages_list->setItemDelegate(new stage_item_delegate(ui.stages_list));
    ui.stages_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Long detail values scroll rather than being cut short.
    ui.stages_list->header()->setStretchLastSection(false);

    connect(ui.edVoltage, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
        &TavoStagesEditor::sl_voltage_changed);
    connect(ui.edCapacity, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
        &TavoStagesEditor::sl_capacity_changed);
    connect(ui.sbMCycleCount, qOverload<int>(&QSpinBox::valueChanged), this,
        &TavoStagesEditor::sl_method_param_changed);
    // textEdited comes only from typing, not from setText, so filling the field does not report an
    // edit.
    connect(ui.edMethodTime, &QLineEdit::textEdited, this, &TavoStagesEditor::sl_method_param_changed);
    connect(ui.ed_method_name, &QLineEdit::textEdited, this, &TavoStagesEditor::sl_method_name_changed);
    connect(ui.tbStageAdd, &QToolButton::clicked, this, &TavoStagesEditor::sl_stage_add);
    connect(ui.tbStageRemove, &QToolButton::clicked, this, &TavoStagesEditor::sl_stage_remove);
    // Both move buttons share one slot, which tells the direction by sender().
    connect(ui.tbStageMoveUp, &QToolButton::clicked, this, &TavoStagesEditor::sl_stage_move);
    connect(ui.tbStageMoveDown, &QToolButton::clicked, this, &TavoStagesEditor::sl_stage_move);
    connect(ui.stages_list, &QTreeWidget::currentItemChanged, this, &TavoStagesEditor::sl_stage_changed);
    connect(ui.stages_list, &QTreeWidget::itemChanged, this, &TavoStagesEditor::sl_stage_data_changed);
    // Picking a type toggles two buttons, the old one off and the new one on, so the slot is
    // called for both and has to ignore the one going off.
    for (QToolButton *b : { ui.tbCharge, ui.tbDischarge, ui.tbImpulse, ui.tbPause })
        connect(b, &QToolButton::toggled, this, &TavoStagesEditor::sl_stage_type_changed);
    for (QDoubleSpinBox *b : { ui.edChargeVoltage, ui.edChargeCurrent })
        connect(b, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoStagesEditor::sl_stage_charge_changed);
    for (QDoubleSpinBox *b : { ui.edDischargeVoltage, ui.edDischargeCurrent }) {
        connect(b, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &TavoStagesEditor::sl_stage_discharge_changed);
    }
    for (QSpinBox *b : { ui.sbChargeTime, ui.sbDischargeTime })
        connect(b, qOverload<int>(&QSpinBox::valueChanged), this, &TavoStagesEditor::sl_stage_impule_time_changed);
    for (QCheckBox *b : { ui.cbCapMesure, ui.cbCheckCondition })
        connect(b, &QCheckBox::toggled, this, &TavoStagesEditor::sl_stage_flags_changed);
    for (QCheckBox *b : { ui.cbFinishTime, ui.cbFinishCurrent, ui.cbFinishVoltage, ui.cbFinishDeltaVoltage,
             ui.cbFinishTemperature, ui.cbFinishCapacity, ui.cbFinishCellVoltage })
        connect(b, &QCheckBox::toggled, this, &TavoStagesEditor::sl_stage_finish_flags_changed);
    for (QSpinBox *b : { ui.sbFinishHour, ui.sbFinishMinuts, ui.sbFinishSecunds })
        connect(b, qOverload<int>(&QSpinBox::valueChanged), this, &TavoStagesEditor::sl_stage_finish_changed);
    for (QDoubleSpinBox *b : { ui.sbFinishCurrent, ui.sbFinishVoltage, ui.sbFinishDeltaVoltage,
             ui.sbFinishTemperature, ui.sbFinishCapacity, ui.sbFinishCellVoltage })
        connect(b, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoStagesEditor::sl_stage_finish_changed);
    connect(ui.splitter, &QSplitter::splitterMoved, this, [this] { splitter_sizes = ui.splitter->sizes(); });

    // Widgets of a grid in equal columns, the given number to a row.
    const auto in_columns = [](QGridLayout *grid, const QList<QWidget *> &widgets, int columns) {
        for (QWidget *w : widgets)
            grid->removeWidget(w);
        // A grid never gives back columns it once had. Going from 4 columns to 2 would leave the
        // empty ones their stretch, and the widgets would fill only half the width.
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->setColumnStretch(c, 0);
        // Row by row: with 2 columns, widget 3 goes to row 1, column 1.
        for (int i = 0; i < widgets.size(); ++i)
            grid->addWidget(widgets[i], i / columns, i % columns);
        for (int c = 0; c < columns; ++c)
            grid->setColumnStretch(c, 1);
    };
    const auto grid = [&](QGridLayout *layout, const QList<QWidget *> &widgets, std::function<int()> width) {
        // 4 to a row, then 2, then 1.
        QList<int> columns;
        // Halving rounds up, so 4 widgets give 4, 2, 1 and 2 widgets give 2, 1. The single column
        // is added after the loop, which makes it the last and narrowest choice for any number of
        // widgets.
        for (int n = int(widgets.size()); n > 1; n = (n + 1) / 2)
            columns << n;
        columns << 1;
        // The inner function copies what it uses, because it is called long after the
        // constructor's locals are gone. The final 0 says that arrangement 0 is the current one.
        return Reflow { ui.stage_scroll, int(columns.size()),
            [=](int i) { in_columns(layout, widgets, columns[i]); }, std::move(width), 0 };
    };
    // Labels beside their fields; then long labels on two lines; then every field under its label.
    const auto form = [](QScrollArea *pane, QFormLayout *layout, QWidget *box) {
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        return Reflow { pane, 3,
            [=](int i) {
                for (QLabel *label : labels)
                    label->setWordWrap(i > 0);
                layout->setRowWrapPolicy(i < 2 ? QFormLayout::DontWrapRows : QFormLayout::WrapAllRows);
            },
            [=] { return box->sizeHint().width(); }, 0 };
    };
    // The order is a priority: fit_panes widens these one after another while the later ones are
    // still at their narrowest. The charge and discharge forms therefore get their labels beside
    // the fields before the two boxes are tried side by side.
    reflows = {
        form(ui.method_scroll, ui.method_form, ui.method_box),
        grid(ui.stage_type_layout, { ui.tbCharge, ui.tbDischarge, ui.tbImpulse, ui.tbPause },
            [this] { return ui.gbStageType->sizeHint().width(); }),
        form(ui.stage_scroll, ui.gbCharge_layout, ui.gbCharge),
        form(ui.stage_scroll, ui.gbDischarge_layout, ui.gbDischarge),
        grid(ui.parts_layout, { ui.gbCharge, ui.gbDischarge },
            [this] {
                const QMargins m = ui.stage_pane_layout->contentsMargins();
                return ui.parts_layout->sizeHint().width() + m.left() + m.right();
            }),
        grid(ui.stage_flags_layout, { ui.cbCapMesure, ui.cbCheckCondition },
            [this] { return ui.stage_flags->sizeHint().width(); }),
        form(ui.stage_scroll, ui.stage_finish_layout, ui.stage_finish),
    };
    // The panes' own resize and show events drive fit_panes, so dragging the splitter rearranges
    // them as well as resizing the window.
    ui.stage_scroll->installEventFilter(this);
    ui.method_scroll->installEventFilter(this);

    show_header_bases();
    update_buttons();
    // The slots are connected by now, but with no stage selected the toggle of the pause button
    // finds no record and changes nothing.
    show_type_widgets(stage_pause, false);
}

// Only the connection moves to the new tree. The method on show stays until set_method_id, and the
// type names until the tree next reports an opened database.
void TavoStagesEditor::set_tree(TavoMethodsTree *new_tree)
{
    if (tree)
        disconnect(tree, &TavoMethodsTree::database_open, this, &TavoStagesEditor::sl_database_open);
    tree = new_tree;
    if (tree)
        connect(tree, &TavoMethodsTree::database_open, this, &TavoStagesEditor::sl_database_open);
}

int TavoStagesEditor::library_kind() const
{
    return tree ? tree->library_kind() : library_charger;
}

// The names of charge and discharge depend on the library kind, so the buttons are labelled again
// whenever the library may have changed, whatever the result of opening it.
void TavoStagesEditor::sl_database_open(bool)
{
    ui.tbCharge->setText(stage_type_name(stage_charge, library_kind()));
    ui.tbDischarge->setText(stage_type_name(stage_discharge, library_kind()));
}

void TavoStagesEditor::set_method_id(const QVariant &id)
{
    method_id = id;
    load_method();
}

void TavoStagesEditor::load_method()
{
    // Stages removed from the previous method must not be deleted when the next one is saved.
    removed.clear();
    method.stages.clear();
    const QSqlDatabase db = tree ? tree->database() : QSqlDatabase();
    // Read before the rows, so a change made meanwhile elsewhere shows as a newer version.
    version = read_method_version(db, method_id);
    const bool found = read_method_header(db, method_id, method.method, voltage, capacity);
    if (found) {
        read_method_stages(db, method_id, method.stages);
    } else {
        clear_form();
        // The form and the capacity member keep the sign, the method record only the size: -10
        // gives a method capacity of 10 and a current of 10.
        method.method.capacity = std::fabs(capacity);
        method.method.voltage = voltage;
        // A new method starts at 1 C, so the currents typed into it have a base.
        method.method.current = std::fabs(capacity);
        const QSignalBlocker v(ui.edVoltage);
        const QSignalBlocker c(ui.edCapacity);
        ui.edVoltage->setValue(voltage);
        ui.edCapacity->setValue(capacity);
    }
    method.method.stages_count = static_cast<quint8>(method.stages.size());
    fill_method_box();

    {
        // Building rows sends itemChanged, and a filled comment column would be reported as an
        // edit of the stages.
        const QSignalBlocker blocker(ui.stages_list);
        ui.stages_list->clear();
        for (const stage_t &stage : method.stages)
            add_row(stage, read_stage_description(db, int(stage.id)));
    }
    if (ui.stages_list->topLevelItemCount() > 0) {
        const QSignalBlocker blocker(ui.stages_list);
        // The selection is made silently and show_stage called once below, which also covers a
        // method without stages.
        ui.stages_list->setCurrentItem(ui.stages_list->topLevelItem(0));
    }
    show_stage();
}

// Empties the form for a method that was not found. Signals of every descendant are blocked first,
// or each zero would be written into the records by the slots.
void TavoStagesEditor::clear_form()
{
    const QList<QWidget *> widgets = BlockWidgetSignals::with_descendants(this);
    const BlockWidgetSignals blocked(widgets);
    for (QWidget *w : widgets) {
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            if (auto *d = qobject_cast<QDoubleSpinBox *>(spin))
                d->setValue(0);
            else if (auto *i = qobject_cast<QSpinBox *>(spin))
                i->setValue(0);
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // A spin box holds a line edit of its own. Clearing that would blank the text while
            // the value stayed, so only free-standing edits are cleared.
            if (!qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                edit->clear();
        }
    }
    for (QCheckBox *b : ui.stage_flags->findChildren<QCheckBox *>())
        b->setChecked(false);
    for (QCheckBox *b : ui.stage_finish->findChildren<QCheckBox *>())
        b->setChecked(false);
}

// The cycle count would otherwise report its new value as an edit of the header.
void TavoStagesEditor::fill_method_box()
{
    const QList<QWidget *> widgets = BlockWidgetSignals::with_descendants(ui.method_box);
    const BlockWidgetSignals blocked(widgets);
    ui.ed_method_name->setText(method_name(method.method));
    ui.sbMCycleCount->setValue(method.method.cycles);
    ui.edMethodTime->setText(method_duration_text(method.method));
    show_header_bases();
}

void TavoStagesEditor::show_header_bases()
{
    const QSignalBlocker a(ui.edMMaxCurrent);
    const QSignalBlocker b(ui.edCapPercent);
    const method_t &m = method.method;
    ui.edMMaxCurrent->setValue(m.current);
    // The current as a percentage of capacity: 5 of 10 shows 50. Without a capacity 0 is shown
    // instead of dividing by zero.
    ui.edCapPercent->setValue(m.capacity > 0 ? m.current * 100.0 / m.capacity : 0.0);
}

// The caller blocks the list's signals: the flags and the comment are set before render_row puts
// up its own blocker. The matching record must sit at the same index in method.stages.
QTreeWidgetItem *TavoStagesEditor::add_row(const stage_t &stage, const QString &comment)
{
    auto *item = new QTreeWidgetItem(ui.stages_list);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(2, comment);
    render_row(item, stage);
    return item;
}

// Draws a stage row from its record and may be called again at any time. The comment in column 2
// is left alone, because it lives only in the row and not in the record.
void TavoStagesEditor::render_row(QTreeWidgetItem *item, const stage_t &stage)
{
    const QSignalBlocker blocker(ui.stages_list);
    item->setText(0, QString::number(stage.pos));
    item->setData(0, role_id, int(stage.id));
    item->setData(0, role_kind, stage_row_kind);
    item->setText(1, stage_type_name(stage.type, library_kind()));
    // takeChildren passes ownership to the caller, so the old detail rows have to be deleted here.
    qDeleteAll(item->takeChildren());
    // Details are worked out against the method's voltage, current and capacity, so rows go stale
    // when one of those changes; set_voltage and set_capacity draw them all again.
    const auto details = stage_details(stage, method.method, library_kind());
    for (const auto &row : details) {
        auto *child = new QTreeWidgetItem(item);
        child->setText(1, row.first);
        child->setText(2, row.second);
    }
}

// A selected detail row stands for the stage above it, hence the climb to the top level. The
// result is -1 when nothing is selected or the row has no record, so any other value is a valid
// index into method.stages.
int TavoStagesEditor::current_index() const
{
    QTreeWidgetItem *item = ui.stages_list->currentItem();
    while (item && item->parent())
        item = item->parent();
    const int index = item ? ui.stages_list->indexOfTopLevelItem(item) : -1;
    return index >= 0 && index < int(method.stages.size()) ? index : -1;
}

// The pointer leads into the vector and dies with the next add or remove; fetch it again instead
// of keeping it.
stage_t *TavoStagesEditor::current_record()
{
    const int index = current_index();
    return index < 0 ? nullptr : &method.stages[size_t(index)];
}

// Falls back to an empty stage so that show_stage can read fields without checking for a
// selection.
const stage_t &TavoStagesEditor::current_stage() const
{
    const int index = current_index();
    return index < 0 ? empty_stage : method.stages[size_t(index)];
}

QList<QWidget *> TavoStagesEditor::stage_widgets() const
{
    return BlockWidgetSignals::with_descendants(ui.stage_pane);
}

void TavoStagesEditor::update_buttons()
{
    const int index = current_index();
    const bool selected = index >= 0;
    ui.tbStageMoveUp->setEnabled(selected && index > 0);
    ui.tbStageMoveDown->setEnabled(selected && index + 1 < int(method.stages.size()));
    ui.tbStageRemove->setEnabled(selected);
    ui.gbStageType->setEnabled(selected);
    ui.stage_flags->setEnabled(selected);
    ui.stage_finish->setEnabled(selected);
}

// Sets the type button and which charge and discharge fields can be used; pulse times are open for
// the impulse type only. Callers block the signals of the stage pane when a stage is selected, or
// checking the button would run the type slot.
void TavoStagesEditor::show_type_widgets(int type, bool has_stage)
{
    // Indexed by the stage type, so the order here has to follow the type numbers 0 to 3. A type
    // outside them leaves the buttons as they were.
    QToolButton *buttons[] = { ui.tbPause, ui.tbCharge, ui.tbDischarge, ui.tbImpulse };
    if (type >= 0 && type <= 3)
        buttons[type]->setChecked(true);
    const bool charges = has_stage && stage_charges(type);
    const bool discharges = has_stage && stage_discharges(type);
    const bool pulses = has_stage && type == stage_impulse;
    ui.edChargeVoltage->setEnabled(charges);
    ui.edChargeCurrent->setEnabled(charges);
    ui.sbChargeTime->setEnabled(pulses);
    ui.edDischargeVoltage->setEnabled(discharges);
    ui.edDischargeCurrent->setEnabled(discharges);
    ui.sbDischargeTime->setEnabled(pulses);
}

void TavoStagesEditor::sl_stage_changed(QTreeWidgetItem *, QTreeWidgetItem *)
{
    show_stage();
}

// Fills the stage pane from the selected record and never writes to the record.
void TavoStagesEditor::show_stage()
{
    update_buttons();
    const bool has_stage = current_index() >= 0;
    const stage_t &s = current_stage();
    const method_t &m = method.method;
    // Without this the setValue calls below would run the edit slots, which would convert the
    // shown, rounded values back into rates and report edits nobody made.
    const BlockWidgetSignals blocked(stage_widgets());
    show_type_widgets(s.type, has_stage);

    const bool charges = has_stage && stage_charges(s.type);
    const bool discharges = has_stage && stage_discharges(s.type);
    // Fields the type does not use show 0 while the record keeps its rate, so switching from
    // charge to pause and back brings the old values up again.
    ui.edChargeVoltage->setValue(charges ? rate_record_to_absolute(s.ch_volt_rate, m.voltage) : 0.0);
    ui.edChargeCurrent->setValue(charges ? rate_record_to_absolute(s.ch_cur_rate, m.current) : 0.0);
    ui.sbChargeTime->setValue(s.type == stage_impulse ? s.ch_duration : 0);
    ui.edDischargeVoltage->setValue(discharges ? rate_record_to_absolute(s.dis_volt_rate, m.voltage) : 0.0);
    ui.edDischargeCurrent->setValue(discharges ? rate_record_to_absolute(s.dis_cur_rate, m.current) : 0.0);
    ui.sbDischargeTime->setValue(s.type == stage_impulse ? s.dis_duration : 0);

    // The check box's tag is its bit in finish_flags. An unticked limit shows 0 and is disabled,
    // but its stored value stays and returns when it is ticked again. Boxes and values are matched
    // by position and must be equally many.
    const auto finish = [&](QCheckBox *check, QList<QAbstractSpinBox *> boxes, QList<double> values) {
        const bool on = (s.finish_flags & tag_of(check)) != 0;
        check->setChecked(on);
        for (int i = 0; i < boxes.size(); ++i) {
            boxes[i]->setEnabled(on);
            if (auto *d = qobject_cast<QDoubleSpinBox *>(boxes[i]))
                d->setValue(on ? values[i] : 0.0);
            else if (auto *n = qobject_cast<QSpinBox *>(boxes[i]))
                n->setValue(on ? int(values[i]) : 0);
        }
    };
    finish(ui.cbFinishTime, { ui.sbFinishHour, ui.sbFinishMinuts, ui.sbFinishSecunds },
        { double(s.finish_hours), double(s.finish_minutes), double(s.finish_seconds) });
    finish(ui.cbFinishCurrent, { ui.sbFinishCurrent }, { rate_record_to_absolute(s.finish_current_rate, m.current) });
    finish(ui.cbFinishVoltage, { ui.sbFinishVoltage }, { rate_record_to_absolute(s.finish_voltage_rate, m.voltage) });
    finish(ui.cbFinishDeltaVoltage, { ui.sbFinishDeltaVoltage },
        { rate_record_to_absolute(s.finish_delta_volt_rate, m.voltage) });
    // Temperature and cell voltage are absolute, so unlike the other limits they are converted
    // without a method base.
    finish(ui.cbFinishTemperature, { ui.sbFinishTemperature }, { record_to_centi(s.finish_temper) });
    finish(ui.cbFinishCapacity, { ui.sbFinishCapacity }, { rate_record_to_absolute(s.finish_capacity_rate, m.capacity) });
    finish(ui.cbFinishCellVoltage, { ui.sbFinishCellVoltage }, { record_to_centi(s.finish_cell_volt) });

    ui.cbCapMesure->setChecked((s.stage_flags & stage_capacity_measure) != 0);
    ui.cbCheckCondition->setChecked((s.stage_flags & stage_state_check) != 0);
}

// The last step of a stage edit: the record must already hold the new value. It draws the row,
// sets which fields are open and only then tells listeners.
void TavoStagesEditor::refresh_current_row()
{
    const int index = current_index();
    if (index < 0)
        return;
    render_row(ui.stages_list->topLevelItem(index), method.stages[size_t(index)]);
    {
        const BlockWidgetSignals blocked(stage_widgets());
        show_type_widgets(method.stages[size_t(index)].type, true);
    }
    // The argument says what changed: 0 for voltage, capacity, cycles or time, 1 for the name, 2
    // for the stages.
    emit method_changed(2);
}

// The box shows what the record holds when the typed value could not be
// stored as it is (no base, or beyond the field).
quint16 TavoStagesEditor::rate_from(QDoubleSpinBox *box, double base)
{
    const quint16 field = editor_rate_record(box->value(), base);
    // 0xFFFF is the top of the 16-bit field and is taken as a value held at the limit. In that
    // case, or without a base, the box is set back to what the field really means; otherwise the
    // operator's own digits stay untouched while typing.
    if (std::fabs(base) <= no_value || field == 0xFFFF) {
        const QSignalBlocker blocker(box);
        box->setValue(rate_record_to_absolute(field, base));
    }
    return field;
}

quint16 TavoStagesEditor::centi_from(QDoubleSpinBox *box)
{
    const quint16 field = editor_centi_record(box->value());
    if (field == 0xFFFF) {
        const QSignalBlocker blocker(box);
        box->setValue(record_to_centi(field));
    }
    return field;
}

void TavoStagesEditor::sl_stage_type_changed()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    stage_t *s = current_record();
    // The button going off is skipped; the one going on sets the type, so a change is stored once.
    if (!s || (button && !button->isChecked()))
        return;
    s->type = static_cast<quint8>(button ? tag_of(button) : stage_pause);
    // The pane comes first, to show the new type's stored values and open its fields; the row and
    // the signal follow.
    show_stage();
    refresh_current_row();
}

// Only the field that was typed in is converted. Converting its neighbour too could shift a stored
// rate by the rounding of the value shown.
void TavoStagesEditor::sl_stage_charge_changed()
{
    stage_t *s = current_record();
    if (!s)
        return;
    if (sender() == ui.edChargeVoltage)
        s->ch_volt_rate = rate_from(ui.edChargeVoltage, method.method.voltage);
    else
        s->ch_cur_rate = rate_from(ui.edChargeCurrent, method.method.current);
    refresh_current_row();
}

void TavoStagesEditor::sl_stage_discharge_changed()
{
    stage_t *s = current_record();
    if (!s)
        return;
    if (sender() == ui.edDischargeVoltage)
        s->dis_volt_rate = rate_from(ui.edDischargeVoltage, method.method.voltage);
    else
        s->dis_cur_rate = rate_from(ui.edDischargeCurrent, method.method.current);
    refresh_current_row();
}

void TavoStagesEditor::sl_stage_impule_time_changed()
{
    stage_t *s = current_record();
    if (!s)
        return;
    // Both times are stored together, one byte each.
    s->ch_duration = static_cast<quint8>(ui.sbChargeTime->value());
    s->dis_duration = static_cast<quint8>(ui.sbDischargeTime->value());
    refresh_current_row();
}

void TavoStagesEditor::sl_stage_flags_changed()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    stage_t *s = current_record();
    if (!s || !box)
        return;
    const quint8 bit = static_cast<quint8>(tag_of(box));
    // Only the box's own bit changes: with bit 2, flags 1 become 3 when ticked and 1 again when
    // unticked.
    s->stage_flags = box->isChecked() ? quint8(s->stage_flags | bit) : quint8(s->stage_flags & ~bit);
    refresh_current_row();
}

void TavoStagesEditor::sl_stage_finish_flags_changed()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    stage_t *s = current_record();
    if (!s || !box)
        return;
    const quint8 bit = static_cast<quint8>(tag_of(box));
    s->finish_flags = box->isChecked() ? quint8(s->finish_flags | bit) : quint8(s->finish_flags & ~bit);
    // The limit's fields have to be opened or closed and its stored value shown or hidden, which
    // the capacity and condition flags do not need.
    show_stage();
    refresh_current_row();
}

// Stores the limit whose box sent the signal, against the same base show_stage uses to display it;
// the two have to agree or a value would change merely by being shown.
void TavoStagesEditor::sl_stage_finish_changed()
{
    stage_t *s = current_record();
    if (!s)
        return;
    const method_t &m = method.method;
    const QObject *from = sender();
    // The three parts of the time make up one limit and are stored together, whichever of them
    // changed.
    if (from == ui.sbFinishHour || from == ui.sbFinishMinuts || from == ui.sbFinishSecunds) {
        s->finish_hours = static_cast<quint8>(ui.sbFinishHour->value());
        s->finish_minutes = static_cast<quint8>(ui.sbFinishMinuts->value());
        s->finish_seconds = static_cast<quint8>(ui.sbFinishSecunds->value());
    } else if (from == ui.sbFinishCurrent) {
        s->finish_current_rate = rate_from(ui.sbFinishCurrent, m.current);
    } else if (from == ui.sbFinishVoltage) {
        s->finish_voltage_rate = rate_from(ui.sbFinishVoltage, m.voltage);
    } else if (from == ui.sbFinishDeltaVoltage) {
        s->finish_delta_volt_rate = rate_from(ui.sbFinishDeltaVoltage, m.voltage);
    } else if (from == ui.sbFinishCapacity) {
        s->finish_capacity_rate = rate_from(ui.sbFinishCapacity, m.capacity);
    } else if (from == ui.sbFinishTemperature) {
        s->finish_temper = centi_from(ui.sbFinishTemperature);
    } else if (from == ui.sbFinishCellVoltage) {
        s->finish_cell_volt = centi_from(ui.sbFinishCellVoltage);
    }
    refresh_current_row();
}

// Catches the operator's edit of a stage comment. Nothing is copied here, as save reads the
// comments from the rows.
void TavoStagesEditor::sl_stage_data_changed(QTreeWidgetItem *item, int column)
{
    if (!item || item->parent() || column != 2)
        return;
    emit method_changed(2);
}

void TavoStagesEditor::sl_stage_add()
{
    stage_t stage;
    stage.type = stage_pause;
    // Positions count from 1 and follow the index, so a stage added after three others gets 4.
    stage.pos = static_cast<quint8>(method.stages.size() + 1);
    // The record goes in before its row, so that current_index finds one for the newly selected
    // row.
    method.stages.push_back(stage);
    QTreeWidgetItem *item = nullptr;
    {
        const QSignalBlocker blocker(ui.stages_list);
        item = add_row(stage, QString());
        ui.stages_list->setCurrentItem(item);
    }
    show_stage();
    refresh_current_row();
}

void TavoStagesEditor::sl_stage_remove()
{
    const int index = current_index();
    if (index < 0)
        return;
    {
        const QSignalBlocker blocker(ui.stages_list);
        const stage_t gone = method.stages[size_t(index)];
        // A stage with id 0 has no row in the database to delete; the others are remembered until
        // the next save of stages.
        if (gone.id != 0)
            removed.push_back(gone);
        method.stages.erase(method.stages.begin() + index);
        // The row leaves at the same index as the record, which keeps the two lists parallel.
        // takeTopLevelItem gives up ownership, hence the delete.
        delete ui.stages_list->takeTopLevelItem(index);
        for (int i = 0; i < int(method.stages.size()); ++i) {
            method.stages[size_t(i)].pos = static_cast<quint8>(i + 1);
            ui.stages_list->topLevelItem(i)->setText(0, QString::number(i + 1));
        }
        const int count = ui.stages_list->topLevelItemCount();
        // Selects the stage that moved into the gap, or the new last one: removing index 2 of
        // three leaves two, and min(2, 1) selects index 1.
        ui.stages_list->setCurrentItem(count == 0 ? nullptr : ui.stages_list->topLevelItem(qMin(index, count - 1)));
    }
    show_stage();
    if (current_index() >= 0)
        refresh_current_row();
    else
        emit method_changed(2);
}

void TavoStagesEditor::sl_stage_move()
{
    const bool up = sender() == ui.tbStageMoveUp;
    if (!up && sender() != ui.tbStageMoveDown)
        return;
    const int index = current_index();
    const int other = up ? index - 1 : index + 1;
    if (index < 0 || other < 0 || other >= int(method.stages.size()))
        return;
    {
        const QSignalBlocker blocker(ui.stages_list);
        // The records trade places, ids included, but the rows stay and are filled anew. Moving
        // index 2 up gives the moved stage position 2 and the other one position 3.
        std::swap(method.stages[size_t(index)], method.stages[size_t(other)]);
        method.stages[size_t(index)].pos = static_cast<quint8>(index + 1);
        method.stages[size_t(other)].pos = static_cast<quint8>(other + 1);
        QTreeWidgetItem *a = ui.stages_list->topLevelItem(index);
        QTreeWidgetItem *b = ui.stages_list->topLevelItem(other);
        // render_row does not touch comments, so they have to be swapped by hand to stay with
        // their stages.
        const QString comment = a->text(2);
        a->setText(2, b->text(2));
        b->setText(2, comment);
        render_row(a, method.stages[size_t(index)]);
        render_row(b, method.stages[size_t(other)]);
        // The selection follows the moved stage, so pressing the button again moves it further.
        ui.stages_list->setCurrentItem(b);
    }
    show_stage();
    emit method_changed(2);
}

// Stage voltages are stored as rates, so a new voltage leaves the records alone and changes what
// they amount to: a rate of one half shows 6 at 12 and 12 at 24. With refresh false the caller has
// to show the stages itself. No edit is reported.
void TavoStagesEditor::set_voltage(double v, bool refresh)
{
    voltage = v;
    method.method.voltage = v;
    {
        const QSignalBlocker blocker(ui.edVoltage);
        ui.edVoltage->setValue(v);
    }
    if (refresh) {
        show_stage();
        for (int i = 0; i < ui.stages_list->topLevelItemCount() && i < int(method.stages.size()); ++i)
            render_row(ui.stages_list->topLevelItem(i), method.stages[size_t(i)]);
    }
    qCDebug(lcMethods) << "void TavoStagesEditor::set_voltage(double, bool)" << v;
}

void TavoStagesEditor::set_capacity(double c, bool refresh)
{
    // The method keeps its current as a share of capacity; a method without
    // one yet starts at 1 C.
    method_t &m = method.method;
    // Has to be taken before the capacity is overwritten. With capacity 10 and current 5 the share
    // is 0.5, so a new capacity of 20 gives a current of 10.
    const double c_rate = m.capacity > no_value && m.current > no_value ? m.current / m.capacity : 1.0;
    capacity = c;
    m.capacity = std::fabs(c);
    m.current = std::fabs(c) * c_rate;
    {
        const QSignalBlocker blocker(ui.edCapacity);
        ui.edCapacity->setValue(c);
    }
    show_header_bases();
    if (refresh) {
        show_stage();
        for (int i = 0; i < ui.stages_list->topLevelItemCount() && i < int(method.stages.size()); ++i)
            render_row(ui.stages_list->topLevelItem(i), method.stages[size_t(i)]);
    }
}

void TavoStagesEditor::sl_voltage_changed(double val)
{
    set_voltage(val, true);
    emit method_changed(0);
}

void TavoStagesEditor::sl_capacity_changed(double val)
{
    // Typing 0.5 passes through 0. Storing that would wipe out the current and with it the share
    // of capacity, and the next value would start at 1 C. The change is still reported.
    if (val != 0.0)
        set_capacity(val, true);
    emit method_changed(0);
}

void TavoStagesEditor::sl_method_param_changed()
{
    if (sender() == ui.sbMCycleCount) {
        method.method.cycles = static_cast<quint8>(ui.sbMCycleCount->value());
    } else {
        // The hour field holds one byte: more than 255:59:59 is held there
        // and shown so, never stored wrapped.
        bool clamped = false;
        set_method_duration(method.method, duration_from_text(ui.edMethodTime->text(), &clamped));
        // The text is rewritten only when the value was held at the limit, since doing so at each
        // key would disturb the typing.
        if (clamped) {
            const QSignalBlocker blocker(ui.edMethodTime);
            ui.edMethodTime->setText(method_duration_text(method.method));
        }
    }
    emit method_changed(0);
}

// The name is not kept in the record; name and save read it from the field.
void TavoStagesEditor::sl_method_name_changed(const QString &)
{
    emit method_changed(1);
}

QString TavoStagesEditor::name() const
{
    return ui.ed_method_name->text();
}

void TavoStagesEditor::set_name(const QString &text)
{
    const QSignalBlocker blocker(ui.ed_method_name);
    ui.ed_method_name->setText(text);
}

double TavoStagesEditor::form_voltage() const
{
    return ui.edVoltage->value();
}

// What the field shows, which can be 0 while the capacity member still holds the last value other
// than zero.
double TavoStagesEditor::form_capacity() const
{
    return ui.edCapacity->value();
}

void TavoStagesEditor::set_volt_cap_enabled(bool enabled)
{
    ui.edVoltage->setEnabled(enabled);
    ui.edCapacity->setEnabled(enabled);
}

// Turns the loaded method into the start of a copy: the contents stay, while the id, the version
// and the stage ids of the source are let go. The given id is cut to 16 bits for the stages, and a
// null one gives 0.
void TavoStagesEditor::detach_for_copy(const QVariant &id)
{
    method_id = id;
    version = QVariant();
    const quint16 stage_id = static_cast<quint16>(id.toUInt());
    for (stage_t &s : method.stages)
        s.id = stage_id;
    // Nothing of the source method may be deleted by saving its copy.
    removed.clear();
    // No blocker is needed: the change arrives for column 0, which sl_stage_data_changed ignores.
    for (int i = 0; i < ui.stages_list->topLevelItemCount(); ++i)
        ui.stages_list->topLevelItem(i)->setData(0, role_id, int(stage_id));
}

// Gathers form, records and comments into one request and takes back what the write assigned. On
// failure the method, its version and the removed stages stay as they were, so the operator's
// edits are still there for another try.
bool TavoStagesEditor::save(bool header, bool stages)
{
    method_save_t s;
    s.write_header = header;
    s.write_stages = stages;
    s.method_id = method_id;
    s.name = ui.ed_method_name->text();
    s.method = method.method;
    s.user_voltage = ui.edVoltage->value();
    s.user_capacity = ui.edCapacity->value();
    s.stages = method.stages;
    s.removed = removed;
    s.version = version;
    // Comments are matched to stages by position, which relies on rows and records being in the
    // same order.
    for (int i = 0; i < ui.stages_list->topLevelItemCount(); ++i)
        s.descriptions << ui.stages_list->topLevelItem(i)->text(2);
    const QSqlDatabase db = tree ? tree->database() : QSqlDatabase();
    const bool saved = db.isOpen() && save_method(db, s);
    // Set before the failure return, so the caller can tell a conflict from other errors.
    save_conflict = s.conflict;
    if (!saved)
        return false;
    // A later save has to work with the ids and the version of this one, or it would start from
    // outdated ones.
    method_id = s.method_id;
    version = s.version;
    method.stages = s.stages;
    // When only the header was written, the removed stages still wait for a save that writes
    // stages.
    if (stages)
        removed.clear();
    const QSignalBlocker blocker(ui.stages_list);
    for (int i = 0; i < ui.stages_list->topLevelItemCount() && i < int(method.stages.size()); ++i)
        ui.stages_list->topLevelItem(i)->setData(0, role_id, int(method.stages[size_t(i)].id));
    return true;
}

// Puts back the ids, stages and removed stages of an earlier state. Only the ids in the rows are
// updated, so the list must already show these stages in this order.
void TavoStagesEditor::restore_unsaved(
    const QVariant &id, const std::vector<stage_t> &stages, const std::vector<stage_t> &removed_stages)
{
    method_id = id;
    method.stages = stages;
    removed = removed_stages;
    const QSignalBlocker blocker(ui.stages_list);
    for (int i = 0; i < ui.stages_list->topLevelItemCount() && i < int(method.stages.size()); ++i)
        ui.stages_list->topLevelItem(i)->setData(0, role_id, int(method.stages[size_t(i)].id));
}

// Takes the first two sizes, one for each pane; a shorter list is ignored and leaves the splitter
// as it is.
void TavoStagesEditor::set_splitter_sizes(const QList<int> &sizes)
{
    if (sizes.size() < 2)
        return;
    splitter_sizes = sizes.mid(0, 2);
    ui.splitter->setSizes(splitter_sizes);
}

// Skipping the arrangement already in place spares a new layout, as fit_panes calls this many
// times over.
void TavoStagesEditor::arrange(Reflow &reflow, int index)
{
    if (index == reflow.current)
        return;
    reflow.apply(index);
    reflow.current = index;
}

int TavoStagesEditor::scroll_area_extra(const QScrollArea *area)
{
    // The vertical scroll bar is counted as shown, so that its coming and going never changes the fit.
    return 2 * area->frameWidth() + area->verticalScrollBar()->sizeHint().width();
}

// Gives each group of widgets the widest arrangement its pane has room for. Everything is first
// set to its narrowest, which is also the state in which the panes' minimum widths are measured;
// measured later, they would keep the panes from being made narrower again.
void TavoStagesEditor::fit_panes()
{
    // Rearranging and setting minimum widths can resize the panes, which comes back here through
    // eventFilter.
    if (fitting)
        return;
    fitting = true;
    for (Reflow &r : reflows)
        arrange(r, r.count - 1);
    for (QScrollArea *area : { ui.method_scroll, ui.stage_scroll })
        area->setMinimumWidth(area->widget()->minimumSizeHint().width() + scroll_area_extra(area));
    for (Reflow &r : reflows) {
        const int available = r.pane->width() - scroll_area_extra(r.pane);
        // Tries from the widest and keeps the first that fits. Four type buttons are tried in 4
        // columns, then in 2; if neither fits, the return to the last arrangement leaves them in
        // 1, which is used without a test.
        for (int i = 0; i + 1 < r.count; ++i) {
            arrange(r, i);
            if (r.width() <= available)
                break;
            arrange(r, r.count - 1);
        }
    }
    fitting = false;
}

bool TavoStagesEditor::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui.stage_scroll || watched == ui.method_scroll)
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fit_panes();
    // The event is only watched, so it goes on to the pane as usual.
    return QWidget::eventFilter(watched, event);
}

void TavoStagesEditor::changeEvent(QEvent *event)
{
    // A new font or style gives every widget a new size.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit_panes();
    QWidget::changeEvent(event);
}
