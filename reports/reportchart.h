#pragma once
// The report's chart: current, voltage and capacity at the end of each stage, over the time elapsed since the
// first stage began (x in milliseconds).
#include "reportdocument.h"

#include <QMap>
#include <QString>
#include <QtCharts/QChart>

namespace QtCharts {
class QChartView;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

class ReportChart
{
public:
    // Puts a new chart into the view, using the view's font.
    explicit ReportChart(QtCharts::QChartView *view);

    void clear();
    void fill(const QVector<report_doc::stage_row> &stages);

    QtCharts::QLineSeries *series(const QString &name) const { return series_.value(name); }
    QtCharts::QValueAxis *axis(const QString &name) const { return axes_.value(name); }
    // Elapsed time from the first stage's start, labelled "hh:mm:ss" with hours past 24 as they are.
    QtCharts::QCategoryAxis *time_axis() const { return time_; }

private:
    void label_time(qint64 total_seconds);

    QtCharts::QChart *chart_ = nullptr;
    QtCharts::QCategoryAxis *time_ = nullptr;
    QMap<QString, QtCharts::QLineSeries *> series_;
    QMap<QString, QtCharts::QValueAxis *> axes_;
};
