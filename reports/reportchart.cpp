#include "reportchart.h"

#include <QtCharts/QChartView>
#include <QtCharts/QCategoryAxis>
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
    // A clock-time axis would wrap a run longer than a day; the labels are elapsed times instead.
    time_ = new QCategoryAxis(chart_);
    time_->setTitleText(QStringLiteral("Time"));
    time_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart_->addAxis(time_, Qt::AlignBottom);
    // The run's end is labelled at the right edge of the plot: room for the half of its label that overhangs.
    QMargins margins = chart_->margins();
    margins.setRight(margins.right() + QFontMetrics(time_->labelsFont()).horizontalAdvance(QStringLiteral("000:00:00")) / 2);
    chart_->setMargins(margins);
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
    for (const QString &label : time_->categoriesLabels())
        time_->remove(label);
}

namespace {
// The smallest round step that puts no more than eight steps across the run.
qint64 label_step(qint64 seconds)
{
    static const qint64 steps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600,
        43200, 86400 };
    for (const qint64 step : steps) {
        if (seconds <= step * 8)
            return step;
    }
    return (seconds / 8 / 86400 + 1) * 86400;
}
} // namespace

void ReportChart::label_time(qint64 total_seconds)
{
    const qint64 step = label_step(std::max<qint64>(total_seconds, 1));
    // A category needs an end above its start: the first one, the origin's label, starts a millisecond before.
    time_->setStartValue(-1);
    time_->append(report_doc::duration_text(0), 0);
    // The run's end always gets its label; a round one too close to it would crowd it.
    for (qint64 t = step; t < total_seconds && total_seconds - t >= step / 4; t += step)
        time_->append(report_doc::duration_text(t), double(t) * 1000);
    if (total_seconds > 0)
        time_->append(report_doc::duration_text(total_seconds), double(total_seconds) * 1000);
    time_->setRange(0, double(std::max<qint64>(total_seconds, 1)) * 1000);
}

void ReportChart::fill(const QVector<report_doc::stage_row> &stages)
{
    clear();
    if (stages.isEmpty())
        return;
    qint64 t = 0;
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
    label_time(t / 1000);
    chart_->update();
}
