#pragma once
// Sends a reference voltage or current to the module so it calibrates its measurement against it.
#include "tavochannelwidget.h"

#include <memory>

namespace Ui {
class TavoCalibrate;
}

class TavoCalibrate : public TavoChannelWidget
{
    Q_OBJECT
public:
    explicit TavoCalibrate(QWidget *parent = nullptr);
    ~TavoCalibrate() override;

private slots:
    void set_real_value();
    void updateButtons();

private:
    std::unique_ptr<Ui::TavoCalibrate> ui;
};
