#pragma once

// The geometry of the white-point charts: widget positions to values, corner picking,
// drag limits of nested regions, panning and zooming within the initial ranges. The
// chart widgets call these; they hold no state of their own.
//
// A region is four corners: 0 and 1 the points of its upper line, 2 and 3 those of its
// lower line (edge 0 upper, edge 1 lower; corner = 2 * edge + point).

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <array>

namespace ChartGeometry {

constexpr double kSpanSteps = 50.0; // minimum span and pick radius are initial span / 50

using Corners = std::array<QPointF, 4>;

struct Range
{
    double min = 0.0;
    double max = 0.0;
    double span() const { return max - min; }
};

struct Box
{
    double xMin, xMax, yMin, yMax;
};

// Rule of the charts: x = xMin + trunc(px - left) / (width / xSpan),
// y = yMax - trunc(py - top) / (height / ySpan).
QPointF pixelToValue(const QPointF &pixel, const QRectF &plotArea, const Range &x, const Range &y);

// sqrt((xSpan / 50)^2 + (ySpan / 50)^2).
double pickRadius(double xSpan, double ySpan);

struct Pick
{
    int region = -1; // index in the list given; -1 when nothing qualified
    int edge = 0;
    int point = 0;
    QPointF position;
};
// The corner nearest to p within radius, regions and corners visited in order; of
// equally near corners the last visited wins. Null entries (empty slots) are skipped.
Pick pickCorner(const QVector<const Corners *> &regions, const QPointF &p, double radius);

// The box a region gives its neighbours: x from its lower points, y from lower point 0
// and upper point 0.
Box boxOf(const Corners &c);

// Where a dragged region corner may go: inside outer (or the axis ranges without one),
// and, with an inner region, not across its box.
QPointF limitRegionCorner(QPointF v, int edge, int point, const Box *outer, const Box *inner, const Range &x,
                          const Range &y);

// Moves a corner; with keepRectangle the other point of the edge takes the new y and the
// same point of the other edge the new x.
void moveCorner(Corners &c, int edge, int point, const QPointF &v, bool keepRectangle);

// A shift of the range reduced so that it stays within initial.
double panShift(double shift, const Range &current, const Range &initial);

// Whether a zoom by factor keeps both spans above minSpan and below the initial span.
bool zoomAccepted(double factor, const Range &x, const Range &y, const Range &initialX, const Range &initialY);
// The range grown by span * factor / 2 on each side.
Range zoomed(const Range &r, double factor);

} // namespace ChartGeometry
