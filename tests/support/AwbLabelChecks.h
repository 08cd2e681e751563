#pragma once

// Where the AWB page's patch-number labels should be: each at its point as the chart
// itself maps the point (Qt's own mapping, not the page's formula), whole inside the
// chart's plot area, and shown whenever its light is displayed and it fits there.

#include "CalibrationToolZV62x.h"
#include "Chart.h"
#include "ChartView.h"

#include <QLabel>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QtCharts/QScatterSeries>

#include <cmath>

namespace awblabelchecks {

// A chart position (the chart's own coordinates) in the coordinates of the view, where
// the labels live.
inline QPointF inView(Chart *chart, ChartView *view, QPointF chartPos)
{
    const QPoint inViewport = view->mapFromScene(chart->mapToScene(chartPos));
    return QPointF(view->viewport()->mapTo(view, inViewport));
}

// What is wrong with the labels of one chart (uv true: the UV chart, else the XY chart);
// empty when every label is where it should be.
inline QStringList labelProblems(CalibrationToolZV62x &w, bool uv)
{
    constexpr double kPlacePixels = 1.0; // rounding to whole pixels, and the view's mapping
    Chart *chart = uv ? w.uvChart : w.xyChart;
    ChartView *view = uv ? w.uvChartView : w.xyChartView;
    const QString which = uv ? QStringLiteral("UV") : QStringLiteral("XY");
    QStringList problems;
    const QRectF plot(inView(chart, view, chart->plotArea().topLeft()),
                      inView(chart, view, chart->plotArea().bottomRight()));
    for (int i = 0; i < w.awbLightCount; ++i) {
        QtCharts::QScatterSeries *series = uv ? w.uvPatchSeries[i] : w.xyPatchSeries[i];
        const QList<QPointF> &points = uv ? w.uvPatchPoints[i] : w.xyPatchPoints[i];
        for (int k = 0; k < 24 && k < points.size(); ++k) {
            QLabel *label = uv ? w.uvPatchLabels[i][k] : w.xyPatchLabels[i][k];
            if (!label || !series) {
                problems << QStringLiteral("%1 light %2 patch %3: no label").arg(which).arg(i).arg(k + 1);
                continue;
            }
            const QPointF at = inView(chart, view, chart->mapToPosition(points[k], series));
            const QRectF wanted(at, QSizeF(label->size()));
            const QString name = QStringLiteral("%1 light %2 label \"%3\"").arg(which).arg(i).arg(label->text());
            if (label->isHidden()) {
                if (w.lightDisplayed[i]
                    && plot.adjusted(kPlacePixels, kPlacePixels, -kPlacePixels, -kPlacePixels).contains(wanted))
                    problems << name + QStringLiteral(" hidden, though it fits the plot area at %1,%2")
                                           .arg(at.x())
                                           .arg(at.y());
                continue;
            }
            if (!w.lightDisplayed[i])
                problems << name + QStringLiteral(" shown for an undisplayed light");
            const QRectF drawn(label->geometry());
            if (std::abs(drawn.x() - at.x()) > kPlacePixels || std::abs(drawn.y() - at.y()) > kPlacePixels)
                problems << name + QStringLiteral(" at %1,%2, its point at %3,%4")
                                       .arg(drawn.x())
                                       .arg(drawn.y())
                                       .arg(at.x())
                                       .arg(at.y());
            if (!plot.contains(drawn))
                problems << name + QStringLiteral(" drawn outside the plot area");
        }
    }
    return problems;
}

} // namespace awblabelchecks
