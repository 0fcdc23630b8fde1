/*
 * Builds a page of two tabs, the channel's report first and the browser second; the raw pointers
 * need no delete, because Qt parents own the widgets.
 */
#include "tavoreports.h"

#include "reportcommon.h"
#include "tavoreport.h"

#include <QTabWidget>
#include <QVBoxLayout>

TavoReports::TavoReports(QWidget *parent)
    : TavoGroupWidget(parent)
{
    // The default name must not replace one that was set before this point.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TavoReports"));
    resize(650, 410);
    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabs);
    report_ = new TavoReport(tabs);
    report_->setObjectName(QStringLiteral("tabReport"));
    tabs->addTab(report_, tr("Отчет о выполнении"));
    browser_ = new ReportCommon(tabs);
    browser_->setObjectName(QStringLiteral("tabReportBase"));
    tabs->addTab(browser_, tr("Отчеты"));
    // The browser reads its lists and reports again whenever its tab is shown.
    tabs->setCurrentIndex(0);
}
