#include "tavologerchartui.h"

#include "param_code.h"
#include "tavoconnectivity.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <limits>

QT_CHARTS_USE_NAMESPACE

namespace {

const QColor voltage_colour(Qt::green);
const QColor current_colour(Qt::red);
const QColor plot_background(24, 36, 56);
const QColor grid_colour(70, 90, 120);
const QColor label_colour(235, 240, 248);

// A round tick step (1, 2, 2.5 or 5 times a power of ten) giving about five intervals over the span.
double round_step(double span)
{
    if (!(span > 0.0))
        return 1.0;
    const double raw = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : { 1.0, 2.0, 2.5, 5.0, 10.0 }) {
        if (m * power >= raw)
            return m * power;
    }
    return 10.0 * power;
}

// Ticks on round values through zero, whatever limits the module reports.
void set_value_range(QValueAxis *axis, double min, double max)
{
    axis->setRange(min, max);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(round_step(max - min));
}

} // namespace

TavoLogerChartUI::TavoLogerChartUI(QWidget *parent)
    : TavoChannelWidget(parent)
{
    build_form();
    build_chart();
    timer.setInterval(sample_interval_ms);
    connect(&timer, &QTimer::timeout, this, &TavoLogerChartUI::updateChart);
}

TavoLogerChartUI::~TavoLogerChartUI() = default;

void TavoLogerChartUI::build_form()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TavoLogerChartUI"));
    resize(813, 488);
    setWindowTitle(QStringLiteral("Form"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(1);
    verticalLayout->setContentsMargins(1, 1, 1, 1);
    chart_view = new QChartView(this);
    chart_view->setObjectName(QStringLiteral("chart_view"));
    chart_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    chart_view->setRenderHint(QPainter::Antialiasing);
    verticalLayout->addWidget(chart_view);
    QMetaObject::connectSlotsByName(this);
}

void TavoLogerChartUI::build_chart()
{
    chart = new QChart;
    chart->setTheme(QChart::ChartThemeDark);
    chart->setBackgroundBrush(plot_background);
    chart->setBackgroundRoundness(6);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setLabelColor(label_colour);
    chart->setMargins(QMargins(4, 4, 4, 4));

    voltage_series = new QLineSeries(chart);
    voltage_series->setName(tr("Напряжение"));
    current_series = new QLineSeries(chart);
    current_series->setName(tr("Ток"));
    chart->addSeries(voltage_series);
    chart->addSeries(current_series);
    // After addSeries: the chart's theme hands out its own colours there.
    voltage_series->setPen(QPen(voltage_colour, 2));
    current_series->setPen(QPen(current_colour, 2));

    time_axis = new QDateTimeAxis;
    time_axis->setTickCount(10);
    time_axis->setFormat(QStringLiteral("hh:mm:ss"));
    time_axis->setTitleText(QStringLiteral("Time"));
    chart->addAxis(time_axis, Qt::AlignBottom);
    voltage_series->attachAxis(time_axis);
    current_series->attachAxis(time_axis);

    voltage_axis = new QValueAxis;
    voltage_axis->setLabelFormat(QStringLiteral("%.1f"));
    voltage_axis->setTitleText(QStringLiteral("U"));
    voltage_axis->setTickType(QValueAxis::TicksDynamic);
    voltage_axis->setLabelsColor(voltage_colour);
    voltage_axis->setTitleBrush(voltage_colour);
    chart->addAxis(voltage_axis, Qt::AlignLeft);
    voltage_series->attachAxis(voltage_axis);

    current_axis = new QValueAxis;
    current_axis->setLabelFormat(QStringLiteral("%.1f"));
    current_axis->setTitleText(QStringLiteral("I"));
    current_axis->setTickType(QValueAxis::TicksDynamic);
    current_axis->setLabelsColor(current_colour.lighter(130));
    current_axis->setTitleBrush(current_colour.lighter(130));
    // One grid is enough: the voltage axis draws it.
    current_axis->setGridLineVisible(false);
    chart->addAxis(current_axis, Qt::AlignLeft);
    current_series->attachAxis(current_axis);
    for (QValueAxis *axis : { voltage_axis, current_axis })
        set_value_range(axis, axis->min(), axis->max());

    time_axis->setLabelsColor(label_colour);
    time_axis->setTitleBrush(label_colour);
    for (QAbstractAxis *axis : chart->axes())
        axis->setGridLineColor(grid_colour);
    apply_font();
    chart_view->setChart(chart);
    connect(chart, &QChart::plotAreaChanged, this, &TavoLogerChartUI::fit_time_ticks);
}

// As many time labels as fit side by side, at most ten: with a large font ten of them would each be cut to "10:...".
void TavoLogerChartUI::fit_time_ticks()
{
    const QFontMetrics metrics(time_axis->labelsFont());
    const int label = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * metrics.averageCharWidth();
    const qreal width = chart->plotArea().width();
    if (label <= 0 || width <= 0)
        return;
    const int ticks = qBound(2, int(width / label), 10);
    if (ticks != time_axis->tickCount())
        time_axis->setTickCount(ticks);
}

// The chart draws its texts with fonts of its own, so a font the view is given must be handed on to them.
void TavoLogerChartUI::apply_font()
{
    const QFont f = font();
    chart->setTitleFont(f);
    chart->legend()->setFont(f);
    for (QAbstractAxis *axis : chart->axes()) {
        axis->setLabelsFont(f);
        axis->setTitleFont(f);
    }
    fit_time_ticks();
}

void TavoLogerChartUI::changeEvent(QEvent *event)
{
    TavoChannelWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && chart)
        apply_font();
}

