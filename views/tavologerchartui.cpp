#include "tavologerchartui.h"

#include "outofsight.h"

#include "decimate.h"
#include "param_code.h"
#include "runchartview.h"
#include "runlogpath.h"
#include "runreader.h"
#include "tavoconnectivity.h"
#include "tavorunsdialog.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <cstdlib>
#include <limits>

QT_CHARTS_USE_NAMESPACE

namespace {

const QColor voltage_colour(Qt::green);
const QColor current_colour(Qt::red);
const QColor plot_background(24, 36, 56);
const QColor grid_colour(70, 90, 120);
const QColor label_colour(235, 240, 248);

// A round tick step (1, 2, 2.5 or 5 times a power of ten) giving at most the given intervals over the span.
double round_step(double span, int intervals)
{
    if (!(span > 0.0) || intervals < 1)
        return 1.0;
    const double raw = span / intervals;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : { 1.0, 2.0, 2.5, 5.0, 10.0 }) {
        if (m * power >= raw)
            return m * power;
    }
    return 10.0 * power;
}

// Ticks on round values through zero, whatever limits the module reports; about five, fewer where the plot is
// too low for five labels one above the other (the chart would cut them to "...").
void fit_value_ticks(QValueAxis *axis, qreal plot_height)
{
    const QFontMetrics metrics(axis->labelsFont());
    const int pitch = metrics.height() + 4;
    const int intervals = plot_height > 0 ? qBound(1, int(plot_height / pitch), 5) : 5;
    const double step = round_step(axis->max() - axis->min(), intervals);
    axis->setTickAnchor(0.0);
    if (axis->tickInterval() != step)
        axis->setTickInterval(step);
}

void set_value_range(QValueAxis *axis, double min, double max, qreal plot_height)
{
    axis->setRange(min, max);
    fit_value_ticks(axis, plot_height);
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

    auto *bar = new QHBoxLayout;
    const auto button = [this, bar](const QString &name, const QString &text, bool checkable) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setCheckable(checkable);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    minute_button = button(QStringLiteral("minute_button"), tr("Минута"), true);
    run_button = button(QStringLiteral("run_button"), tr("Весь запуск"), true);
    pause_button = button(QStringLiteral("pause_button"), tr("Пауза"), true);
    runs_button = button(QStringLiteral("runs_button"), tr("Запуски…"), false);
    minute_button->setChecked(true);
    run_button->setToolTip(
        tr("Колесо: масштаб; левая кнопка: выделить участок; правая кнопка: сдвиг; двойной щелчок: весь запуск"));
    minute_button->setAutoExclusive(true);
    run_button->setAutoExclusive(true);
    readout = new QLabel(this);
    readout->setObjectName(QStringLiteral("readout"));
    readout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    readout->setTextFormat(Qt::PlainText);
    // A long readout is cut, never widening the pane the chart sits in.
    readout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    readout->setMinimumWidth(0);
    readout->installEventFilter(this);
    bar->addWidget(readout, 1);
    verticalLayout->addLayout(bar);

    chart_view = new RunChartView(this);
    chart_view->setObjectName(QStringLiteral("chart_view"));
    chart_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    chart_view->setRenderHint(QPainter::Antialiasing);
    verticalLayout->addWidget(chart_view);

    connect(run_button, &QToolButton::toggled, this, &TavoLogerChartUI::show_whole_run);
    // Back to the minute: the next whole-run view follows the channel again, not a run chosen before.
    connect(minute_button, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            pinned_run = 0;
    });
    connect(pause_button, &QToolButton::toggled, this, &TavoLogerChartUI::set_paused);
    connect(runs_button, &QToolButton::clicked, this, &TavoLogerChartUI::open_runs_dialog);
    connect(chart_view, &RunChartView::zoom_requested, this, [this](double factor, qreal at) {
        if (!whole_run_shown())
            return;
        range.zoom(factor, qint64(at));
        draw_run();
    });
    connect(chart_view, &RunChartView::span_requested, this, [this](qreal a, qreal b) {
        if (!whole_run_shown())
            return;
        range.zoom_to(qint64(a), qint64(b));
        draw_run();
    });
    connect(chart_view, &RunChartView::pan_requested, this, [this](qreal dt) {
        if (!whole_run_shown())
            return;
        range.pan(qint64(dt));
        draw_run();
    });
    connect(chart_view, &RunChartView::full_view_requested, this, [this] {
        if (!whole_run_shown())
            return;
        range.reset();
        draw_run();
    });
    connect(chart_view, &RunChartView::hovered, this,
        [this](qreal t) { set_readout(readout_at(qint64(t)), readout_at(qint64(t), true)); });
    connect(chart_view, &RunChartView::left, this, [this] { set_readout(run_caption(), run_caption(true)); });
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
    // The pane is low: the height goes to the plot and its labels, not to a frame around the chart.
    chart->layout()->setContentsMargins(0, 0, 0, 0);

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
        set_value_range(axis, axis->min(), axis->max(), 0);

    time_axis->setLabelsColor(label_colour);
    time_axis->setTitleBrush(label_colour);
    for (QAbstractAxis *axis : chart->axes())
        axis->setGridLineColor(grid_colour);
    apply_font();
    chart_view->setChart(chart);
    connect(chart, &QChart::plotAreaChanged, this, &TavoLogerChartUI::fit_axes);
}

