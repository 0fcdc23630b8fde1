#pragma once
// The report's chart: current, voltage and capacity at the end of each stage, over the stages' durations.
#include "reportdocument.h"

#include <QMap>
#include <QString>
#include <QtCharts/QChart>

namespace QtCharts {
class QChartView;
class QDateTimeAxis;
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
    QtCharts::QDateTimeAxis *time_axis() const { return time_; }

private:
    QtCharts::QChart *chart_ = nullptr;
    QtCharts::QDateTimeAxis *time_ = nullptr;
    QMap<QString, QtCharts::QLineSeries *> series_;
    QMap<QString, QtCharts::QValueAxis *> axes_;
};
