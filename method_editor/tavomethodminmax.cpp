/*
 * Shows a method's voltage and current extremes, each with its stage and the other quantity there.
 * show_method first sets the boxes to their minimum, where "--" stands in for the number, and then
 * fills in the limits that were found. Removing the special text comes last, so a method without
 * stages keeps the dashes.
 */
#include "tavomethodminmax.h"

#include "methodlimits.h"

TavoMethodMinmax::TavoMethodMinmax(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
}

void TavoMethodMinmax::clear_values()
{
    const QString none = QStringLiteral("--");
    for (QSpinBox *box : findChildren<QSpinBox *>()) {
        box->setSpecialValueText(none);
        // A spin box shows its special text only while its value equals the minimum.
        box->setValue(box->minimum());
    }
    for (QDoubleSpinBox *box : findChildren<QDoubleSpinBox *>()) {
        box->setSpecialValueText(none);
        box->setValue(box->minimum());
    }
}

void TavoMethodMinmax::show_method(const tavo::method_full_t &method)
{
    clear_values();
    if (method.stages.empty())
        return;
    const method_limits_t limits = find_method_limits(method);
    const auto show = [](const method_limit_t &limit, QSpinBox *stage, QDoubleSpinBox *value, QDoubleSpinBox *other) {
        if (!limit.found)
            return;
        stage->setValue(limit.stage);
        value->setValue(limit.value);
        other->setValue(limit.other);
    };
    show(limits.u_max, ui.stUmax, ui.Umax, ui.UmaxI);
    show(limits.u_min, ui.stUmin, ui.Umin, ui.UminI);
    show(limits.i_max, ui.stImax, ui.Imax, ui.ImaxU);
    show(limits.i_min, ui.stImin, ui.Imin, ui.IminU);
    for (QSpinBox *box : findChildren<QSpinBox *>())
        box->setSpecialValueText(QString());
    for (QDoubleSpinBox *box : findChildren<QDoubleSpinBox *>())
        box->setSpecialValueText(QString());
}
