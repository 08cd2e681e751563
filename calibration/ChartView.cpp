/*
 * Turns mouse and wheel input on the view into calls on the Chart it shows, when the chart is one.
 * A left press records the press point and marks the mouse pressed, every move is passed to
 * dragPoint, and a release clears the grabbed, pressed and exclude-grabbed flags. A right press
 * resets the axes and a wheel step zooms; after either, the view emits signalUpdateLebelPos so
 * labels can be placed again.
 */
#include "ChartView.h"

#include "Chart.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace {
// Zoom amount for one wheel step; wheelEvent picks its sign.
constexpr double kZoomStep = 0.3;
}

ChartView::ChartView(QtCharts::QChart *chart, QWidget *parent) : QtCharts::QChartView(chart, parent) {}

Chart *ChartView::whiteChart() const
{
    // Null when the view shows a chart of another type, so every handler checks the result before
    // using it.
    return qobject_cast<Chart *>(chart());
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    Chart *c = whiteChart();
    if (event->button() == Qt::LeftButton) {
        mPressPosition = event->pos();
        if (c) {
            c->setPressPosition(event->pos());
            c->setMousePressed(true);
        }
        QtCharts::QChartView::mousePressEvent(event);
    } else if (event->button() == Qt::RightButton) {
        if (c)
            c->resetAxes();
        emit signalUpdateLebelPos();
    }
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (Chart *c = whiteChart())
        c->dragPoint(event->pos());
    QtCharts::QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent *)
{
    if (Chart *c = whiteChart()) {
        c->setPointGrabbed(false);
        c->setMousePressed(false);
        c->setExcludePointGrabbed(false);
    }
}

void ChartView::wheelEvent(QWheelEvent *event)
{
    Chart *c = whiteChart();
    if (!c || c->isBusy())
        return;
    // A backward turn (negative y delta) passes +0.3 and a forward turn passes -0.3; the wheel is
    // ignored while the chart reports busy.
    c->zoom(event->angleDelta().y() < 0 ? kZoomStep : -kZoomStep);
    emit signalUpdateLebelPos();
}
