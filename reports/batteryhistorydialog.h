#pragma once
// One battery's services in time order: date, method, measured capacity, share of nominal, verdict and operator,
// a chart of the share of nominal over time with the type's threshold, and CSV export. The battery is chosen
// from the list or by its serial number, typed or scanned (a scanner types the number and Enter).
#include "csvwriter.h"
#include "reportdatabase.h"
#include "reportverdicts.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
} // namespace QtCharts

class BatteryHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BatteryHistoryDialog(QWidget *parent = nullptr);
    ~BatteryHistoryDialog() override;

    // Over the whole screen, as the station's other large dialogs.
    int exec() override;

    // The least margin either side of the services on the time axis.
    static constexpr qint64 min_time_pad_ms = 60 * 1000;

    // False, and the history emptied, when there is no such battery.
    bool show_battery(qint64 battery_id);
    bool show_serial(const QString &serial);

    qint64 battery_id() const { return battery_.id; }
    const QVector<report_verdicts::history_entry> &entries() const { return entries_; }
    double threshold() const { return threshold_; }
    QtCharts::QLineSeries *percent_series() const { return percent_; }
    QtCharts::QLineSeries *threshold_series() const { return threshold_line_; }

    bool export_csv(QIODevice *device, runlog::csv_dialect dialect) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload_batteries();
    void fit_serial_field();
    void fit_chart_fonts();
    void fill_table();
    void fill_chart();
    void save_csv();

    ReportDatabase store;
    report_verdicts::battery battery_;
    QVector<report_verdicts::history_entry> entries_;
    double threshold_ = battery_verdict::default_threshold;

    QString widest_serial;
    QLineEdit *serial_edit = nullptr;
    QComboBox *battery_box = nullptr;
    QLabel *status = nullptr;
    QTableWidget *table = nullptr;
    QtCharts::QChartView *chart_view = nullptr;
    QtCharts::QChart *chart = nullptr;
    QtCharts::QLineSeries *percent_ = nullptr;
    QtCharts::QLineSeries *threshold_line_ = nullptr;
    QPushButton *csv_button = nullptr;
};
