#pragma once
// Asks for one parameter value and the service password; closes as accepted only for the right password.
#include "ui_tavoparamedit.h"

#include <QDialog>

class TavoParamEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TavoParamEdit(QWidget *parent = nullptr);

    void set_title(const QString &text);
    void set_value(int value);
    int value() const;
    void set_maximum(int maximum);

public slots:
    void accept() override;

private:
    Ui::TavoParamEdit ui;
};
