// Curves drawn into chart views for the curve editors, and the hover that selects a
// control point. GUI thread.
#include "UIGenerator.h"

#include "DataChartView.h"
#include "editors/GammaCurve.h"

#include <QDebug>
#include <QPen>
#include <QPointer>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>

#include <cmath>

using QtCharts::QLineSeries;
using QtCharts::QScatterSeries;
using QtCharts::QSplineSeries;
using QtCharts::QXYSeries;

namespace {

// Each axis is attached only when the view has one; attaching needs the series already in the
// chart, so callers add it first.
void attachAxes(DataChartView *view, QXYSeries *series)
{
    if (view->axisX)
        series->attachAxis(view->axisX);
    if (view->axisY)
        series->attachAxis(view->axisY);
}

QScatterSeries *makeControlPoints(const QVector<QPointF> &points, const QColor &color, int lineWidth)
{
    auto *scatter = new QScatterSeries();
    scatter->replace(points);
    scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    scatter->setBorderColor(color);
    scatter->setBrush(QBrush(color, Qt::SolidPattern));
    // The marker grows with the curve's pen, e.g. a width of 2 gives a 12-pixel circle.
    scatter->setMarkerSize(lineWidth + 10);
    return scatter;
}

// Entering a control point grabs it: the view shows the vertical-resize cursor (the
// only one under which it reports drags) and the generator selects every point of its
// current control-point series that lies exactly there, the last match winning.
// Leaving it restores the arrow.
void onControlPointHovered(UIGenerator *generator, DataChartView *view, const QPointF &point, bool entered)
{
    if (!entered) {
        view->setCursor(Qt::ArrowCursor);
        return;
    }
    view->setCursor(Qt::SizeVerCursor);
    // The index is looked up in whatever control-point series the generator holds now, which is
    // the one from the most recent controllable curve, not necessarily the series that was
    // hovered.
    QScatterSeries *points = generator->controlPointSeries;
    if (!points)
        return;
    const QVector<QPointF> all = points->pointsVector();
    for (int i = 0; i < all.size(); ++i) {
        const QPointF &p = all.at(i);
        // Both coordinates must agree within 1e-12, so only a marker at that same position
        // matches; each match emits the signal again, so duplicate points emit it more than once.
        if (std::abs(p.x() - point.x()) <= 1e-12 && std::abs(p.y() - point.y()) <= 1e-12) {
            generator->selectedPointIndex = i;
            generator->hoveredPoint = point;
            emit generator->SignalDataChartUpdateMousePos(point);
        }
    }
}

void connectHover(UIGenerator *generator, DataChartView *view, QScatterSeries *scatter)
{
    // If the view is destroyed, the guard goes null and later hovers are dropped; the connection
    // itself ends when the generator does.
    QPointer<DataChartView> guardedView(view);
    QObject::connect(scatter, &QScatterSeries::hovered, generator,
                     [generator, guardedView](const QPointF &point, bool state) {
                         if (guardedView)
                             onControlPointHovered(generator, guardedView, point, state);
                     });
}

} // namespace

void UIGenerator::DataChartAddLine(DataChartView *pChart, QVector<QPoint> pointList, QString curveName,
                                   QColor lineColor, int lineWidth, bool controlable)
{
    qDebug().noquote() << "UIGenerator::DataChartAddLine";
    if (!pChart)
        return;
    QVector<QPointF> points;
    points.reserve(pointList.size());
    for (const QPoint &p : pointList)
        points.append(QPointF(p));

    // Each call adds a new series to the chart; earlier ones stay drawn, and only the newest is
    // kept in lineSeries.
    auto *line = new QLineSeries();
    line->setName(curveName);
    line->replace(points);
    line->setPen(QPen(lineColor, lineWidth));
    pChart->chart()->addSeries(line);
    attachAxes(pChart, line);
    lineSeries = line;

    // One marker is placed on each vertex of the line, in the line's colour.
    if (controlable) {
        QScatterSeries *scatter = makeControlPoints(points, lineColor, lineWidth);
        pChart->chart()->addSeries(scatter);
        attachAxes(pChart, scatter);
        controlPointSeries = scatter;
        connectHover(this, pChart, scatter);
    }
}

void UIGenerator::DataChartAddSpline(DataChartView *pChart, int controlPointNumber, QString curveName,
                                     QColor lineColor, int lineWidth, bool controlable)
{
    if (!pChart)
        return;
    // The curve is drawn held to 0 .. 4095 at x = 0 .. 4096; the control points sit on
    // the raw curve.
    QVector<QPointF> curve;
    // There is one sample per x from 0 to kCurvePoints - 1, read from curveY.
    curve.reserve(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i)
        curve.append(QPointF(i, GammaCurve::Inline::holdCurveValue(curveY[i])));

    auto *spline = new QSplineSeries();
    spline->setName(curveName);
    // The spline's own points are hidden, so the only markers drawn are the separate control-point
    // series.
    spline->setPointsVisible(false);
    spline->replace(curve);
    spline->setPen(QPen(lineColor, lineWidth));
    pChart->chart()->addSeries(spline);
    attachAxes(pChart, spline);
    splineSeries = spline;

    if (controlable) {
        QVector<QPointF> points;
        for (int x : GammaCurve::Inline::controlPointPositions(controlPointNumber))
            points.append(QPointF(x, curveY[qBound(0, x, kCurvePoints - 1)]));
        QScatterSeries *scatter = makeControlPoints(points, lineColor, lineWidth);
        pChart->chart()->addSeries(scatter);
        attachAxes(pChart, scatter);
        // This replaces the series that hover lookups use, so markers from older curves resolve
        // against this one.
        controlPointSeries = scatter;
        connectHover(this, pChart, scatter);
    }
}
