#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

#include <vector>

// Computation behind the curve editors (the gamma-curve editor and the chart page). A
// curve parameter holds 45 values, one per x of curveKnotTable(), between 0 and 4095;
// the editors work on a dense curve of 4097 samples at x = 0 .. 4096 made by a natural
// spline through the knots or through the draggable control points.
//
// Everything here is a pure function of its arguments and may run on any thread.
// Only sampleSpline() and resampleControlPoints() throw (SplineSpace::SplineFailure,
// for input that breaks the spline's preconditions); the rest never throws and reports
// refused input through its return value and an error text.
namespace GammaCurve {

constexpr int kKnotCount = 45;             // values of a curve parameter
constexpr int kCurveMaxX = 4096;           // last x of the dense curve
constexpr int kCurveSamples = kCurveMaxX + 1;
constexpr double kCurveMaxValue = 4095.0;  // curve values are held to 0 .. 4095
constexpr int kDefaultControlPoints = 20;
constexpr int kMinControlPoints = 3;
constexpr int kMaxControlPoints = 45;
constexpr double kMinCoefficient = 0.01;
constexpr double kMaxCoefficient = 20.0;
constexpr double kMinSlope = -0.05;
constexpr double kMaxSlope = 0.05;

// The 45 x positions of a curve parameter's values: 0 .. 8 by 1, then four equal steps
// per octave (10 .. 16 by 2, 20 .. 32 by 4, ...) up to 4096.
std::vector<int> curveKnotTable();

// x positions of count control points: dense in the dark end, sparse in the bright end,
// first 0 and last 4096. Strictly increasing for every count from 3 to 45. A count below
// 2 gives an empty list.
std::vector<int> controlPointPositions(int count);

// Coefficient limited to 0.01 .. 20 (NaN gives 0.01); slope limited to -0.05 .. 0.05
// (NaN gives -0.05).
double clampCoefficient(double coefficient);
double clampSlope(double slope);
// The number typed into the coefficient or slope edit, limited as above; text that is
// no number counts as 0 (so the coefficient becomes 0.01).
double coefficientFromText(const QString &text);
double slopeFromText(const QString &text);

// The formula curve: for x = 0 .. 4096, 4095 * (x / 4096)^(1 / coefficient + slope),
// held to 0 .. 4095 (NaN gives 0). The arguments are used as given, not limited.
std::vector<double> gammaCurve(double coefficient, double slope);

// A curve value as drawn and written: above 4095 gives 4095, anything not above 0 (NaN
// included) gives 0.
double holdCurveValue(double value);
std::vector<double> heldCurve(const std::vector<double> &curve);

// The straight curve y = x, x = 0 .. 4096.
std::vector<double> identityCurve();

// Natural spline through the knots (xs[i], ys[i]) evaluated at x = 0 .. 4096; values not
// held. Uses the first min(xs.size(), ys.size()) knots, which must be strictly
// increasing and span 0 .. 4096.
// Throws SplineSpace::SplineFailure: fewer than 3 knots, or the knots do not span 0 .. 4096.
std::vector<double> sampleSpline(const std::vector<double> &xs, const std::vector<double> &ys);

// The dense curve of a curve parameter's values (the element's array as doubles): the
// first 45 values, truncated toward zero to integers (NaN gives 0), at the x of
// curveKnotTable(), joined by a natural spline. Refuses fewer than 45 values with a text
// in *error and leaves *curve untouched. Does not throw.
bool curveFromKnotValues(const std::vector<double> &values, std::vector<double> *curve, QString *error);

// Control points at the given x positions on the curve: (x, curve[x]), value not held.
// An x outside the curve takes the nearest end of the curve.
QVector<QPointF> controlPointsOnCurve(const std::vector<int> &positions, const std::vector<double> &curve);
// The same points moved vertically onto a new curve: x truncated toward zero, y = curve[x].
QVector<QPointF> movedOntoCurve(const QVector<QPointF> &points, const std::vector<double> &curve);

// The dense curve through the control points (x ascending, the first at 0): at most the
// first 45 are used; a last x below 4097 is taken as 4096. Values not held.
// Throws SplineSpace::SplineFailure: fewer than 3 points, or the first x above 0.
std::vector<double> resampleControlPoints(const QVector<QPointF> &points);

// The 45 raw curve values at the x of curveKnotTable(). Refuses a curve of fewer than
// 4097 samples with a text in *error.
bool sampleAtKnots(const std::vector<double> &curve, std::vector<double> *samples, QString *error);
// The knot samples held to 0 .. 4095 and truncated toward zero.
std::vector<unsigned int> truncatedKnotValues(const std::vector<double> &samples);

// Values in the numeric type of a parameter, ready for the element's array setter of
// the same kind.
struct ElementValues
{
    enum class Kind { Unsigned, Signed, Real };
    Kind kind = Kind::Unsigned;
    std::vector<unsigned int> uintValues;  // "u8", "u16", "u32"
    std::vector<int> intValues;            // "s8", "s16", "s32"
    std::vector<double> doubleValues;      // "f32", "f64"
};

// Converts doubles to what an element of the given type stores: "u8" .. "u32" rounded
// (half away from zero) and limited to the type's range, "s8" .. "s32" rounded and
// limited to the signed range, "f32" / "f64" kept as they are. NaN gives 0 for every
// type. Refuses any other type with a text in *error.
bool elementValues(const std::vector<double> &values, const QString &type, ElementValues *out, QString *error);

// What the knot write stores for a parameter of the given type: the curve's 45 knot
// samples held to 0 .. 4095, then converted by elementValues(). Refuses a short curve
// or a type that is not a number type.
bool knotWriteValues(const std::vector<double> &curve, const QString &type, ElementValues *out, QString *error);

// What the knot write stores for a parameter of the given type, in that type: the
// curve's 45 knot samples held to 0 .. 4095; integer types take them truncated toward
// zero (as truncatedKnotValues()) and limited to the type's range, real types keep the
// fractions. Refuses a short curve or a type that is not a number type.
bool knotStoreValues(const std::vector<double> &curve, const QString &type, ElementValues *out, QString *error);

// Header-only forms of the placement rule and the value hold, for code that draws
// curves without linking this library (the page generator's chart slots).
// controlPointPositions() and holdCurveValue() return the same.
namespace Inline {

inline double holdCurveValue(double value)
{
    if (value > kCurveMaxValue)
        return kCurveMaxValue;
    if (!(value > 0.0))
        return 0.0;
    return value;
}

inline std::vector<int> controlPointPositions(int count)
{
    if (count < 2)
        return {};

    // Float arithmetic throughout, the fractional factors formed in double and rounded
    // to float before the addition, so the positions are the same on every platform.
    std::vector<float> q(static_cast<size_t>(count));
    q[0] = 0.0f;
    const float step = static_cast<float>(kCurveMaxX / (count - 1));
    for (size_t i = 1; i < q.size(); ++i) {
        const float prev = q[i - 1];
        const float candidate = prev + step;
        float next;
        if (candidate < 700.0f)
            next = prev + static_cast<float>(static_cast<double>(step) * 0.35);
        else if (candidate < 1500.0f)
            next = prev + static_cast<float>(static_cast<double>(step) * 0.85);
        else if (candidate < 2500.0f)
            next = candidate;
        else if (candidate < 3500.0f)
            next = prev + static_cast<float>(static_cast<double>(step) * 1.8);
        else
            next = prev + step * 2.0f;
        q[i] = next > 4096.0f ? 4096.0f : next;
    }
    q.back() = 4096.0f;

    std::vector<int> positions;
    positions.reserve(q.size());
    for (float v : q)
        positions.push_back(static_cast<int>(v));
    return positions;
}

} // namespace Inline

} // namespace GammaCurve
