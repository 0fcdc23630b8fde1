#pragma once
// The bound channel's voltage and current over the last minute, sampled ten times a second.
#include "tavochannelwidget.h"
#include "tavocharthistory.h"

#include <QTimer>
#include <QtCharts/QChartGlobal>

QT_CHARTS_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
QT_CHARTS_END_NAMESPACE

class QVBoxLayout;

class TavoLogerChartUI : public TavoChannelWidget
{
    Q_OBJECT
public:
    static constexpr int sample_interval_ms = 100;
    static constexpr qint64 window_ms = 60000;

    explicit TavoLogerChartUI(QWidget *parent = nullptr);
    ~TavoLogerChartUI() override;

    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;

    // Every sample since the view was bound; the lines hold only the visible minute of it.
    const TavoChartHistory &history() const { return samples; }

protected:
    void changeEvent(QEvent *event) override;
    // Wall-clock time of a sample, ms since the epoch.
    virtual qint64 now_ms() const;

    TavoChartHistory samples;

private slots:
    void updateChart();

private:
    void build_form();
    void build_chart();
    void apply_font();
    void fit_time_ticks();

    QVBoxLayout *verticalLayout = nullptr;
    QtCharts::QChartView *chart_view = nullptr;
    QtCharts::QChart *chart = nullptr;
    QtCharts::QLineSeries *voltage_series = nullptr;
    QtCharts::QLineSeries *current_series = nullptr;
    QtCharts::QDateTimeAxis *time_axis = nullptr;
    QtCharts::QValueAxis *voltage_axis = nullptr;
    QtCharts::QValueAxis *current_axis = nullptr;
    QTimer timer { this };
};
