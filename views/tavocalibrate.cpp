/*
 * Has the operator confirm a reference voltage or current, then writes it to the module as a whole
 * number of thousandths. The form's buttons all lead to one slot, which tells by the sender which
 * quantity is meant. Each set button is enabled only while its box holds something other than
 * zero.
 */
#include "tavocalibrate.h"

#include "param_code.h"
#include "tavoconnectivity.h"
#include "ui_tavocalibrate.h"

#include <QMessageBox>
#include <QtEndian>

#include <cmath>

TavoCalibrate::TavoCalibrate(QWidget *parent)
    : TavoChannelWidget(parent)
    , ui(std::make_unique<Ui::TavoCalibrate>())
{
    ui->setupUi(this);
    const QList<QAbstractButton *> buttons = findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        connect(button, &QAbstractButton::clicked, this, &TavoCalibrate::set_real_value);
    connect(ui->vVoltage, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoCalibrate::updateButtons);
    connect(ui->vCurrent, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TavoCalibrate::updateButtons);
    // No value has changed yet, so the buttons get their first state here.
    updateButtons();
}

TavoCalibrate::~TavoCalibrate() = default;

void TavoCalibrate::set_real_value()
{
    double value = 0.0;
    QString letter;
    quint8 code = 0;
    if (sender() == ui->bSetVoltage) {
        value = ui->vVoltage->value();
        letter = QStringLiteral("U");
        code = tavo::param_calib_voltage;
    } else if (sender() == ui->bSetCurrent) {
        value = ui->vCurrent->value();
        letter = QStringLiteral("I");
        code = tavo::param_calib_current;
    } else {
        // Any other button of the form is connected as well and ends here.
        return;
    }
    if (!m_source || value == 0.0)
        return;

    // Thousandths of a volt or an ampere, halves away from zero.
    const qint32 thousandths = qint32(std::lround(value * 1000.0));
    // The question shows the value the module will get, every digit of it.
    QString shown = QString::number(thousandths / 1000.0, 'f', 3);
    // The zeros go before the point, which stops the loop: "10.000" becomes "10." and then "10",
    // not "1". "1.500" becomes "1.5".
    while (shown.endsWith(QLatin1Char('0')))
        shown.chop(1);
    if (shown.endsWith(QLatin1Char('.')))
        shown.chop(1);
    const auto answer = QMessageBox::question(this, tr("Калибровка"),
        tr("Выполнить калибровку %1 %2 ?").arg(letter, shown), QMessageBox::Yes | QMessageBox::No);
    // The source may have gone while the question was open.
    if (answer != QMessageBox::Yes || !m_source)
        return;
    QByteArray bytes(4, '\0');
    // Four bytes, lowest first: 1.5 V is 1500, sent as DC 05 00 00.
    qToLittleEndian(thousandths, bytes.data());
    m_source->write_param(m_channel, code, bytes);
}

void TavoCalibrate::updateButtons()
{
    ui->bSetVoltage->setEnabled(ui->vVoltage->value() != 0.0);
    ui->bSetCurrent->setEnabled(ui->vCurrent->value() != 0.0);
}
