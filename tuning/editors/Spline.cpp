/*
 * Builds a cubic spline through n knots by solving a tridiagonal system for the second derivatives
 * at the knots, then evaluates it by finding the knot interval with bisection and applying the
 * cubic formula. The constructor scans the x range, checks the boundary type and gives an 8n
 * scratch block to one of two solvers, both of which start from fillShared. Failures throw
 * SplineFailure carrying one of four fixed texts, and utf8() maps each of these to its UTF-8 twin.
 */
#include "Spline.h"

#include <cstring>

namespace SplineSpace {

// GBK bytes of the four failure texts; the UTF-8 twins follow the same order.
const char *const kTooFewKnots = "\xb9\xb9\xd4\xec\xca\xa7\xb0\xdc,\xd2\xd1\xd6\xaa\xb5\xe3\xca\xfd\xb9\xfd\xc9\xd9";
const char *const kBadBoundaryType = "\xb1\xdf\xbd\xe7\xcc\xf5\xbc\xfe\xb2\xce\xca\xfd\xb4\xed\xce\xf3";
const char *const kNoExtrapolation = "\xb2\xbb\xd6\xa7\xb3\xd6\xcd\xe2\xb2\xe5\xd6\xb5";
const char *const kTooFewOutputs = "\xd6\xc1\xc9\xd9\xd2\xaa\xca\xe4\xb3\xf6\xc1\xbd\xb8\xf6\xb5\xe3";

const char *SplineFailure::utf8() const
{
    struct Pair
    {
        const char *gbk;
        const char *utf8;
    };
    static const Pair pairs[] = {
        {kTooFewKnots, u8"构造失败,已知点数过少"},
        {kBadBoundaryType, u8"边界条件参数错误"},
        {kNoExtrapolation, u8"不支持外插值"},
        {kTooFewOutputs, u8"至少要输出两个点"},
    };
    if (!message)
        return "";
    // Matching is by pointer first and then by content, so an equal copy of a text also maps; an
    // unknown text comes back unchanged and a null message gives an empty string.
    for (const Pair &p : pairs) {
        if (message == p.gbk || std::strcmp(message, p.gbk) == 0)
            return p.utf8;
    }
    return message;
}

namespace {

// The temporaries of one solve, carved out of a single block of 8 n doubles.
struct System
{
    // Each pointer owns one slice of n doubles, so work must hold 8 * n, which is what the
    // constructor allocates.
    System(double *work, int n)
        : h(work), mu(work + n), lambda(work + 2 * n), diagonal(work + 3 * n), f(work + 4 * n), d(work + 5 * n),
          beta(work + 6 * n), g(work + 7 * n)
    {
    }
    double *h;
    double *mu;
    double *lambda;
    double *diagonal;
    double *f;
    double *d;
    double *beta;
    double *g;
};

// Widths, the tridiagonal coefficients and the interior right-hand sides shared by both
// boundary types.
void fillShared(const System &s, const double *x, const double *y, int n)
{
    // For knots x = 0, 1, 3 and y = 0, 1, 5 this gives h = 1, 2 and slopes f = 1, 2.
    for (int i = 0; i < n - 1; ++i) {
        s.h[i] = x[i + 1] - x[i];
        s.f[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    }
    for (int i = 0; i < n; ++i)
        s.diagonal[i] = 2.0;
    // Row 0 couples M0 to M1, and row n-1 couples Mn-1 to Mn-2, each with weight 1; only the
    // first-derivative solver uses these end rows.
    s.lambda[0] = 1.0;
    s.mu[n - 1] = 1.0;
    // In each interior row mu + lambda = 1. With the example above at i = 1: span = 3, mu = 1/3,
    // lambda = 2/3 and d = 6 * (2 - 1) / 3 = 2.
    for (int i = 1; i < n - 1; ++i) {
        const double span = s.h[i - 1] + s.h[i];
        s.mu[i] = s.h[i - 1] / span;
        s.lambda[i] = s.h[i] / span;
        s.d[i] = 6.0 * (s.f[i] - s.f[i - 1]) / span;
    }
}

} // namespace

Spline::Spline(const double *x, const double *y, const int &n, int boundaryType, const double &leftBound,
               const double &rightBound)
    : xs(x), ys(y), knotCount(n), boundaryType(boundaryType), leftBound(leftBound), rightBound(rightBound),
      maxX(0.0), minX(0.0)
{
    // This is checked before x[0] is read.
    if (n < 3 || !x || !y)
        throw SplineFailure(kTooFewKnots);

    secondDerivatives.assign(static_cast<size_t>(n), 0.0);

    // minX and maxX are scanned rather than taken from the ends; they bound the extrapolation
    // check and sampleUniform.
    maxX = x[0];
    minX = x[0];
    for (int i = 1; i < n; ++i) {
        if (x[i] > maxX)
            maxX = x[i];
        if (x[i] < minX)
            minX = x[i];
    }

    if (boundaryType != 1 && boundaryType != 2)
        throw SplineFailure(kBadBoundaryType);

    // The scratch block is freed when the constructor returns; only secondDerivatives is kept.
    std::vector<double> work(static_cast<size_t>(n) * 8);
    if (boundaryType == 1)
        solveFirstDerivativeBounds(work.data());
    else
        solveSecondDerivativeBounds(work.data());
}

Spline::~Spline() = default;

// All n second derivatives are unknown; the end rows carry the two given slopes.
void Spline::solveFirstDerivativeBounds(double *work)
{
    const int n = knotCount;
    const System s(work, n);
    fillShared(s, xs, ys, n);
    double *M = secondDerivatives.data();

    // At clamped ends d0 = 6 * (f0 - left slope) / h0, e.g. f0 = 1, slope 0 and h0 = 1 give d0 =
    // 6.
    s.d[0] = (s.f[0] - leftBound) * 6.0 / s.h[0];
    s.d[n - 1] = (rightBound - s.f[n - 2]) * 6.0 / s.h[n - 2];

    // Forward elimination (Thomas algorithm) into beta and g, then back substitution; the last row
    // has no super-diagonal, so beta stops at n-2.
    s.beta[0] = s.lambda[0] / s.diagonal[0];
    s.g[0] = s.d[0] / s.diagonal[0];
    for (int i = 1; i < n; ++i) {
        const double pivot = s.diagonal[i] - s.mu[i] * s.beta[i - 1];
        if (i < n - 1)
            s.beta[i] = s.lambda[i] / pivot;
        s.g[i] = (s.d[i] - s.mu[i] * s.g[i - 1]) / pivot;
    }

    M[n - 1] = s.g[n - 1];
    for (int i = n - 2; i >= 0; --i)
        M[i] = s.g[i] - s.beta[i] * M[i + 1];
}

// The end second derivatives are given; the interior rows 1 .. n-2 are solved with the
// two known ends moved to their right-hand sides.
void Spline::solveSecondDerivativeBounds(double *work)
{
    const int n = knotCount;
    const System s(work, n);
    fillShared(s, xs, ys, n);
    double *M = secondDerivatives.data();

    // The known M0 and Mn-1 move into the right-hand sides of rows 1 and n-2; with both bounds 0
    // (the natural spline), d is unchanged.
    s.d[1] -= s.mu[1] * leftBound;
    s.d[n - 2] -= s.lambda[n - 2] * rightBound;

    s.beta[1] = s.lambda[1] / s.diagonal[1];
    s.g[1] = s.d[1] / s.diagonal[1];
    // The same elimination runs over rows 1 to n-2 only; for n = 3 the loop is empty and M1 = d1 /
    // 2.
    for (int i = 2; i <= n - 2; ++i) {
        const double pivot = s.diagonal[i] - s.mu[i] * s.beta[i - 1];
        if (i <= n - 3)
            s.beta[i] = s.lambda[i] / pivot;
        s.g[i] = (s.d[i] - s.mu[i] * s.g[i - 1]) / pivot;
    }

    M[n - 2] = s.g[n - 2];
    for (int i = n - 3; i >= 1; --i)
        M[i] = s.g[i] - s.beta[i] * M[i + 1];
    // The ends are the given bounds, written last.
    M[0] = leftBound;
    M[n - 1] = rightBound;
}

bool Spline::interpolatePoint(const double &x, double &y) const
{
    if (x < minX || x > maxX)
        throw SplineFailure(kNoExtrapolation);

    // Bisection keeps xs[klo] <= x < xs[khi] until the two are neighbours; x equal to the top knot
    // ends in the last interval.
    int klo = 0;
    int khi = knotCount - 1;
    while (khi - klo > 1) {
        const int k = (khi + klo) / 2;
        if (xs[k] > x)
            khi = k;
        else
            klo = k;
    }

    const double h = xs[khi] - xs[klo];
    const double A = (xs[khi] - x) / h;
    const double B = (x - xs[klo]) / h;
    const double *M = secondDerivatives.data();
    // A + B = 1, so at x = xs[klo] we get A = 1 and B = 0, the cubic terms vanish and y = ys[klo].
    y = ((A * A * A - A) * M[klo] + (B * B * B - B) * M[khi]) * h * h / 6.0 + (A * ys[klo] + B * ys[khi]);
    return true;
}

bool Spline::interpolatePoints(const double *x, const int &n, double *y) const
{
    for (int i = 0; i < n; ++i)
        interpolatePoint(x[i], y[i]);
    return true;
}

bool Spline::sampleUniform(const int &n, double *x, double *y) const
{
    if (n < 2)
        throw SplineFailure(kTooFewOutputs);
    // E.g. a range of 0 to 255 with n = 4 gives step 85 and positions 0, 85, 170 and 255.
    const double step = (maxX - minX) / static_cast<double>(n - 1);
    for (int i = 0; i < n; ++i) {
        x[i] = i * step + minX;
        interpolatePoint(x[i], y[i]);
    }
    return true;
}

} // namespace SplineSpace