qint64 TavoLogerChartUI::now_ms() const
{
    return QDateTime::currentDateTime().toMSecsSinceEpoch();
}

void TavoLogerChartUI::updateChart()
{
    if (!m_source || m_channel == 0)
        return;
    const qint64 t = now_ms();
    const auto known = [this](int code) {
        const QVariant value = m_source->param_value(m_channel, code);
        return value.isValid() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
    };
    samples.append(t, known(tavo::param_voltage), known(tavo::param_current));

    const qint64 now = now_ms();
    // Only the visible minute goes to the lines: a line redraws all its points on every change.
    QVector<QPointF> voltage_points;
    QVector<QPointF> current_points;
    samples.window_points(now - window_ms, voltage_points, current_points);
    voltage_series->replace(voltage_points);
    current_series->replace(current_points);
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(now - window_ms), QDateTime::fromMSecsSinceEpoch(now));
    chart->update();
}

void TavoLogerChartUI::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    const QList<QWidget *> children = findChildren<QWidget *>();
    QVector<bool> blocked;
    blocked.reserve(children.size());
    for (QWidget *child : children)
        blocked.append(child->blockSignals(true));

    if (m_source && channel == m_channel) {
        for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
            switch (it.key()) {
            case tavo::param_max_voltage:
                set_value_range(
                    voltage_axis, 0.0, m_source->param_value(m_channel, tavo::param_max_voltage).toDouble());
                break;
            case tavo::param_max_current:
            case tavo::param_max_discharge_current:
                // Charge current above zero, discharge current below.
                set_value_range(current_axis,
                    -m_source->param_value(m_channel, tavo::param_max_discharge_current).toDouble(),
                    m_source->param_value(m_channel, tavo::param_max_current).toDouble());
                break;
            default:
                break;
            }
        }
    }

    for (int i = 0; i < children.size(); ++i)
        children.at(i)->blockSignals(blocked.at(i));
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoLogerChartUI::update_controls()
{
    clear_controls();
    if (!m_source || m_channel == 0)
        return;
    channel_param_changed(m_channel, m_source->channel_params(m_channel));
    timer.start();
}

void TavoLogerChartUI::clear_controls()
{
    timer.stop();
    samples.clear();
    voltage_series->clear();
    current_series->clear();
}
