#pragma once
// A stored report rendered again as the channel's report document, with its chart; saved as PDF or HTML.
#include "reportdatabase.h"
#include "ui_tavoreportviewdialog.h"

#include <QDialog>

#include <memory>

class ReportChart;

class TavoReportViewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TavoReportViewDialog(QWidget *parent = nullptr);
    ~TavoReportViewDialog() override;

    // Shows the details check box and renders the report.
    void set_report_id(qint64 id);
    QString document() const { return document_; }
    const ReportChart &chart() const { return *chart_; }

protected slots:
    void save_report();
    void openReportFromBase();

private:
    Ui::TavoReportViewDialog ui;
    qint64 report_id = -1;
    ReportDatabase store;
    std::unique_ptr<ReportChart> chart_;
    QString document_;
};