// The axes' texts as the plot's size allows: the chart cuts what does not fit to "...".
void TavoLogerChartUI::fit_axes()
{
    fit_time_ticks();
    // The chart gives the time axis at most 40 % of its height; a title that does not fit beside its labels there
    // takes their line, and they are cut to "...". They read as times on their own, so the title goes first.
    const qreal axis_room = 0.4 * chart->size().height();
    const qreal needed
        = 1.5 * (QFontMetrics(time_axis->labelsFont()).height() + QFontMetrics(time_axis->titleFont()).height());
    if (time_axis->isTitleVisible() != (needed <= axis_room))
        time_axis->setTitleVisible(needed <= axis_room);
    const qreal height = chart->plotArea().height();
    for (QValueAxis *axis : { voltage_axis, current_axis })
        fit_value_ticks(axis, height);
    // A value axis's title runs along the plot's height; where one does not fit whole both are left out (one
    // title beside an untitled axis would read as naming both), the legend and the axes' colours still tell which
    // is which.
    bool fit = true;
    for (QValueAxis *axis : { voltage_axis, current_axis }) {
        const QFontMetrics metrics(axis->titleFont());
        fit = fit && metrics.horizontalAdvance(axis->titleText()) + 2 * metrics.averageCharWidth() <= height;
    }
    for (QValueAxis *axis : { voltage_axis, current_axis }) {
        if (axis->isTitleVisible() != fit)
            axis->setTitleVisible(fit);
    }
}

// As many time labels as fit side by side, at most ten: with a large font ten of them would each be cut to "10:...".
void TavoLogerChartUI::fit_time_ticks()
{
    const QFontMetrics metrics(time_axis->labelsFont());
    const QString widest = QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)).toString(time_axis->format());
    const int label = metrics.horizontalAdvance(widest) + 2 * metrics.averageCharWidth();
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
    // Enough height for the legend, a plot of a few lines and the time labels, so a low page scrolls to the
    // chart instead of squeezing it away.
    const QFontMetrics metrics(f);
    chart_view->setMinimumHeight(6 * metrics.lineSpacing());
    fit_axes();
}

void TavoLogerChartUI::changeEvent(QEvent *event)
{
    TavoChannelWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && chart)
        apply_font();
}

bool TavoLogerChartUI::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == readout && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        elide_readout();
    return TavoChannelWidget::eventFilter(watched, event);
}

void TavoLogerChartUI::set_readout(const QString &text, const QString &brief)
{
    readout_full = text;
    readout_brief = brief;
    elide_readout();
}

// Where the pane is narrow: the brief form, or whole parts of a text with an ellipsis, or at last a text cut with
// one; the whole text is in the tooltip. The parts (a run's start and its method; a time, a voltage, a current)
// are set apart by two spaces and kept whole, as a time or a number cut short would read as a different one.
void TavoLogerChartUI::elide_readout()
{
    const QFontMetrics metrics(readout->font());
    const int width = readout->contentsRect().width();
    const auto fits = [&metrics, width](const QString &text) { return metrics.horizontalAdvance(text) <= width; };
    QStringList forms { readout_full };
    if (!readout_brief.isEmpty())
        forms.append(readout_brief);
    QString shown;
    for (const QString &form : qAsConst(forms)) {
        if (fits(form)) {
            shown = form;
            break;
        }
    }
    const QString gap = QStringLiteral("  ");
    for (int k = 0; shown.isNull() && k < forms.size(); ++k) {
        const QStringList parts = forms.at(k).split(gap);
        for (int n = parts.size() - 1; n > 0; --n) {
            const QString head = QStringList(parts.mid(0, n)).join(gap) + QStringLiteral(" \u2026");
            if (fits(head)) {
                shown = head;
                break;
            }
        }
    }
    if (shown.isNull())
        shown = metrics.elidedText(forms.last(), Qt::ElideRight, width);
    if (shown != readout->text())
        readout->setText(shown);
    readout->setToolTip(shown == readout_full ? QString() : readout_full);
}

