/*
 * Searches for three weights summing to 1 that bring the samples' log-ratio points closest to a
 * straight line through the reference light, and builds the matrix that rotates that line onto x
 * and shifts the reference to the origin. For each candidate, the R, G and B samples are weighted
 * into y and mapped to u = log2(R/y) and v = log2(B/y), centred on the mean of the five reference
 * samples. The principal-axis angle of that spread is taken, and the cost is the squared distance
 * across the axis over the spread along it. fitXyLocus checks the input and clamps the bounds. It
 * then scans a 1/200 grid of (w0, w1) with w2 = 1 - w0 - w1 and refines the best point by a
 * compass search with halving steps.
 */
#include "XyLocusFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Grid step of the first search over the weights.
constexpr double kGridStep = 1.0 / 200;
// The refinement halves its step from here down to kFinalStep.
constexpr double kFirstRefineStep = kGridStep / 2;
// From kFirstRefineStep (0.0025) the step falls below this value after 32 halvings.
constexpr double kFinalStep = 1e-12;
// Upper limit of cost evaluations in the refinement (it normally stops far earlier).
constexpr int kMaxRefineEvaluations = 200000;
// Weights live in 0.25..0.5 so that their 12-bit fixed-point form never wraps.
constexpr double kWeightFloor = 0.25;
constexpr double kWeightCeiling = 0.5;
// Largest offset the matrix may carry (its fixed-point form holds +-4).
constexpr double kOffsetLimit = 3.99;
// Slack when testing a grid point against the bounds.
constexpr double kBoundSlack = 1e-12;

struct Bounds
{
    std::array<double, 3> lo, hi;
    // Only w0 and w1 are free; w2 is derived, so every tested point sums to 1. The slack lets
    // lattice points that land a rounding error outside a bound still count.
    bool contains(double w0, double w1) const
    {
        const double w2 = 1.0 - w0 - w1;
        const double w[3] = {w0, w1, w2};
        for (int i = 0; i < 3; ++i)
            if (w[i] < lo[i] - kBoundSlack || w[i] > hi[i] + kBoundSlack)
                return false;
        return true;
    }
};

Bounds effectiveBounds(const XyLocusInput &input)
{
    Bounds bounds;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(input.lower[i]) || !std::isfinite(input.upper[i]))
            throw XyTuningError("rgb2xyMatrixCalib: bounds must be finite");
        // Example: an upper bound of 0.9 becomes 0.5 and a lower bound of 0.1 becomes 0.25, so
        // every effective bound lies in 0.25..0.5.
        bounds.lo[i] = std::clamp(input.lower[i], kWeightFloor, kWeightCeiling);
        bounds.hi[i] = std::clamp(input.upper[i], kWeightFloor, kWeightCeiling);
        if (bounds.lo[i] > bounds.hi[i])
            throw XyTuningError("rgb2xyMatrixCalib: a lower bound exceeds its upper bound");
    }
    const double loSum = bounds.lo[0] + bounds.lo[1] + bounds.lo[2];
    const double hiSum = bounds.hi[0] + bounds.hi[1] + bounds.hi[2];
    // Weights within their bounds can sum to 1 only if the lows sum to at most 1 and the highs to
    // at least 1. For example, lows of 0.4 each sum to 1.2 and are refused.
    if (loSum > 1.0 + kBoundSlack || hiSum < 1.0 - kBoundSlack)
        throw XyTuningError("rgb2xyMatrixCalib: the bounds admit no weights summing to 1");
    return bounds;
}

// Weights that already sum to 1, as every grid and refinement point does, come back unchanged up
// to rounding.
std::array<double, 3> normalised(const std::array<double, 3> &w)
{
    const double sum = w[0] + w[1] + w[2];
    return {w[0] / sum, w[1] / sum, w[2] / sum};
}

void checkInput(const XyLocusInput &input)
{
    const std::size_t m = input.r.size();
    if (m == 0)
        throw XyTuningError("rgb2xyMatrixCalib: no samples");
    if (input.g.size() != m || input.b.size() != m)
        throw XyTuningError("rgb2xyMatrixCalib: the R, G and B rows differ in length");
    // Samples must be positive because project takes logarithms of R/y and B/y.
    for (const std::vector<double> *row : {&input.r, &input.g, &input.b})
        for (double value : *row)
            if (!std::isfinite(value) || value <= 0)
                throw XyTuningError("rgb2xyMatrixCalib: samples must be finite and positive");
    // Reference positions are 0-based here. Duplicates pass and count twice in the reference mean.
    for (std::size_t p : input.reference)
        if (p >= m)
            throw XyTuningError("rgb2xyMatrixCalib: a reference position lies outside the rows");
    for (double value : input.start)
        if (!std::isfinite(value) || value <= 0)
            throw XyTuningError("rgb2xyMatrixCalib: start weights must be finite and positive");
}

