#pragma once

#include <cstddef>
#include <vector>

// Interpolating cubic spline over a short list of knots. Plain C++, no Qt: the curve
// editors build one over the knots of a curve, evaluate it at the dense positions and
// drop it.
namespace SplineSpace {

// Thrown by value for every failure of the spline. Not derived from std::exception:
// catch it as SplineSpace::SplineFailure. message points to one of four fixed texts
// held in the GBK encoding (byte-exact); utf8() gives the same text in UTF-8 for logs.
class SplineFailure
{
public:
    explicit SplineFailure(const char *text) : message(text) {}

    const char *what() const { return message; }
    const char *utf8() const;

    const char *message;
};

// The four texts of SplineFailure::message, GBK-encoded.
extern const char *const kTooFewKnots;      // "构造失败,已知点数过少"
extern const char *const kBadBoundaryType;  // "边界条件参数错误"
extern const char *const kNoExtrapolation;  // "不支持外插值"
extern const char *const kTooFewOutputs;    // "至少要输出两个点"

class SplineInterface
{
public:
    virtual ~SplineInterface() = default;

    // y = S(x). Throws SplineFailure(kNoExtrapolation) for x outside the knot range.
    virtual bool interpolatePoint(const double &x, double &y) const = 0;
    // y[i] = S(x[i]) for i = 0 .. n-1 in order. A position outside the knot range
    // throws there; the values written before it stay written.
    virtual bool interpolatePoints(const double *x, const int &n, double *y) const = 0;
    // n >= 2 equally spaced positions from the lowest knot x on, step = range / (n - 1),
    // each computed as i * step + lowest (the last one is not forced onto the highest
    // knot x). Throws SplineFailure(kTooFewOutputs) for n < 2.
    virtual bool sampleUniform(const int &n, double *x, double *y) const = 0;
};

// Every operation returns true or throws SplineFailure; none returns false.
class Spline : public SplineInterface
{
public:
    // Borrows x and y (n knots each, strictly increasing x; the order is not checked):
    // both arrays must outlive the spline unchanged, evaluation reads them again.
    // boundaryType 1: leftBound / rightBound are the first derivatives at the first and
    // last knot (clamped spline). boundaryType 2: they are the second derivatives there;
    // 0.0 and 0.0 give the natural spline.
    // Throws SplineFailure(kTooFewKnots) for n < 3 or a null array, and
    // SplineFailure(kBadBoundaryType) for any other boundary type.
    Spline(const double *x, const double *y, const int &n, int boundaryType, const double &leftBound,
           const double &rightBound);
    ~Spline() override;

    Spline(const Spline &) = delete;
    Spline &operator=(const Spline &) = delete;

    bool interpolatePoint(const double &x, double &y) const override;
    bool interpolatePoints(const double *x, const int &n, double *y) const override;
    bool sampleUniform(const int &n, double *x, double *y) const override;

    int size() const { return knotCount; }
    double lowestX() const { return minX; }
    double highestX() const { return maxX; }
    // The second derivative of the spline at knot i, 0 <= i < size().
    double secondDerivativeAt(int i) const { return secondDerivatives[static_cast<std::size_t>(i)]; }

private:
    void solveFirstDerivativeBounds(double *work);
    void solveSecondDerivativeBounds(double *work);

    const double *xs;
    const double *ys;
    int knotCount;
    int boundaryType;
    double leftBound;
    double rightBound;
    std::vector<double> secondDerivatives;
    double maxX;
    double minX;
};

} // namespace SplineSpace
