#include "reportchart.h"

#include <QDateTime>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

QT_CHARTS_USE_NAMESPACE

ReportChart::ReportChart(QChartView *view)
{
    chart_ = new QChart();
    chart_->setFont(view->font());
    view->setChart(chart_);
    view->setRenderHint(QPainter::Antialiasing);
    time_ = new QDateTimeAxis(chart_);
    time_->setTitleText(QStringLiteral("Time"));
    time_->setFormat(QStringLiteral("hh:mm:ss"));
    chart_->addAxis(time_, Qt::AlignBottom);
    const struct
    {
        const char *name;
        Qt::GlobalColor colour;
    } lines[] = { { "I", Qt::red }, { "U", Qt::green }, { "C", Qt::blue } };
    for (const auto &line : lines) {
        const QString name = QLatin1String(line.name);
        auto *series = new QLineSeries(chart_);
        series->setName(name);
        series->setColor(line.colour);
        chart_->addSeries(series);
        auto *axis = new QValueAxis(chart_);
        axis->setTitleText(name);
        chart_->addAxis(axis, Qt::AlignLeft);
        series->attachAxis(axis);
        series->attachAxis(time_);
        series_.insert(name, series);
        axes_.insert(name, axis);
    }
}

void ReportChart::clear()
{
    for (QLineSeries *s : qAsConst(series_))
        s->clear();
}

void ReportChart::fill(const QVector<report_doc::stage_row> &stages)
{
    clear();
    if (stages.isEmpty())
        return;
    qint64 t = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    const report_doc::stage_row &first = stages.front();
    series_["I"]->append(t, first.i_beg);
    series_["U"]->append(t, first.u_beg);
    series_["C"]->append(t, first.capacity);
    for (const report_doc::stage_row &s : stages) {
        t += s.duration() * 1000;
        series_["I"]->append(t, s.i_end);
        series_["U"]->append(t, s.u_end);
        series_["C"]->append(t, s.capacity);
    }
    for (auto it = series_.cbegin(); it != series_.cend(); ++it) {
        const QVector<QPointF> points = it.value()->pointsVector();
        double lo = points.front().y();
        double hi = lo;
        for (const QPointF &p : points) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        if (lo == hi)
            hi += 1;
        axes_.value(it.key())->setRange(lo, hi);
    }
    const QVector<QPointF> i = series_["I"]->pointsVector();
    time_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(i.front().x())),
        QDateTime::fromMSecsSinceEpoch(qint64(i.back().x())));
    chart_->update();
}
