#pragma once
// The reports page: the bound channel's report and the browser of stored reports, as two tabs.
#include "tavogroupwidget.h"

class QTabWidget;
class ReportCommon;
class TavoReport;

class TavoReports : public TavoGroupWidget
{
    Q_OBJECT
public:
    explicit TavoReports(QWidget *parent = nullptr);

    TavoReport *report() const { return report_; }
    ReportCommon *browser() const { return browser_; }

private:
    QTabWidget *tabs = nullptr;
    TavoReport *report_ = nullptr;
    ReportCommon *browser_ = nullptr;
};
