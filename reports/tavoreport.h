#pragma once
// The service report of the bound channel's finished method: fetched from the device, shown as a document and a
// chart, saved as PDF, as HTML or into the report store.
#include "module_records.h"
#include "reportdatabase.h"
#include "tavochannelwidget.h"
#include "verdict.h"
#include "ui_tavoreport.h"

#include <QTimer>

#include <memory>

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

    // The series request period (1000 ms) and the delay before asking again for missing results (1000 ms).
    void set_timing(int sensor_ms, int retry_ms);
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

private:
    void fill_chart();
    // The type list starts from the battery model whose method ran, added from the library when missing.
    void start_from_method_model();
    void add_history_button();

    Ui::TavoReport ui;
    tavo::result_records_t results;
    tavo::result_series_list_t series;
    ReportDatabase store;
    QTimer sensor_timer;
    QTimer retry_timer;
    std::unique_ptr<ReportChart> chart_;
    QString document_;
};
