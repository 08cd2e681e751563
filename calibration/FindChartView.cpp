/*
 * Hit-tests left presses against the four points given by setPoints, in scene coordinates. While a
 * point is grabbed, each move stores its new position and emits mouseMovePoint with the view
 * position and the point's index. A left release ends the grab, and a resize stretches the scene
 * rect over the whole view.
 */
#include "FindChartView.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <cmath>

FindChartView::FindChartView(QWidget *parent) : QGraphicsView(parent) {}

void FindChartView::setPoints(QVector<QPointF> points)
{
    mPoints = std::move(points);
}

void FindChartView::mousePressEvent(QMouseEvent *event)
{
    mGrabbed = false;
    // A point is grabbed only when exactly four are set and the press is within kGrabDistance (30
    // scene units) of it; the first such point wins.
    if (event->button() == Qt::LeftButton && mPoints.size() == 4) {
        const QPointF p = mapToScene(event->pos());
        for (int i = 0; i < mPoints.size(); ++i) {
            if (std::hypot(mPoints[i].x() - p.x(), mPoints[i].y() - p.y()) <= kGrabDistance) {
                mGrabbed = true;
                mGrabbedIndex = i;
                break;
            }
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void FindChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (mGrabbed && mGrabbedIndex >= 0 && mGrabbedIndex < mPoints.size()) {
        // The point is stored in scene units, but the signal carries view coordinates, so the
        // receiver maps them itself.
        mPoints[mGrabbedIndex] = mapToScene(event->pos());
        emit mouseMovePoint(event->pos(), mGrabbedIndex);
    }
    QGraphicsView::mouseMoveEvent(event);
}

void FindChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mGrabbed = false;
    QGraphicsView::mouseReleaseEvent(event);
}

void FindChartView::resizeEvent(QResizeEvent *event)
{
    if (scene())
        fitInView(sceneRect(), Qt::IgnoreAspectRatio);
    QGraphicsView::resizeEvent(event);
}
