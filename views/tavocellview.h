#pragma once
// The voltage and temperature of every battery cell of a charger channel, with the outliers shown inverted.
#include "tavochannelwidget.h"

#include <memory>

namespace Ui {
class TavoCellView;
}

class TavoCellView : public TavoChannelWidget
{
    Q_OBJECT
public:
    explicit TavoCellView(QWidget *parent = nullptr);
    ~TavoCellView() override;

    // The channel's allowed spreads into the spin boxes (each set value is written back through saveCell).
    void load_cell_limits();
    void set_columns(quint16 n);
    void show_cells(quint16 n);

    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

public slots:
    void saveCell();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fit_columns();
    void fit_cell_font(int column_width);

    std::unique_ptr<Ui::TavoCellView> ui;
};
