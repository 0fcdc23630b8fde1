#pragma once
// A chart view that turns the mouse into requests on the time axis: wheel to zoom, a rubber band (left button)
// to zoom to a span, dragging with the right button to pan, a double click for the full view, and the time
// under the pointer for a readout. It changes no axis itself.
#include <QtCharts/QChartView>

class QRubberBand;

class RunChartView : public QtCharts::QChartView
{
    Q_OBJECT
public:
    explicit RunChartView(QWidget *parent = nullptr);

    // Time (ms since the epoch, as the x values) at a horizontal position of the view.
    qreal time_at(qreal x) const;

signals:
    void zoom_requested(double factor, qreal at);
    void span_requested(qreal from, qreal to);
    void pan_requested(qreal dt);
    void full_view_requested();
    void hovered(qreal t);
    void left();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRubberBand *band = nullptr;
    QPoint band_origin;
    bool banding = false;
    bool panning = false;
    qreal pan_last = 0;
};
