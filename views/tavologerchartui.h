#pragma once
// The bound channel's voltage and current: the last minute, sampled ten times a second, or its whole run drawn
// from the run log and the live samples, with zoom, pan, pause and a readout under the mouse.
#include "runtrace.h"
#include "runviewrange.h"
#include "tavochannelwidget.h"
#include "tavocharthistory.h"

#include <QTimer>
#include <QtCharts/QChartGlobal>

#include <memory>

QT_CHARTS_BEGIN_NAMESPACE
class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
QT_CHARTS_END_NAMESPACE

class QLabel;
class QToolButton;
class QVBoxLayout;
class RunChartView;

namespace runlog {
class RunReader;
}

class TavoLogerChartUI : public TavoChannelWidget
{
    Q_OBJECT
public:
    static constexpr int sample_interval_ms = 100;
    static constexpr qint64 window_ms = 60000;
    // The whole-run view reads the log and redraws this often.
    static constexpr int run_refresh_ms = 1000;

    explicit TavoLogerChartUI(QWidget *parent = nullptr);
    ~TavoLogerChartUI() override;

    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;

    // The samples the minute view needs: the visible minute and the one before it.
    const TavoChartHistory &history() const { return samples; }

    // The run log the whole-run view reads; the station's own unless a test points elsewhere.
    void set_run_log_path(const QString &path);
    QString run_log_path() const;

    bool whole_run_shown() const;
    void show_whole_run(bool on);
    // Shows this stored run instead of the channel's newest one; 0 goes back to following the channel.
    void show_run(qint64 run);
    bool paused() const;
    void set_paused(bool on);
    const runlog::RunTrace &trace() const { return run_trace; }
    const RunViewRange &view_range() const { return range; }
    // The readout's text for the time t (ms since the epoch); brief: the values alone, for a narrow pane.
    QString readout_at(qint64 t, bool brief = false) const;
    // brief: the start without its year, for a narrow pane.
    QString run_caption(bool brief = false) const;
    // What the line beside the buttons says in full; on screen it is cut with an ellipsis to its width.
    QString readout_text() const { return readout_full; }
    // Re-reads the log and redraws the whole-run view now.
    void refresh_run();

signals:
    void runs_dialog_requested();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Wall-clock time of a sample, ms since the epoch.
    virtual qint64 now_ms() const;

    TavoChartHistory samples;

private slots:
    void updateChart();

private:
    void build_form();
    void build_chart();
    void apply_font();
    void fit_axes();
    void fit_time_ticks();
    void set_readout(const QString &text, const QString &brief = QString());
    void elide_readout();
    void draw_minute();
    void draw_run();
    void open_runs_dialog();
    int plot_columns() const;

    QVBoxLayout *verticalLayout = nullptr;
    QToolButton *minute_button = nullptr;
    QToolButton *run_button = nullptr;
    QToolButton *pause_button = nullptr;
    QToolButton *runs_button = nullptr;
    QLabel *readout = nullptr;
    RunChartView *chart_view = nullptr;
    QtCharts::QChart *chart = nullptr;
    QtCharts::QLineSeries *voltage_series = nullptr;
    QtCharts::QLineSeries *current_series = nullptr;
    QtCharts::QDateTimeAxis *time_axis = nullptr;
    QtCharts::QValueAxis *voltage_axis = nullptr;
    QtCharts::QValueAxis *current_axis = nullptr;
    QTimer timer { this };

    QString readout_full;
    QString readout_brief;
    QString log_path;
    std::unique_ptr<runlog::RunReader> reader;
    runlog::RunTrace run_trace;
    RunViewRange range;
    qint64 pinned_run = 0;
    qint64 last_run_refresh = 0;
};
