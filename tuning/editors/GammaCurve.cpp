/*
 * Implements the curve arithmetic: knot positions, the formula curve, natural splines sampled at
 * every x from 0 to 4096, and the conversions between a dense curve and a parameter's 45 stored
 * values. Reading runs curveFromKnotValues (truncate, then spline through curveKnotTable); writing
 * runs sampleAtKnots, the hold to 0 .. 4095, then elementValues for the parameter's type. The
 * dense x positions are built once in a function-local static and shared by every spline sampling;
 * nothing else is kept between calls.
 */
#include "GammaCurve.h"

#include "Spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace GammaCurve {

namespace {

QString tooFewValues(size_t count, int needed)
{
    return QStringLiteral("Curve has %1 values, %2 are needed.").arg(count).arg(needed);
}

// The dense positions x = 0 .. 4096, built once.
const std::vector<double> &densePositions()
{
    // Initialised on first use; C++11 makes that initialisation thread-safe, so concurrent
    // sampling shares one table.
    static const std::vector<double> positions = identityCurve();
    return positions;
}

// Index into a curve of size samples for position x: truncated toward zero and held to
// the curve (NaN gives 0).
size_t curveIndex(double x, size_t size)
{
    // Negative x gives 0 the same way; on 4097 samples, 5000 gives 4096 and 12.9 gives 12.
    if (size == 0 || !(x > 0.0))
        return 0;
    const double last = static_cast<double>(size - 1);
    return x >= last ? size - 1 : static_cast<size_t>(x);
}

double valueAt(const std::vector<double> &curve, double x)
{
    return curve.empty() ? 0.0 : curve[curveIndex(x, curve.size())];
}

// A parameter value as the integer the editors draw: truncated toward zero, held to the
// int range, NaN giving 0.
double truncatedKnotValue(double value)
{
    if (std::isnan(value))
        return 0.0;
    const double lo = static_cast<double>(std::numeric_limits<int>::min());
    const double hi = static_cast<double>(std::numeric_limits<int>::max());
    return std::trunc(std::min(std::max(value, lo), hi));
}

struct NumberType
{
    ElementValues::Kind kind;
    double lowest;
    double highest;
};

bool numberType(const QString &type, NumberType *out)
{
    using Kind = ElementValues::Kind;
    // Integer entries carry their storage limits; the real entries carry 0, 0, which elementValues
    // never uses for them.
    static const struct
    {
        const char *name;
        NumberType type;
    } types[] = {
        {"u8", {Kind::Unsigned, 0.0, 255.0}},
        {"u16", {Kind::Unsigned, 0.0, 65535.0}},
        {"u32", {Kind::Unsigned, 0.0, 4294967295.0}},
        {"s8", {Kind::Signed, -128.0, 127.0}},
        {"s16", {Kind::Signed, -32768.0, 32767.0}},
        {"s32", {Kind::Signed, -2147483648.0, 2147483647.0}},
        {"f32", {Kind::Real, 0.0, 0.0}},
        {"f64", {Kind::Real, 0.0, 0.0}},
    };
    for (const auto &t : types) {
        if (type == QLatin1String(t.name)) {
            *out = t.type;
            return true;
        }
    }
    return false;
}

double roundedInto(double value, double lowest, double highest)
{
    if (std::isnan(value))
        return 0.0;
    // Rounds first, then limits: 255.6 for u8 rounds to 256 and is held to 255; -3 gives 0.
    return std::min(std::max(std::round(value), lowest), highest);
}

} // namespace

std::vector<int> curveKnotTable()
{
    std::vector<int> knots;
    knots.reserve(kKnotCount);
    for (int x = 0; x <= 8; ++x)
        knots.push_back(x);
    // Octaves 8, 16, ..., 2048 give four knots each, 36 in all, plus the nine from 0 .. 8 makes
    // 45; the last octave adds 2560, 3072, 3584, 4096.
    for (int octave = 8; octave < kCurveMaxX; octave *= 2) {
        const int step = octave / 4;
        for (int j = 1; j <= 4; ++j)
            knots.push_back(octave + j * step);
    }
    return knots;
}

std::vector<int> controlPointPositions(int count)
{
    return Inline::controlPointPositions(count);
}

double clampCoefficient(double coefficient)
{
    if (coefficient > kMaxCoefficient)
        return kMaxCoefficient;
    if (!(coefficient > kMinCoefficient))
        return kMinCoefficient;
    return coefficient;
}

double clampSlope(double slope)
{
    if (slope > kMaxSlope)
        return kMaxSlope;
    if (!(slope > kMinSlope))
        return kMinSlope;
    return slope;
}

double coefficientFromText(const QString &text)
{
    return clampCoefficient(text.toDouble());
}

double slopeFromText(const QString &text)
{
    return clampSlope(text.toDouble());
}

std::vector<double> gammaCurve(double coefficient, double slope)
{
    // Coefficient 2.2 with slope 0 gives exponent about 0.4545, so x = 1024 maps to 4095 *
    // 0.25^0.4545, about 2181; x = 4096 always gives 4095 before the hold.
    const double exponent = 1.0 / coefficient + slope;
    std::vector<double> curve(kCurveSamples);
    for (int i = 0; i < kCurveSamples; ++i)
        curve[static_cast<size_t>(i)] = holdCurveValue(std::pow(i * (1.0 / 4096.0), exponent) * kCurveMaxValue);
    return curve;
}

double holdCurveValue(double value)
{
    return Inline::holdCurveValue(value);
}

std::vector<double> heldCurve(const std::vector<double> &curve)
{
    std::vector<double> held(curve.size());
    std::transform(curve.begin(), curve.end(), held.begin(), holdCurveValue);
    return held;
}