qint64 TavoLogerChartUI::now_ms() const
{
    // The same instant as the local clock's, without asking the time zone (a file check) ten times a second.
    return QDateTime::currentMSecsSinceEpoch();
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
    // The buffer keeps only the minute: the whole run is the log's to keep.
    samples.trim_before(t - window_ms);

    // Sampled while out of sight, drawn only when seen.
    if (paused() || out_of_sight(this))
        return;
    if (!whole_run_shown()) {
        draw_minute();
    } else if (t - last_run_refresh >= run_refresh_ms || t < last_run_refresh) {
        refresh_run();
    }
}

void TavoLogerChartUI::draw_minute()
{
    const qint64 now = now_ms();
    // Only the visible minute goes to the lines: a line redraws all its points on every change.
    QVector<QPointF> voltage_points;
    QVector<QPointF> current_points;
    samples.window_points(now - window_ms, voltage_points, current_points);
    voltage_series->replace(voltage_points);
    current_series->replace(current_points);
    if (time_axis->format() != QLatin1String("hh:mm:ss")) {
        time_axis->setFormat(QStringLiteral("hh:mm:ss"));
        fit_time_ticks();
    }
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(now - window_ms), QDateTime::fromMSecsSinceEpoch(now));
    chart->update();
}

void TavoLogerChartUI::set_run_log_path(const QString &path)
{
    log_path = path;
    reader.reset();
    run_trace.clear();
}

QString TavoLogerChartUI::run_log_path() const
{
    return log_path.isEmpty() ? runlog::runlog_path() : log_path;
}

bool TavoLogerChartUI::whole_run_shown() const
{
    return run_button->isChecked();
}

void TavoLogerChartUI::show_whole_run(bool on)
{
    if (run_button->isChecked() != on) {
        // The button's own signal comes back here.
        (on ? run_button : minute_button)->setChecked(true);
        return;
    }
    range.reset();
    if (on) {
        refresh_run();
    } else {
        set_readout(QString());
        draw_minute();
    }
}

void TavoLogerChartUI::show_run(qint64 run)
{
    pinned_run = run;
    run_trace.clear();
    range.reset();
    if (!whole_run_shown())
        show_whole_run(true);
    else
        refresh_run();
}

bool TavoLogerChartUI::paused() const
{
    return pause_button->isChecked();
}

void TavoLogerChartUI::set_paused(bool on)
{
    if (pause_button->isChecked() != on) {
        pause_button->setChecked(on);
        return;
    }
    if (!on && m_source && m_channel != 0)
        whole_run_shown() ? refresh_run() : draw_minute();
}

void TavoLogerChartUI::refresh_run()
{
    last_run_refresh = now_ms();
    if (!reader)
        reader = std::make_unique<runlog::RunReader>(run_log_path());
    qint64 wanted = pinned_run;
    if (wanted == 0 && m_source && m_channel != 0)
        wanted = reader->last_run_id(m_source->name(), m_channel);
    if (wanted == 0)
        run_trace.clear();
    else if (wanted != run_trace.run().id)
        run_trace.load(*reader, wanted);
    else
        run_trace.refresh(*reader);
    draw_run();
}

int TavoLogerChartUI::plot_columns() const
{
    return qMax(100, int(chart->plotArea().width()));
}

