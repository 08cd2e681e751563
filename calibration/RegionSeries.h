#pragma once

#include "ChartGeometry.h"

#include <QtCharts/QAreaSeries>

// One white-point region or exclude range of a white-point chart: its own area series
// and the regions it must stay inside (outer) and must contain (inner) while a corner is
// dragged. The series belong to their chart; deleteSeries releases them.
class RegionSeries
{
public:
    RegionSeries(QtCharts::QAreaSeries *main, QtCharts::QAreaSeries *outer, QtCharts::QAreaSeries *inner);

    QtCharts::QAreaSeries *main = nullptr;
    QtCharts::QAreaSeries *outer = nullptr;
    QtCharts::QAreaSeries *inner = nullptr;

    // Deletes the current inner series and keeps the new one.
    void setExtraSeries(QtCharts::QAreaSeries *series);
    void setHidden(bool hidden);
    // Deletes the line series and the area series of main, inner and outer.
    void deleteSeries();

    // The four corners of an area series: upper points 0, 1, lower points 0, 1.
    static ChartGeometry::Corners cornersOf(const QtCharts::QAreaSeries *series);
    static void setCorners(QtCharts::QAreaSeries *series, const ChartGeometry::Corners &corners);
};