std::vector<double> identityCurve()
{
    std::vector<double> curve(kCurveSamples);
    for (int i = 0; i < kCurveSamples; ++i)
        curve[static_cast<size_t>(i)] = i;
    return curve;
}

std::vector<double> sampleSpline(const std::vector<double> &xs, const std::vector<double> &ys)
{
    // Entries of the longer vector past the shorter one are ignored.
    const int n = static_cast<int>(std::min(xs.size(), ys.size()));
    const SplineSpace::Spline spline(xs.data(), ys.data(), n, 2, 0.0, 0.0);
    const std::vector<double> &positions = densePositions();
    std::vector<double> curve(positions.size());
    spline.interpolatePoints(positions.data(), kCurveSamples, curve.data());
    return curve;
}

bool curveFromKnotValues(const std::vector<double> &values, std::vector<double> *curve, QString *error)
{
    if (values.size() < static_cast<size_t>(kKnotCount)) {
        if (error)
            *error = tooFewValues(values.size(), kKnotCount);
        return false;
    }
    // Knot heights are truncated first, so 100.9 and 100.1 both become 100.
    const std::vector<int> knots = curveKnotTable();
    std::vector<double> xs(knots.begin(), knots.end());
    std::vector<double> ys(static_cast<size_t>(kKnotCount));
    for (size_t i = 0; i < ys.size(); ++i)
        ys[i] = truncatedKnotValue(values[i]);
    // 45 fixed knots from 0 to 4096: the spline cannot refuse them.
    *curve = sampleSpline(xs, ys);
    return true;
}

QVector<QPointF> controlPointsOnCurve(const std::vector<int> &positions, const std::vector<double> &curve)
{
    QVector<QPointF> points;
    points.reserve(static_cast<int>(positions.size()));
    for (int x : positions)
        points.append(QPointF(x, valueAt(curve, x)));
    return points;
}

QVector<QPointF> movedOntoCurve(const QVector<QPointF> &points, const std::vector<double> &curve)
{
    QVector<QPointF> moved;
    moved.reserve(points.size());
    for (const QPointF &p : points) {
        const double x = std::isnan(p.x()) ? 0.0 : std::trunc(p.x());
        moved.append(QPointF(x, valueAt(curve, x)));
    }
    return moved;
}

std::vector<double> resampleControlPoints(const QVector<QPointF> &points)
{
    // Points past the 45th are dropped without notice.
    const int n = std::min(points.size(), kMaxControlPoints);
    std::vector<double> xs(static_cast<size_t>(n));
    std::vector<double> ys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        xs[static_cast<size_t>(i)] = points[i].x();
        ys[static_cast<size_t>(i)] = points[i].y();
    }
    // A last point left short of the end, say at 4000, is moved to 4096 with its y kept, so the
    // spline spans the whole curve.
    if (n > 0 && xs.back() < kCurveSamples)
        xs.back() = kCurveMaxX;
    return sampleSpline(xs, ys);
}

bool sampleAtKnots(const std::vector<double> &curve, std::vector<double> *samples, QString *error)
{
    if (curve.size() < static_cast<size_t>(kCurveSamples)) {
        if (error)
            *error = tooFewValues(curve.size(), kCurveSamples);
        return false;
    }
    samples->clear();
    for (int x : curveKnotTable())
        samples->push_back(curve[static_cast<size_t>(x)]);
    return true;
}

std::vector<unsigned int> truncatedKnotValues(const std::vector<double> &samples)
{
    std::vector<unsigned int> values;
    values.reserve(samples.size());
    for (double v : samples)
        values.push_back(static_cast<unsigned int>(holdCurveValue(v)));
    return values;
}

bool elementValues(const std::vector<double> &values, const QString &type, ElementValues *out, QString *error)
{
    NumberType t;
    if (!numberType(type, &t)) {
        if (error)
            *error = QStringLiteral("Curve values cannot be stored as type '%1'.").arg(type);
        return false;
    }
    // Built locally and moved out only at the end; a refused type returns before *out is touched.
    ElementValues result;
    result.kind = t.kind;
    for (double v : values) {
        switch (t.kind) {
        case ElementValues::Kind::Unsigned:
            result.uintValues.push_back(static_cast<unsigned int>(roundedInto(v, t.lowest, t.highest)));
            break;
        case ElementValues::Kind::Signed:
            result.intValues.push_back(static_cast<int>(roundedInto(v, t.lowest, t.highest)));
            break;
        case ElementValues::Kind::Real:
            result.doubleValues.push_back(std::isnan(v) ? 0.0 : v);
            break;
        }
    }
    *out = std::move(result);
    return true;
}

bool knotWriteValues(const std::vector<double> &curve, const QString &type, ElementValues *out, QString *error)
{
    std::vector<double> samples;
    if (!sampleAtKnots(curve, &samples, error))
        return false;
    // Held before conversion, so for u8 a knot of 1000 still stores 255 after elementValues limits
    // it.
    for (double &v : samples)
        v = holdCurveValue(v);
    return elementValues(samples, type, out, error);
}

bool knotStoreValues(const std::vector<double> &curve, const QString &type, ElementValues *out, QString *error)
{
    std::vector<double> samples;
    if (!sampleAtKnots(curve, &samples, error))
        return false;
    NumberType t;
    // An unknown type leaves integer false, and elementValues then refuses it; for u16, 1234.7
    // stores 1234 here, where knotWriteValues would round it to 1235.
    const bool integer = numberType(type, &t) && t.kind != ElementValues::Kind::Real;
    for (double &v : samples)
        v = integer ? std::trunc(holdCurveValue(v)) : holdCurveValue(v);
    return elementValues(samples, type, out, error);
}

} // namespace GammaCurve
