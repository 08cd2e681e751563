/*
 * Holds the main, outer and inner area series of one region and deletes them together with their
 * line series on request. The static helpers read and write an area's four corners as upper points
 * 0 and 1, then lower points 0 and 1.
 */
#include "RegionSeries.h"

#include <QtCharts/QLineSeries>

using namespace QtCharts;

RegionSeries::RegionSeries(QAreaSeries *mainSeries, QAreaSeries *outerSeries, QAreaSeries *innerSeries)
    : main(mainSeries), outer(outerSeries), inner(innerSeries)
{
}

void RegionSeries::setExtraSeries(QAreaSeries *series)
{
    // The old inner area is deleted before the pointer is replaced; passing null leaves inner
    // empty.
    delete inner;
    inner = series;
}

void RegionSeries::setHidden(bool hidden)
{
    // Only the main area is hidden; outer and inner keep their visibility.
    if (main)
        main->setVisible(!hidden);
}

void RegionSeries::deleteSeries()
{
    // Looping over pointers to the members lets each one be set to null after deletion, so a
    // second call deletes nothing.
    for (QAreaSeries **s : {&main, &inner, &outer}) {
        if (!*s)
            continue;
        delete (*s)->upperSeries();
        delete (*s)->lowerSeries();
        delete *s;
        *s = nullptr;
    }
}

ChartGeometry::Corners RegionSeries::cornersOf(const QAreaSeries *series)
{
    // Value-initialised: an area lacking either line series, or with fewer than two points in
    // either, yields default points.
    ChartGeometry::Corners c{};
    if (!series || !series->upperSeries() || !series->lowerSeries())
        return c;
    const QVector<QPointF> upper = series->upperSeries()->pointsVector();
    const QVector<QPointF> lower = series->lowerSeries()->pointsVector();
    if (upper.size() >= 2 && lower.size() >= 2)
        c = {upper[0], upper[1], lower[0], lower[1]};
    return c;
}

void RegionSeries::setCorners(QAreaSeries *series, const ChartGeometry::Corners &c)
{
    if (!series || !series->upperSeries() || !series->lowerSeries())
        return;
    // Each line series is replaced by exactly two points, so corners 0 and 1 form the upper edge
    // and corners 2 and 3 the lower.
    series->upperSeries()->replace(QVector<QPointF>{c[0], c[1]});
    series->lowerSeries()->replace(QVector<QPointF>{c[2], c[3]});
}
