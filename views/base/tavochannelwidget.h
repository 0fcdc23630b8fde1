#pragma once
// Base of the views that show a single channel.
#include "tavobasewidget.h"

class TavoChannelWidget : public TavoBaseWidget
{
    Q_OBJECT
public:
    using TavoBaseWidget::TavoBaseWidget;
};