struct Samples
{
    std::vector<double> u, v;
    double uRef = 0, vRef = 0;
};

Samples project(const XyLocusInput &input, const std::array<double, 3> &w)
{
    Samples s;
    const std::size_t m = input.r.size();
    s.u.resize(m);
    s.v.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        // With positive samples and positive weights, y is positive, so both logarithms are
        // finite.
        const double y = w[0] * input.r[i] + w[1] * input.g[i] + w[2] * input.b[i];
        s.u[i] = std::log2(input.r[i] / y);
        s.v[i] = std::log2(input.b[i] / y);
    }
    for (std::size_t p : input.reference) {
        s.uRef += s.u[p];
        s.vRef += s.v[p];
    }
    // reference always holds five positions, so dividing by 5 makes the reference point the mean
    // of those five (u, v) points.
    s.uRef /= 5;
    s.vRef /= 5;
    return s;
}

double principalAngle(const Samples &s)
{
    // The second moments are taken about the reference point, not about the samples' mean; the
    // resulting angle is the direction of largest spread around that point.
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < s.u.size(); ++i) {
        const double du = s.u[i] - s.uRef, dv = s.v[i] - s.vRef;
        sxx += du * du;
        syy += dv * dv;
        sxy += du * dv;
    }
    // atan2 lies in (-pi, pi], so the angle lies in (-pi/2, pi/2]: cos >= 0.
    return 0.5 * std::atan2(2 * sxy, sxx - syy);
}

double costAt(const Samples &s, double theta)
{
    const double c = std::cos(theta), sn = std::sin(theta);
    const std::size_t m = s.u.size();
    double sumX = 0;
    std::vector<double> x(m);
    double sumY2 = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const double du = s.u[i] - s.uRef, dv = s.v[i] - s.vRef;
        // x runs along the principal axis and y across it, both measured from the reference point.
        x[i] = c * du + sn * dv;
        const double y = -sn * du + c * dv;
        sumX += x[i];
        sumY2 += y * y;
    }
    const double meanX = sumX / double(m);
    double spread = 0;
    for (double xi : x)
        spread += (xi - meanX) * (xi - meanX);
    // If all samples share one x, or if the sums overflow, the cost is infinity, so such weights
    // never beat a finite cost. The negated test also catches a NaN spread.
    if (!(spread > 1e-300) || !std::isfinite(sumY2))
        return std::numeric_limits<double>::infinity();
    // y is measured from the line through the reference point, not from the samples' own mean, so
    // the line is pinned at the reference.
    return sumY2 / spread;
}

// True when every sample index appears among the reference positions, that is, when there are no
// samples other than the reference light's.
bool onlyReference(const XyLocusInput &input)
{
    for (std::size_t i = 0; i < input.r.size(); ++i)
        if (std::find(input.reference.begin(), input.reference.end(), i) == input.reference.end())
            return false;
    return true;
}

XyLocusFit finish(const XyLocusInput &input, const std::array<double, 3> &w, double theta, double cost)
{
    XyLocusFit fit;
    fit.weights = w;
    fit.theta = theta;
    fit.cost = cost;
    const Samples s = project(input, w);
    const double c = std::cos(theta), sn = std::sin(theta);
    // Rotating (uRef, vRef) by theta and negating the result moves the reference to the origin.
    // The clamp to ±3.99 keeps the offsets within what the fixed-point form holds.
    const double offX = std::clamp(-(c * s.uRef + sn * s.vRef), -kOffsetLimit, kOffsetLimit);
    const double offY = std::clamp(sn * s.uRef - c * s.vRef, -kOffsetLimit, kOffsetLimit);
    // Row-major: the first two rows rotate (u, v) and add the offsets, and the last row keeps the
    // homogeneous 1.
    fit.matrix = {c, sn, offX, -sn, c, offY, 0, 0, 1};
    return fit;
}

} // namespace

