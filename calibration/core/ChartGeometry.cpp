/*
 * Geometry for the white-point charts, computed only from the values passed in. It maps widget
 * pixels to axis values, finds the corner under the cursor, and clamps and moves dragged region
 * corners. It also keeps panning and zooming inside the initial ranges.
 */
#include "ChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace ChartGeometry {

QPointF pixelToValue(const QPointF &pixel, const QRectF &plotArea, const Range &x, const Range &y)
{
    // trunc drops sub-pixel offsets before scaling. y counts down from max because widget y grows
    // downward. For example, with left 10, width 500 and x 0..100, px 260 gives 0 + 250 / 5 = 50.
    const double vx = x.min + std::trunc(pixel.x() - plotArea.left()) / (plotArea.width() / x.span());
    const double vy = y.max - std::trunc(pixel.y() - plotArea.top()) / (plotArea.height() / y.span());
    return QPointF(vx, vy);
}

double pickRadius(double xSpan, double ySpan)
{
    const double dx = xSpan / kSpanSteps;
    const double dy = ySpan / kSpanSteps;
    return std::sqrt(dx * dx + dy * dy);
}

Pick pickCorner(const QVector<const Corners *> &regions, const QPointF &p, double radius)
{
    Pick pick;
    double best = 0.0;
    for (int r = 0; r < regions.size(); ++r) {
        if (!regions.at(r))
            continue;
        const Corners &c = *regions.at(r);
        for (int k = 0; k < 4; ++k) {
            const double d = std::hypot(c[size_t(k)].x() - p.x(), c[size_t(k)].y() - p.y());
            if (d > radius)
                continue;
            // The first qualifying corner always takes the pick. After that, <= lets a later,
            // equally near corner replace it.
            if (pick.region < 0 || d <= best) {
                best = d;
                pick.region = r;
                // Corner index k splits into edge k / 2 and point k % 2, so k 3 is edge 1, point
                // 1.
                pick.edge = k / 2;
                pick.point = k % 2;
                pick.position = c[size_t(k)];
            }
        }
    }
    return pick;
}

Box boxOf(const Corners &c)
{
    return {std::min(c[2].x(), c[3].x()), std::max(c[2].x(), c[3].x()), std::min(c[2].y(), c[0].y()),
            std::max(c[2].y(), c[0].y())};
}

QPointF limitRegionCorner(QPointF v, int edge, int point, const Box *outer, const Box *inner, const Range &x,
                          const Range &y)
{
    const Box limits = outer ? *outer : Box{x.min, x.max, y.min, y.max};
    double vx = std::min(std::max(v.x(), limits.xMin), limits.xMax);
    double vy = std::min(std::max(v.y(), limits.yMin), limits.yMax);
    if (inner) {
        // Point 0 stays at or left of the inner box's xMin and point 1 at or right of its xMax.
        // The upper edge stays at or above its yMax and the lower edge at or below its yMin.
        if (point == 0)
            vx = std::min(vx, inner->xMin);
        else
            vx = std::max(vx, inner->xMax);
        if (edge == 0)
            vy = std::max(vy, inner->yMax);
        else
            vy = std::min(vy, inner->yMin);
    }
    return QPointF(vx, vy);
}

void moveCorner(Corners &c, int edge, int point, const QPointF &v, bool keepRectangle)
{
    c[size_t(2 * edge + point)] = v;
    if (!keepRectangle)
        return;
    c[size_t(2 * edge + (1 - point))].setY(v.y());
    c[size_t(2 * (1 - edge) + point)].setX(v.x());
}

double panShift(double shift, const Range &current, const Range &initial)
{
    // For example, current 10..60, initial 0..100 and shift 50 give 40. A range wider than initial
    // ends with the lower clamp.
    if (current.max + shift > initial.max)
        shift = initial.max - current.max;
    if (current.min + shift < initial.min)
        shift = initial.min - current.min;
    return shift;
}

bool zoomAccepted(double factor, const Range &x, const Range &y, const Range &initialX, const Range &initialY)
{
    const double nx = x.span() * (1.0 + factor);
    const double ny = y.span() * (1.0 + factor);
    // A negative factor zooms in. With span 100, initial span 100 and factor -0.1, the new span is
    // 90, accepted because 2 < 90 < 100.
    return nx > initialX.span() / kSpanSteps && nx < initialX.span() && ny > initialY.span() / kSpanSteps
           && ny < initialY.span();
}

Range zoomed(const Range &r, double factor)
{
    const double half = r.span() * factor / 2.0;
    return {r.min - half, r.max + half};
}

} // namespace ChartGeometry