void TavoLogerChartUI::draw_run()
{
    const runlog::run_info &run = run_trace.run();
    if (!chart_view->underMouse())
        set_readout(run_caption(), run_caption(true));
    if (run_trace.empty()) {
        voltage_series->clear();
        current_series->clear();
        return;
    }
    const runlog::samples_t &s = run_trace.samples();
    // The seconds not yet committed come from the minute buffer, while this run is the channel's open one.
    runlog::samples_t tail;
    const bool live = run.ended == 0 && pinned_run == 0 && m_source && m_channel != 0
        && !m_source->is_stopped(m_channel);
    if (live) {
        const qint64 after = s.isEmpty() ? run.started : s.last().t;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const TavoChartHistory::sample &h = samples.at(i);
            if (h.t <= after || std::isnan(h.voltage))
                continue;
            runlog::sample x;
            x.t = h.t;
            x.voltage = h.voltage;
            x.current = h.current;
            tail.append(x);
        }
    }
    qint64 end = run.ended != 0 ? run.ended : (s.isEmpty() ? run.started : s.last().t);
    if (!tail.isEmpty())
        end = qMax(end, tail.last().t);
    range.set_full(run.started, end);
    const int columns = plot_columns();
    QVector<QPointF> v = runlog::decimate_min_max(s, &runlog::sample::voltage, range.from(), range.to(), columns);
    QVector<QPointF> c = runlog::decimate_min_max(s, &runlog::sample::current, range.from(), range.to(), columns);
    for (const runlog::sample &x : qAsConst(tail)) {
        if (x.t < range.from() || x.t > range.to())
            continue;
        if (!std::isnan(x.voltage))
            v.append(QPointF(qreal(x.t), x.voltage));
        if (!std::isnan(x.current))
            c.append(QPointF(qreal(x.t), x.current));
    }
    voltage_series->replace(v);
    current_series->replace(c);
    const qint64 span = range.to() - range.from();
    const QString format = span > 20 * 3600 * 1000LL
        ? QStringLiteral("dd.MM hh:mm")
        : (span > 600 * 1000 ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm:ss"));
    if (format != time_axis->format()) {
        time_axis->setFormat(format);
        fit_time_ticks();
    }
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(range.from()), QDateTime::fromMSecsSinceEpoch(range.to()));
    chart->update();
}

// What the whole-run view shows, in the readout's place while the mouse is elsewhere.
QString TavoLogerChartUI::run_caption(bool brief) const
{
    if (!whole_run_shown())
        return QString();
    if (run_trace.empty())
        return tr("Запусков канала в журнале нет");
    const runlog::run_info &run = run_trace.run();
    return tr("Запуск %1  %2")
        .arg(QDateTime::fromMSecsSinceEpoch(run.started)
                 .toString(brief ? QStringLiteral("dd.MM hh:mm") : QStringLiteral("dd.MM.yyyy hh:mm")),
            run.method_name);
}

QString TavoLogerChartUI::readout_at(qint64 t, bool brief) const
{
    double u = std::numeric_limits<double>::quiet_NaN();
    double i = u;
    qint64 at = 0;
    if (whole_run_shown() && !run_trace.empty()) {
        const int k = run_trace.nearest(t);
        if (k >= 0) {
            const runlog::sample &x = run_trace.samples().at(k);
            at = x.t;
            u = x.voltage;
            i = x.current;
        }
    } else if (!samples.empty()) {
        std::size_t best = 0;
        for (std::size_t k = 1; k < samples.size(); ++k) {
            if (std::llabs(samples.at(k).t - t) < std::llabs(samples.at(best).t - t))
                best = k;
        }
        at = samples.at(best).t;
        u = samples.at(best).voltage;
        i = samples.at(best).current;
    }
    if (at == 0)
        return QString();
    const auto value = [](double x) { return std::isnan(x) ? QStringLiteral("—") : QString::number(x, 'f', 2); };
    if (brief)
        return tr("%1 В  %2 А").arg(value(u), value(i));
    return tr("%1  %2 В  %3 А")
        .arg(QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("hh:mm:ss")), value(u), value(i));
}

void TavoLogerChartUI::open_runs_dialog()
{
    emit runs_dialog_requested();
    if (!m_source || m_channel == 0)
        return;
    TavoRunsDialog dialog(run_log_path(), m_source->name(), m_channel, this);
    connect(&dialog, &TavoRunsDialog::open_requested, this, &TavoLogerChartUI::show_run);
    dialog.exec();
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
                set_value_range(voltage_axis, 0.0, m_source->param_value(m_channel, tavo::param_max_voltage).toDouble(),
                    chart->plotArea().height());
                break;
            case tavo::param_max_current:
            case tavo::param_max_discharge_current:
                // Charge current above zero, discharge current below.
                set_value_range(current_axis,
                    -m_source->param_value(m_channel, tavo::param_max_discharge_current).toDouble(),
                    m_source->param_value(m_channel, tavo::param_max_current).toDouble(), chart->plotArea().height());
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
    if (whole_run_shown())
        refresh_run();
}

void TavoLogerChartUI::clear_controls()
{
    timer.stop();
    samples.clear();
    run_trace.clear();
    pinned_run = 0;
    range.reset();
    voltage_series->clear();
    current_series->clear();
    if (readout)
        set_readout(QString());
}
