/*
 * Lets the caller set a title, limit and starting value, run the dialog and read the number back.
 */
#include "tavoparamedit.h"

#include "servicepassword.h"

#include <QMessageBox>

TavoParamEdit::TavoParamEdit(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
}

void TavoParamEdit::set_title(const QString &text)
{
    setWindowTitle(text);
    ui.groupBox->setTitle(text);
}

void TavoParamEdit::set_value(int value)
{
    ui.spinBoxValue->setValue(value);
}

int TavoParamEdit::value() const
{
    return ui.spinBoxValue->value();
}

void TavoParamEdit::set_maximum(int maximum)
{
    // Call this before set_value, because the spin box clamps a value to the range it has at that
    // moment.
    ui.spinBoxValue->setMaximum(maximum);
}

void TavoParamEdit::accept()
{
    // Compared against the stored hash only; the typed text goes nowhere else.
    const bool right = service_password().verify(ui.lineEditPassword->text());
    // Cleared on either outcome, so a retry starts empty.
    ui.lineEditPassword->clear();
    if (right) {
        QDialog::accept();
        return;
    }
    QMessageBox::warning(this, tr("Внимание!"), tr("Неверный пароль"), QMessageBox::Ok);
}
