#include "tavoreports.h"

#include "reportcommon.h"
#include "tavoreport.h"

#include <QTabWidget>
#include <QVBoxLayout>

TavoReports::TavoReports(QWidget *parent)
    : TavoGroupWidget(parent)
{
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
    tabs->setCurrentIndex(0);
    connect(tabs, &QTabWidget::currentChanged, this, &TavoReports::on_tabWidget_currentChanged);
}

void TavoReports::on_tabWidget_currentChanged(int index)
{
    if (index == 1)
        browser_->read_reports();
}