double xyLocusCost(const XyLocusInput &input, const std::array<double, 3> &weights, double *theta)
{
    // Normalising first makes the cost depend only on the weights' ratios; for example, {2, 1, 1}
    // scores as {0.5, 0.25, 0.25}.
    const Samples s = project(input, normalised(weights));
    const double angle = principalAngle(s);
    if (theta)
        *theta = angle;
    return costAt(s, angle);
}

XyLocusFit fitXyLocus(const XyLocusInput &input)
{
    checkInput(input);
    const Bounds bounds = effectiveBounds(input);
    const std::array<double, 3> start = normalised(input.start);

    // With only reference samples there is nothing to fit, so the normalised start weights come
    // back with angle and cost 0.
    if (onlyReference(input))
        return finish(input, start, 0.0, 0.0);

    auto evaluate = [&](double w0, double w1) { return xyLocusCost(input, {w0, w1, 1.0 - w0 - w1}); };

    // Grid search on the 1/200 lattice inside the bounds; the first lowest point wins.
    double best = std::numeric_limits<double>::infinity();
    double bw0 = 0, bw1 = 0;
    bool found = false;
    // These lattice indices cover the bounds. The 1e-9 nudges keep a bound that sits exactly on
    // the lattice from being lost to rounding. Example: lo = 0.25 gives k0 = 50, and hi = 0.5
    // gives k1 = 100.
    const int k0 = int(std::ceil(bounds.lo[0] / kGridStep - 1e-9)), k1 = int(std::floor(bounds.hi[0] / kGridStep + 1e-9));
    const int j0 = int(std::ceil(bounds.lo[1] / kGridStep - 1e-9)), j1 = int(std::floor(bounds.hi[1] / kGridStep + 1e-9));
    for (int k = k0; k <= k1; ++k) {
        for (int j = j0; j <= j1; ++j) {
            const double w0 = k * kGridStep, w1 = j * kGridStep;
            if (!bounds.contains(w0, w1))
                continue;
            const double cost = evaluate(w0, w1);
            // The strict < keeps the first of equal costs, so a tie goes to the lowest k, then the
            // lowest j.
            if (!found || cost < best) {
                best = cost;
                bw0 = w0;
                bw1 = w1;
                found = true;
            }
        }
    }
    if (!found) {
        // Bounds too narrow for the lattice: start from a point spread between them.
        double loSum = 0, span = 0;
        for (int i = 0; i < 3; ++i) {
            loSum += bounds.lo[i];
            span += bounds.hi[i] - bounds.lo[i];
        }
        // share is the fraction of each bound's width added to its low end so that the three
        // weights sum to 1. Example: lows of 0.33 and highs of 0.334 give share = 0.01 / 0.012 ≈
        // 0.833, so each weight is about 0.3333.
        const double share = span > 0 ? (1.0 - loSum) / span : 0;
        bw0 = bounds.lo[0] + share * (bounds.hi[0] - bounds.lo[0]);
        bw1 = bounds.lo[1] + share * (bounds.hi[1] - bounds.lo[1]);
        best = evaluate(bw0, bw1);
    }
    // An infinite best means no tested weights spread the samples, so the start weights are
    // returned with angle and cost 0.
    if (!std::isfinite(best))
        return finish(input, start, 0.0, 0.0);

    // Compass refinement: try eight directions, move on the first gain, halve the step
    // when none gains. Deterministic, and never leaves the bounds.
    static const int directions[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    int evaluations = 0;
    // The search ends when the step drops below kFinalStep or when the evaluation cap is reached,
    // whichever comes first.
    for (double step = kFirstRefineStep; step >= kFinalStep && evaluations < kMaxRefineEvaluations;) {
        bool moved = false;
        for (const auto &d : directions) {
            const double w0 = bw0 + d[0] * step, w1 = bw1 + d[1] * step;
            if (!bounds.contains(w0, w1))
                continue;
            const double cost = evaluate(w0, w1);
            ++evaluations;
            if (cost < best) {
                best = cost;
                bw0 = w0;
                bw1 = w1;
                moved = true;
                // On the first gain the search moves and restarts the eight directions from the
                // new point at the same step.
                break;
            }
        }
        // Only a full round of directions without any gain halves the step.
        if (!moved)
            step /= 2;
    }

    const std::array<double, 3> w{bw0, bw1, 1.0 - bw0 - bw1};
    double theta = 0;
    // Cost and angle are recomputed at the final weights, so the returned theta belongs to them.
    const double cost = xyLocusCost(input, w, &theta);
    return finish(input, w, theta, cost);
}
