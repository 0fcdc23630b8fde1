#pragma once
// The device parameters page: the parameter table above, calibration and the module's network settings below.
#include "tavogroupwidget.h"
#include "ui_tavoparams.h"

class TavoParams : public TavoGroupWidget
{
    Q_OBJECT
public:
    explicit TavoParams(QWidget *parent = nullptr);

    // Panes of the lower splitter, then of the upper one.
    QList<int> splitter_sizes() const { return sizes; }
    void set_splitter_sizes(const QList<int> &list);

    TavoParamsView *params_view() const { return ui.widgetParams; }

private:
    Ui::TavoParams ui;
    QList<int> sizes { 10000, 10000, 10000, 10000 };
};
