#pragma once
// Shows the voltage and current limits of a method with the stages that set them.
#include "method_full_t.h"
#include "ui_tavomethodminmax.h"

#include <QWidget>

class TavoMethodMinmax : public QWidget
{
public:
    explicit TavoMethodMinmax(QWidget *parent = nullptr);

    // Every box shows "--".
    void clear_values();
    void show_method(const tavo::method_full_t &method);

    const Ui::TavoMethodMinmax &form() const { return ui; }

private:
    Ui::TavoMethodMinmax ui;
};
