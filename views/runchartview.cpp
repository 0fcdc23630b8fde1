/*
 * Translates pointer positions into times through the chart's first series and emits them as
 * requests, leaving the axes to whoever listens. A left press starts the band and a right press a
 * pan; the release of the same button ends it. Moves stretch the band or emit pan steps, and each
 * also reports the time under the pointer.
 */
#include "runchartview.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <QtCharts/QChart>

#include <cmath>

QT_CHARTS_USE_NAMESPACE

RunChartView::RunChartView(QWidget *parent)
    : QChartView(parent)
{
    // Without tracking, moves arrive only while a button is held, and hovered would be silent
    // otherwise.
    setMouseTracking(true);
    setRubberBand(QChartView::NoRubberBand);
}

qreal RunChartView::time_at(qreal x) const
{
    // The mapping needs a series; without one each position reads as 0.
    if (!chart() || chart()->series().isEmpty())
        return 0;
    const QPointF scene = mapToScene(QPoint(int(x), 0));
    const QPointF in_chart = chart()->mapFromScene(scene);
    return chart()->mapToValue(in_chart, chart()->series().first()).x();
}

void RunChartView::wheelEvent(QWheelEvent *event)
{
    // A wheel notch is 120 units; smaller deltas come to 0 steps and are passed on.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    // Two notches up give 0.8 squared, 0.64; one notch down gives 1.25.
    emit zoom_requested(std::pow(0.8, steps), time_at(event->position().x()));
    event->accept();
}

void RunChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        banding = true;
        band_origin = event->pos();
        // Made on the first press and reused; as a child of the view it is deleted with it.
        if (!band)
            band = new QRubberBand(QRubberBand::Rectangle, this);
        const QRectF plot = chart() ? chart()->plotArea() : QRectF(rect());
        band->setGeometry(QRect(band_origin.x(), int(plot.top()), 0, int(plot.height())));
        band->show();
    } else if (event->button() == Qt::RightButton) {
        panning = true;
        pan_last = time_at(event->pos().x());
    }
    event->accept();
}

void RunChartView::mouseMoveEvent(QMouseEvent *event)
{
    const qreal t = time_at(event->pos().x());
    if (banding && band) {
        const QRectF plot = chart() ? chart()->plotArea() : QRectF(rect());
        band->setGeometry(QRect(QPoint(std::min(band_origin.x(), event->pos().x()), int(plot.top())),
            QSize(std::abs(event->pos().x() - band_origin.x()), int(plot.height()))));
    } else if (panning) {
        // Moving the pointer right brings earlier times into view.
        emit pan_requested(pan_last - t);
        // Read again rather than set to t, since a listener may have moved the axis. From 1000 to
        // 1300 the request is -300, and after that shift the pointer is over 1000 again.
        pan_last = time_at(event->pos().x());
    }
    emit hovered(time_at(event->pos().x()));
    event->accept();
}

void RunChartView::mouseReleaseEvent(QMouseEvent *event)
{
    // A leftward drag sends the later time first.
    if (banding && event->button() == Qt::LeftButton) {
        banding = false;
        if (band)
            band->hide();
        // A click without a drag is no zoom.
        if (std::abs(event->pos().x() - band_origin.x()) > 4)
            emit span_requested(time_at(band_origin.x()), time_at(event->pos().x()));
    } else if (panning && event->button() == Qt::RightButton) {
        panning = false;
    }
    event->accept();
}

void RunChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The release that follows a double click then finds no band and requests no span.
    banding = false;
    if (band)
        band->hide();
    emit full_view_requested();
    event->accept();
}

void RunChartView::leaveEvent(QEvent *event)
{
    emit left();
    QChartView::leaveEvent(event);
}
