#pragma once
// The service report of the bound channel's finished method: fetched from the device, shown as a document and a
// chart, saved as PDF, as HTML or into the report store.
#include "module_records.h"
#include "reportdatabase.h"
#include "tavochannelwidget.h"
#include "verdict.h"
#include "ui_tavoreport.h"

#include <QDateTime>
#include <QTimer>

#include <memory>

class QSqlTableModel;
class ReportChart;

class TavoReport : public TavoChannelWidget
{
    Q_OBJECT
public:
    explicit TavoReport(QWidget *parent = nullptr);
    ~TavoReport() override;

    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

    // The series request period (1000 ms).
    void set_timing(int sensor_ms);
    // The document shown last, as generated.
    QString document() const { return document_; }
    const ReportChart &chart() const { return *chart_; }

public slots:
    void save_report();
    void save_report_sql();
    void gen_result_report();
    void akb_type_changed(int idx);
    void getSensors();

    // The verdict shown: the measured capacity against the chosen type's nominal and threshold.
    battery_verdict::verdict_t live_verdict() const;
    // What the station knows of the run: the method and whether it was cut short.
    ReportDatabase::run_facts run_facts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill_chart();
    // Asks the module for the result records: it answers with none while a method runs.
    void request_results();
    // The lists read again, keeping the operator, type and number shown where they still exist.
    void refresh_lists();
    // The end (or, while it is not written yet, now), method and channel of the newest run in the run log.
    void look_up_run();
    // The type list starts from the battery model whose method ran, added from the library when missing.
    void start_from_method_model();
    void add_history_button();

    Ui::TavoReport ui;
    tavo::result_records_t results;
    tavo::result_series_list_t series;
    ReportDatabase store;
    // Lists of this view's own: another view's filter, sort or edit cannot change what is shown here.
    QSqlTableModel *users_ = nullptr;
    QSqlTableModel *types_ = nullptr;
    QSqlTableModel *numbers_ = nullptr;
    bool drain_watched_ = false;
    QTimer sensor_timer;
    QDateTime run_end;
    QString run_method;
    std::unique_ptr<ReportChart> chart_;
    QString document_;
};
