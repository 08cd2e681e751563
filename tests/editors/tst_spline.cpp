// The cubic spline of the curve editors and the curve computation built on it: knot
// table, control-point positions, gamma formula, dense curves, knot write.
#include "GammaCurve.h"
#include "Spline.h"

#include <QTextCodec>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

using SplineSpace::Spline;
using SplineSpace::SplineFailure;
using Doubles = std::vector<double>;
using Ints = std::vector<int>;

namespace {

// NaN and infinity serve two purposes here: as inputs for the edge cases, and as fill values for
// outputs. A NaN fill never compares equal to anything, so an output slot the code under test
// fails to write makes the check fail.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The failure texts as the user reads them.
const QString kTooFewKnotsText = QString::fromUtf8("构造失败,已知点数过少");
const QString kBadBoundaryText = QString::fromUtf8("边界条件参数错误");
const QString kNoExtrapolationText = QString::fromUtf8("不支持外插值");
const QString kTooFewOutputsText = QString::fromUtf8("至少要输出两个点");

// Runs f; gives the message of the SplineFailure it threw, decoded from GBK, or a null
// string when it threw nothing.
QString failureOf(const std::function<void()> &f)
{
    // Only SplineFailure is caught here. Any other exception leaves this helper and the test
    // function that called it.
    try {
        f();
    } catch (const SplineFailure &failure) {
        // The failure carries its text as GBK bytes (failureTexts checks this), so decoding it
        // gives a QString comparable with the k...Text constants above.
        return QTextCodec::codecForName("GBK")->toUnicode(failure.message);
    }
    // A null QString never equals any of the non-empty expected texts, so a call that should have
    // thrown but returned fails the comparison.
    return QString();
}

// There are 45 knot positions from 0 to 4096. The step is 1 up to 8, then doubles every four
// entries: 2 up to 16, 4 up to 32, and so on, ending with 512 from 2048 to 4096. That gives 9 + 9
// × 4 = 45 entries. GammaCurve::curveKnotTable must equal it.
const Ints kKnotTable = {0,   1,   2,   3,   4,   5,   6,    7,    8,    10,   12,   14,   16,   20,   24,
                         28,  32,  40,  48,  56,  64,  80,   96,   112,  128,  160,  192,  224,  256,  320,
                         384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048, 2560, 3072, 3584, 4096};

// The scale lets a test move the same knot layout to another range. For example, 1 / 409.6 maps
// 4096 to 10, which keeps cubic values moderate in reproducesCubics.
Doubles knotTableAsDoubles(double scale = 1.0)
{
    Doubles xs;
    for (int x : kKnotTable)
        xs.push_back(x * scale);
    return xs;
}

// p(x) = a + b x + c x^2 + d x^3 with its first and second derivative.
struct Cubic
{
    double a, b, c, d;
    // Horner form: a + x(b + x(c + x d)).
    double value(double x) const { return a + x * (b + x * (c + x * d)); }
    // p'(x) = b + 2 c x + 3 d x², used as the end slopes for boundary type 1.
    double slope(double x) const { return b + x * (2 * c + 3 * d * x); }
    // p''(x) = 2 c + 6 d x, used as the end curvatures for boundary type 2 and as the expected
    // second derivative at each knot.
    double curvature(double x) const { return 2 * c + 6 * d * x; }
};

// The tolerance is relative for |expected| ≥ 1 and absolute below that. For example, expected 4095
// with relative 1e-12 allows a difference of 4.095e-9, while expected 0.2 allows 1e-12.
bool near(double actual, double expected, double relative = 1e-9)
{
    return std::abs(actual - expected) <= relative * std::max(1.0, std::abs(expected));
}

// The gamma values the knot write is expected to store for one coefficient and slope.
std::vector<unsigned int> writtenGammaValues(double coefficient, double slope)
{
    // The dense curve from gammaCurve is sampled at the 45 knots and then truncated. If
    // sampleAtKnots refuses, the empty result can never equal a 45-entry expected list, so the
    // test fails.
    Doubles samples;
    QString error;
    if (!GammaCurve::sampleAtKnots(GammaCurve::gammaCurve(coefficient, slope), &samples, &error))
        return {};
    return GammaCurve::truncatedKnotValues(samples);
}

} // namespace

// Both declarations are needed so Cubic and Kind can be data-table columns and used with QFETCH.
Q_DECLARE_METATYPE(Cubic)
Q_DECLARE_METATYPE(GammaCurve::ElementValues::Kind)

class TestSpline : public QObject
{
    Q_OBJECT

private slots:
    // The spline
    void failureIsAPlainValue();
    void failureTexts();
    void constructorRefusals_data();
    void constructorRefusals();
    void naturalSplineThroughThreeKnots();
    void passesThroughKnots_data();
    void passesThroughKnots();
    void reproducesCubics_data();
    void reproducesCubics();
    void noExtrapolation_data();
    void noExtrapolation();
    void interpolatePointsStopsAtFirstOutsidePosition();
    void sampleUniform_data();
    void sampleUniform();
    void sampleUniformNeedsTwoPoints_data();
    void sampleUniformNeedsTwoPoints();

    // Curve computation
    void knotTable();
    void controlPointPositions_data();
    void controlPointPositions();
    void controlPointPositionsIncrease_data();
    void controlPointPositionsIncrease();
    void gammaKnotValues_data();
    void gammaKnotValues();
    void coefficientAndSlopeLimits_data();
    void coefficientAndSlopeLimits();
    void limitsOfTypedText_data();
    void limitsOfTypedText();
    void curveValueHold_data();
    void curveValueHold();
    void curveFromKnotValues_data();
    void curveFromKnotValues();
    void shortCurvesRefused_data();
    void shortCurvesRefused();
    void controlPointDragRewritesTheCurve();
    void controlPointsFollowTheCurve();
    void resampleControlPoints_data();
    void resampleControlPoints();
    void resampleRefusalsAreCatchable_data();
    void resampleRefusalsAreCatchable();
    void elementValues_data();
    void elementValues();
    void elementValuesRefuseOtherTypes_data();
    void elementValuesRefuseOtherTypes();
    void knotWriteValues_data();
    void knotWriteValues();
};

// ---------------------------------------------------------------------------------
// The spline

void TestSpline::failureIsAPlainValue()
{
    // With no virtual functions and no std::exception base, a handler for std::exception cannot
    // take a SplineFailure. Code that wants it must catch SplineFailure by name.
    static_assert(!std::is_polymorphic<SplineFailure>::value, "thrown by value, no virtuals");
    static_assert(!std::is_base_of<std::exception, SplineFailure>::value, "not a standard exception");

    // Two knots are fewer than the spline accepts, so the constructor throws.
    const double x[] = {0, 1};
    const double y[] = {0, 1};
    bool caught = false;
    try {
        Spline spline(x, y, 2, 2, 0.0, 0.0);
    } catch (const std::exception &) {
        // This handler comes first on purpose: if SplineFailure ever derived from std::exception,
        // this one would be chosen and the test would fail.
        QFAIL("a standard exception handler must not catch it");
    } catch (const SplineFailure &failure) {
        caught = true;
        // QCOMPARE on two const char* compares the strings, so what() must give the same text as
        // the message field.
        QCOMPARE(failure.what(), failure.message);
    }
    QVERIFY(caught);
}

void TestSpline::failureTexts()
{
    // The codec can be absent from a Qt build. QVERIFY stops the test before the null pointer
    // would be used.
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    const struct
    {
        const char *message;
        QString text;
    } texts[] = {
        {SplineSpace::kTooFewKnots, kTooFewKnotsText},
        {SplineSpace::kBadBoundaryType, kBadBoundaryText},
        {SplineSpace::kNoExtrapolation, kNoExtrapolationText},
        {SplineSpace::kTooFewOutputs, kTooFewOutputsText},
    };
    for (const auto &t : texts) {
        // Each SplineSpace message constant must be byte-for-byte the GBK encoding of its expected
        // text.
        QCOMPARE(QByteArray(t.message), gbk->fromUnicode(t.text));
        const SplineFailure failure(t.message);
        // utf8() must give the same text re-encoded, so readers of either encoding see the same
        // words.
        QCOMPARE(QString::fromUtf8(failure.utf8()), t.text);
    }
}

void TestSpline::constructorRefusals_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("nullX");
    QTest::addColumn<bool>("nullY");
    QTest::addColumn<int>("boundaryType");
    QTest::addColumn<QString>("message");

    // Boundary types 1 and 2 are the only ones accepted. A count below three, or a null array,
    // gives the too-few-knots text. Row "count checked before boundary type" shows that check
    // comes first, even with the invalid type 7. Row "boundary type -1, three knots" shows three
    // knots are enough to pass the count check.
    QTest::newRow("two knots") << 2 << false << false << 2 << kTooFewKnotsText;
    QTest::newRow("no knots") << 0 << false << false << 2 << kTooFewKnotsText;
    QTest::newRow("negative count") << -1 << false << false << 1 << kTooFewKnotsText;
    QTest::newRow("null x") << 45 << true << false << 2 << kTooFewKnotsText;
    QTest::newRow("null y") << 45 << false << true << 2 << kTooFewKnotsText;
    QTest::newRow("count checked before boundary type") << 2 << false << false << 7 << kTooFewKnotsText;
    QTest::newRow("boundary type 0") << 45 << false << false << 0 << kBadBoundaryText;
    QTest::newRow("boundary type 3") << 45 << false << false << 3 << kBadBoundaryText;
    QTest::newRow("boundary type -1, three knots") << 3 << false << false << -1 << kBadBoundaryText;
}

void TestSpline::constructorRefusals()
{
    QFETCH(int, n);
    QFETCH(bool, nullX);
    QFETCH(bool, nullY);
    QFETCH(int, boundaryType);
    QFETCH(QString, message);

    // Both arrays hold the 45 table positions. Each row shrinks the count or nulls a pointer, so
    // the constructor must refuse before it reads the data.
    const Doubles xs = knotTableAsDoubles();
    const Doubles ys = knotTableAsDoubles();
    QCOMPARE(failureOf([&] {
                 Spline spline(nullX ? nullptr : xs.data(), nullY ? nullptr : ys.data(), n, boundaryType, 0.0, 0.0);
             }),
             message);
}

// (0,0), (1,1), (2,0): d[1] = 6 (-1 - 1) / 2 = -6, so M = {0, -3, 0}; halfway in each
// interval S = 0.5 + (0.125 - 0.5)(-3) / 6 = 0.6875.
void TestSpline::naturalSplineThroughThreeKnots()
{
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 0};
    // Arguments are x, y, count, boundary type, left bound, right bound. Type 2 with both bounds
    // at 0 fixes the end curvatures at zero, which is the natural spline.
    const Spline spline(x, y, 3, 2, 0.0, 0.0);
    QCOMPARE(spline.size(), 3);
    QCOMPARE(spline.secondDerivativeAt(0), 0.0);
    QCOMPARE(spline.secondDerivativeAt(1), -3.0);
    QCOMPARE(spline.secondDerivativeAt(2), 0.0);

    double v = -1;
    // interpolatePoint returns true and writes the value through its reference argument.
    QVERIFY(spline.interpolatePoint(0.5, v));
    QCOMPARE(v, 0.6875);
    spline.interpolatePoint(1.5, v);
    QCOMPARE(v, 0.6875);
    // At a knot, the cubic correction term vanishes and the knot's y comes back exactly.
    spline.interpolatePoint(1.0, v);
    QCOMPARE(v, 1.0);
}

void TestSpline::passesThroughKnots_data()
{
    QTest::addColumn<Doubles>("xs");
    QTest::addColumn<Doubles>("ys");
    QTest::addColumn<int>("boundaryType");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");

    // The first three rows use boundary types 2, 2 and 1. For type 1, left and right are end
    // slopes (4 and -2). The "end curvature" row uses type 2 with non-zero bounds, so the
    // curvatures are pinned rather than zero.
    QTest::newRow("three knots, natural") << Doubles{0, 2048, 4096} << Doubles{0, 3000, 4095} << 2 << 0.0 << 0.0;
    QTest::newRow("uneven knots, natural") << Doubles{-3, -2.5, 0, 0.1, 7} << Doubles{5, -1, 2, 2, -8} << 2 << 0.0
                                           << 0.0;
    QTest::newRow("uneven knots, clamped") << Doubles{-3, -2.5, 0, 0.1, 7} << Doubles{5, -1, 2, 2, -8} << 1 << 4.0
                                           << -2.0;
    QTest::newRow("uneven knots, end curvature") << Doubles{-3, -2.5, 0, 0.1, 7} << Doubles{5, -1, 2, 2, -8} << 2
                                                 << 1.5 << -0.5;

    // The ys are the gamma-2.2 values at the knot positions, kept untruncated so they are not
    // integers.
    Doubles gamma;
    for (int x : kKnotTable)
        gamma.push_back(std::pow(x / 4096.0, 1 / 2.2) * 4095);
    QTest::newRow("45 curve knots, natural") << knotTableAsDoubles() << gamma << 2 << 0.0 << 0.0;
}

void TestSpline::passesThroughKnots()
{
    QFETCH(Doubles, xs);
    QFETCH(Doubles, ys);
    QFETCH(int, boundaryType);
    QFETCH(double, left);
    QFETCH(double, right);

    // The spline's x range is exactly its first and last knot.
    const Spline spline(xs.data(), ys.data(), int(xs.size()), boundaryType, left, right);
    QCOMPARE(spline.lowestX(), xs.front());
    QCOMPARE(spline.highestX(), xs.back());
    for (size_t k = 0; k < xs.size(); ++k) {
        double v = kNaN;
        // Every knot is evaluated inside the range, so interpolatePoint must report success.
        QVERIFY(spline.interpolatePoint(xs[k], v));
        QVERIFY2(near(v, ys[k], 1e-12), qPrintable(QStringLiteral("knot %1: %2").arg(k).arg(v, 0, 'g', 17)));
    }
    // Only boundary type 2 stores the bounds as second derivatives, so only then must the end
    // values of M equal left and right. With type 1 the bounds are slopes and M at the ends is
    // computed.
    if (boundaryType == 2) {
        QCOMPARE(spline.secondDerivativeAt(0), left);
        QCOMPARE(spline.secondDerivativeAt(int(xs.size()) - 1), right);
    }
}

// A cubic polynomial is its own spline for either boundary type when the bounds are its
// own end slopes (type 1) or end curvatures (type 2): the spline must give it back
// everywhere, and its second derivatives at the knots.
void TestSpline::reproducesCubics_data()
{
    QTest::addColumn<Doubles>("xs");
    QTest::addColumn<Cubic>("p");
    QTest::addColumn<int>("boundaryType");

    // p(x) = 3 + x − 2x² + 0.5x³. A non-zero cubic term checks that the spline reproduces
    // curvature that changes with x, not only a parabola.
    const Cubic cubic{3, 1, -2, 0.5};
    const Cubic line{2, 3, 0, 0};
    const Doubles three{-1, 0.25, 2};
    const Doubles four{0, 1, 1.5, 4};
    const Doubles seven{-2, -1.9, -0.5, 0, 0.3, 2.8, 3};
    // The knot table scaled to 0 .. 10 keeps the spline's uneven spacing while p stays in a
    // moderate range.
    const Doubles curveKnots = knotTableAsDoubles(1.0 / 409.6);

    QTest::newRow("cubic, 3 knots, slopes") << three << cubic << 1;
    QTest::newRow("cubic, 3 knots, curvatures") << three << cubic << 2;
    QTest::newRow("cubic, 4 knots, slopes") << four << cubic << 1;
    QTest::newRow("cubic, 4 knots, curvatures") << four << cubic << 2;
    QTest::newRow("cubic, 7 uneven knots, slopes") << seven << cubic << 1;
    QTest::newRow("cubic, 7 uneven knots, curvatures") << seven << cubic << 2;
    QTest::newRow("cubic, 45 curve knots, slopes") << curveKnots << cubic << 1;
    QTest::newRow("cubic, 45 curve knots, curvatures") << curveKnots << cubic << 2;
    QTest::newRow("line, slopes") << seven << line << 1;
    QTest::newRow("line, natural") << seven << line << 2;
}

void TestSpline::reproducesCubics()
{
    QFETCH(Doubles, xs);
    QFETCH(Cubic, p);
    QFETCH(int, boundaryType);

    Doubles ys;
    for (double x : xs)
        ys.push_back(p.value(x));
    const double first = xs.front();
    const double last = xs.back();
    // The bounds come from p itself, so p satisfies every equation of the spline system and must
    // be its unique solution. For example, with the cubic at x = -1, the curvature is 2(-2) +
    // 6(0.5)(-1) = -7.
    const double left = boundaryType == 1 ? p.slope(first) : p.curvature(first);
    const double right = boundaryType == 1 ? p.slope(last) : p.curvature(last);
    const Spline spline(xs.data(), ys.data(), int(xs.size()), boundaryType, left, right);

    // The solved second derivatives must match p'' at every knot, within a relative 1e-8.
    for (size_t i = 0; i < xs.size(); ++i)
        QVERIFY2(near(spline.secondDerivativeAt(int(i)), p.curvature(xs[i]), 1e-8),
                 qPrintable(QStringLiteral("M[%1] = %2").arg(i).arg(spline.secondDerivativeAt(int(i)))));

    const int steps = 400;
    for (int i = 0; i <= steps; ++i) {
        // The last position is set to last directly. Computing first + (last − first) · 400 / 400
        // could round past the last knot, and the spline would then refuse the point as
        // extrapolation.
        const double x = i == steps ? last : first + (last - first) * i / steps;
        double v = kNaN;
        spline.interpolatePoint(x, v);
        QVERIFY2(near(v, p.value(x)),
                 qPrintable(QStringLiteral("S(%1) = %2, p = %3").arg(x).arg(v, 0, 'g', 17).arg(p.value(x), 0, 'g', 17)));
    }
}

void TestSpline::noExtrapolation_data()
{
    QTest::addColumn<double>("x");

    // nextafter gives the nearest double beyond the end knot, so even the smallest step outside
    // the range must be refused.
    QTest::newRow("just below the first knot") << std::nextafter(-2.0, -kInf);
    QTest::newRow("just above the last knot") << std::nextafter(6.0, kInf);
    QTest::newRow("far below") << -1e9;
    QTest::newRow("far above") << 4097.0;
    QTest::newRow("minus infinity") << -kInf;
    QTest::newRow("plus infinity") << kInf;
}

void TestSpline::noExtrapolation()
{
    QFETCH(double, x);
    const double xs[] = {-2, 1, 6};
    const double ys[] = {1, 5, 2};
    const Spline spline(xs, ys, 3, 2, 0.0, 0.0);
    // The value is preset so the test can show the output is left untouched when the call throws.
    double v = 123.0;
    QCOMPARE(failureOf([&] { spline.interpolatePoint(x, v); }), kNoExtrapolationText);
    QCOMPARE(v, 123.0);
}

void TestSpline::interpolatePointsStopsAtFirstOutsidePosition()
{
    const double xs[] = {0, 1, 2, 4};
    const double ys[] = {0, 2, 1, 3};
    const Spline spline(xs, ys, 4, 2, 0.0, 0.0);

    // Unsorted positions are fine; the fourth runs past the last knot.
    const double positions[] = {4, 0.5, 1, 4.5, 2};
    // The -7 sentinels show which slots were written before the throw.
    double out[] = {-7, -7, -7, -7, -7};
    // The call throws at the fourth position, 4.5. The three slots before it hold results, and
    // slot 3 onward keep their sentinels.
    QCOMPARE(failureOf([&] { spline.interpolatePoints(positions, 5, out); }), kNoExtrapolationText);
    double expected = 0;
    // Position 4 is the last knot, whose y is 3.
    QCOMPARE(out[0], 3.0);
    spline.interpolatePoint(0.5, expected);
    QCOMPARE(out[1], expected);
    // Position 1 is a knot, so the value is exactly its y, 2.
    QCOMPARE(out[2], 2.0);
    QCOMPARE(out[3], -7.0);
    QCOMPARE(out[4], -7.0);

    const double inside[] = {2, 4};
    // When every position lies inside the range, interpolatePoints returns true.
    QVERIFY(spline.interpolatePoints(inside, 2, out));
    QCOMPARE(out[0], 1.0);
    QCOMPARE(out[1], 3.0);
}

void TestSpline::sampleUniform_data()
{
    QTest::addColumn<Doubles>("xs");
    QTest::addColumn<int>("n");
    QTest::addColumn<Doubles>("positions");

    // The expected positions are first + i · (last − first) / (n − 1). For example, on 0 .. 4 with
    // n = 5 the step is 1, giving 0, 1, 2, 3, 4.
    QTest::newRow("two points are the ends") << Doubles{0, 1, 4} << 2 << Doubles{0, 4};
    QTest::newRow("five points") << Doubles{0, 1, 4} << 5 << Doubles{0, 1, 2, 3, 4};
    QTest::newRow("range away from zero") << Doubles{-3, 1, 5} << 3 << Doubles{-3, 1, 5};
    // The last position comes from the formula: 5 x 0.04 + 0.1 falls short of 0.3.
    QTest::newRow("last position by the formula") << Doubles{0.1, 0.2, 0.3} << 6
                                                   << Doubles{0.1, 0.14, 0.18, 0.22, 0.26, 0.29999999999999993};
}

void TestSpline::sampleUniform()
{
    QFETCH(Doubles, xs);
    QFETCH(int, n);
    QFETCH(Doubles, positions);

    Doubles ys;
    // The ys, 1 + x², only give the spline some curvature. Positions are checked separately from
    // values.
    for (double x : xs)
        ys.push_back(1 + x * x);
    const Spline spline(xs.data(), ys.data(), int(xs.size()), 2, 0.0, 0.0);

    Doubles outX(size_t(n), kNaN);
    Doubles outY(size_t(n), kNaN);
    QVERIFY(spline.sampleUniform(n, outX.data(), outY.data()));
    for (int i = 0; i < n; ++i) {
        // Positions must be close to the formula (within 1e-15, relative above 1), while the value
        // checks below are exact.
        QVERIFY2(near(outX[size_t(i)], positions[size_t(i)], 1e-15), qPrintable(QString::number(i)));
        double expected = kNaN;
        spline.interpolatePoint(outX[size_t(i)], expected);
        // Each sampled y must equal, bit for bit, what interpolatePoint gives at the same x.
        QCOMPARE(outY[size_t(i)], expected);
    }
    // Exact: the ends are not snapped to the knots.
    QVERIFY(outX.front() == xs.front());
    // The last position equals the formula's result, not the last knot: in the 0.1 .. 0.3 row that
    // is 0.29999999999999993.
    QVERIFY2(outX.back() == positions.back(), qPrintable(QString::number(outX.back(), 'g', 17)));
}

void TestSpline::sampleUniformNeedsTwoPoints_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("one") << 1;
    QTest::newRow("none") << 0;
    QTest::newRow("negative") << -4;
}

void TestSpline::sampleUniformNeedsTwoPoints()
{
    QFETCH(int, n);
    const double xs[] = {0, 1, 2};
    const double ys[] = {0, 1, 0};
    const Spline spline(xs, ys, 3, 2, 0.0, 0.0);
    // For n of 1 or less the call must refuse before writing anything, which the untouched first
    // slots show.
    double outX[2] = {-7, -7};
    double outY[2] = {-7, -7};
    QCOMPARE(failureOf([&] { spline.sampleUniform(n, outX, outY); }), kTooFewOutputsText);
    QCOMPARE(outX[0], -7.0);
    QCOMPARE(outY[0], -7.0);
}

// ---------------------------------------------------------------------------------
// Curve computation

void TestSpline::knotTable()
{
    // The library's table must equal the layout above, entry for entry.
    QCOMPARE(GammaCurve::curveKnotTable(), kKnotTable);
}

void TestSpline::controlPointPositions_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<Ints>("positions");

    QTest::newRow("20 points") << 20
                               << Ints{0,    75,   150,  225,  301,  376,  451,  526,  709,  892,
                                       1075, 1257, 1440, 1655, 1870, 2085, 2300, 2687, 3074, 4096};
    // With three points, the middle one falls at 2048, half of 4096.
    QTest::newRow("3 points") << 3 << Ints{0, 2048, 4096};
    // 31 and 34 points come out differently when the sums are done in double, or when
    // the factors are taken as float before the product.
    QTest::newRow("31 points") << 31
                               << Ints{0,    47,   95,   142,  190,  238,  285,  333,  380,  428,  476,
                                       523,  571,  686,  802,  917,  1033, 1149, 1264, 1380, 1516, 1652,
                                       1788, 1924, 2060, 2196, 2332, 2468, 2713, 2958, 4096};
    QTest::newRow("34 points") << 34
                               << Ints{0,    43,   86,   130,  173,  217,  260,  303,  347,  390,  433,  477,
                                       520,  564,  607,  713,  818,  923,  1029, 1134, 1240, 1345, 1450, 1574,
                                       1698, 1822, 1946, 2070, 2194, 2318, 2442, 2666, 2889, 4096};
    // Two points are just the ends. Fewer than two give an empty list rather than a failure.
    QTest::newRow("2 points") << 2 << Ints{0, 4096};
    QTest::newRow("1 point") << 1 << Ints{};
    QTest::newRow("0 points") << 0 << Ints{};
}

void TestSpline::controlPointPositions()
{
    QFETCH(int, count);
    QFETCH(Ints, positions);
    QCOMPARE(GammaCurve::controlPointPositions(count), positions);
}

void TestSpline::controlPointPositionsIncrease_data()
{
    QTest::addColumn<int>("count");
    // Each count from kMinControlPoints to kMaxControlPoints gets its own row.
    for (int n = GammaCurve::kMinControlPoints; n <= GammaCurve::kMaxControlPoints; ++n)
        QTest::newRow(qPrintable(QStringLiteral("%1 points").arg(n))) << n;
}

void TestSpline::controlPointPositionsIncrease()
{
    QFETCH(int, count);
    const Ints positions = GammaCurve::controlPointPositions(count);
    // For every allowed count, the positions must number exactly count, run from 0 to 4096, and
    // rise strictly, so no two control points share an x.
    QCOMPARE(int(positions.size()), count);
    QCOMPARE(positions.front(), 0);
    QCOMPARE(positions.back(), 4096);
    for (size_t i = 1; i < positions.size(); ++i)
        QVERIFY2(positions[i - 1] < positions[i], qPrintable(QStringLiteral("at %1").arg(i)));
}

void TestSpline::gammaKnotValues_data()
{
    QTest::addColumn<double>("coefficient");
    QTest::addColumn<double>("slope");
    QTest::addColumn<std::vector<unsigned int>>("values");

    // Each value is the curve at a knot, truncated. For example, at x = 1: (1/4096)^(1/2.2) · 4095
    // ≈ 93.38, stored as 93.
    QTest::newRow("2.2") << 2.2 << 0.0
                         << std::vector<unsigned int>{0,    93,   127,  153,  175,  194,  210,  226,  240,
                                                      265,  288,  309,  329,  364,  395,  424,  451,  499,
                                                      542,  581,  618,  684,  743,  797,  847,  937,  1018,
                                                      1092, 1161, 1285, 1396, 1497, 1591, 1761, 1913, 2052,
                                                      2180, 2413, 2621, 2812, 2988, 3307, 3593, 3853, 4095};

    // This uses integer arithmetic, so the product is truncated. For example, 10 · 4095 / 4096 =
    // 40950 / 4096 ≈ 9.997, giving 9, while 4096 gives 4095.
    std::vector<unsigned int> linear;
    for (int x : kKnotTable)
        linear.push_back(unsigned(x * 4095 / 4096));
    QTest::newRow("1: x times 4095/4096, truncated") << 1.0 << 0.0 << linear;
    // With these settings every knot, x = 0 included, is expected at 4095.
    QTest::newRow("20, slope -0.05: exponent 0") << 20.0 << -0.05 << std::vector<unsigned int>(45, 4095u);
}

void TestSpline::gammaKnotValues()
{
    QFETCH(double, coefficient);
    QFETCH(double, slope);
    QFETCH(std::vector<unsigned int>, values);

    QCOMPARE(writtenGammaValues(coefficient, slope), values);

    // The dense curve has one sample per x from 0 to 4096, ends at 4095, and never decreases.
    // These hold for every row, not only the knot samples.
    const Doubles curve = GammaCurve::gammaCurve(coefficient, slope);
    QCOMPARE(int(curve.size()), 4097);
    QCOMPARE(curve.back(), 4095.0);
    for (size_t i = 1; i < curve.size(); ++i)
        QVERIFY2(curve[i - 1] <= curve[i], qPrintable(QStringLiteral("falls at %1").arg(i)));
}

void TestSpline::coefficientAndSlopeLimits_data()
{
    QTest::addColumn<bool>("isSlope");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("limited");

    // The coefficient is held to 0.01 .. 20 and the slope to -0.05 .. 0.05. Infinity takes the
    // top, and NaN takes the bottom of either range.
    QTest::newRow("coefficient inside") << false << 2.2 << 2.2;
    QTest::newRow("coefficient at the top") << false << 20.0 << 20.0;
    QTest::newRow("coefficient above") << false << 25.0 << 20.0;
    QTest::newRow("coefficient infinite") << false << kInf << 20.0;
    QTest::newRow("coefficient just above the bottom") << false << 0.0100001 << 0.0100001;
    QTest::newRow("coefficient at the bottom") << false << 0.01 << 0.01;
    QTest::newRow("coefficient 0") << false << 0.0 << 0.01;
    QTest::newRow("coefficient negative") << false << -3.0 << 0.01;
    QTest::newRow("coefficient NaN") << false << kNaN << 0.01;
    QTest::newRow("slope inside") << true << 0.0 << 0.0;
    QTest::newRow("slope at the top") << true << 0.05 << 0.05;
    QTest::newRow("slope above") << true << 0.2 << 0.05;
    QTest::newRow("slope just above the bottom") << true << -0.0499 << -0.0499;
    QTest::newRow("slope at the bottom") << true << -0.05 << -0.05;
    QTest::newRow("slope below") << true << -0.2 << -0.05;
    QTest::newRow("slope NaN") << true << kNaN << -0.05;
}

void TestSpline::coefficientAndSlopeLimits()
{
    QFETCH(bool, isSlope);
    QFETCH(double, value);
    QFETCH(double, limited);
    QCOMPARE(isSlope ? GammaCurve::clampSlope(value) : GammaCurve::clampCoefficient(value), limited);
}

void TestSpline::limitsOfTypedText_data()
{
    QTest::addColumn<bool>("isSlope");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    // Text is parsed and then held, so "25" becomes 20. Unparsable or empty coefficient text gives
    // 0.01, the same as 0. Unparsable slope text gives 0.0, not the bottom of the slope range that
    // NaN goes to.
    QTest::newRow("coefficient 25") << false << "25" << 20.0;
    QTest::newRow("coefficient 2.20") << false << "2.20" << 2.2;
    QTest::newRow("coefficient 0") << false << "0" << 0.01;
    QTest::newRow("coefficient not a number") << false << "abc" << 0.01;
    QTest::newRow("coefficient empty") << false << "" << 0.01;
    QTest::newRow("slope 0.2") << true << "0.2" << 0.05;
    QTest::newRow("slope -0.010") << true << "-0.010" << -0.01;
    QTest::newRow("slope not a number") << true << "x" << 0.0;
}

void TestSpline::limitsOfTypedText()
{
    QFETCH(bool, isSlope);
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(isSlope ? GammaCurve::slopeFromText(text) : GammaCurve::coefficientFromText(text), value);
}

void TestSpline::curveValueHold_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("held");
    QTest::addColumn<unsigned int>("truncated");

    // Values are held to 0 .. 4095; NaN and anything negative become 0. Truncation after the hold
    // turns 12.9 into 12 and 4094.9 into 4094.
    QTest::newRow("inside") << 12.9 << 12.9 << 12u;
    QTest::newRow("just below the top") << 4094.9 << 4094.9 << 4094u;
    QTest::newRow("above the top") << 4095.5 << 4095.0 << 4095u;
    QTest::newRow("far above") << 1e30 << 4095.0 << 4095u;
    QTest::newRow("plus infinity") << kInf << 4095.0 << 4095u;
    QTest::newRow("zero") << 0.0 << 0.0 << 0u;
    QTest::newRow("negative") << -3.5 << 0.0 << 0u;
    QTest::newRow("minus infinity") << -kInf << 0.0 << 0u;
    QTest::newRow("NaN") << kNaN << 0.0 << 0u;
}

void TestSpline::curveValueHold()
{
    QFETCH(double, value);
    QFETCH(double, held);
    QFETCH(unsigned int, truncated);

    QCOMPARE(GammaCurve::holdCurveValue(value), held);
    // heldCurve applies the same hold to each element. The 7.0 lies inside the range and passes
    // through unchanged.
    QCOMPARE(GammaCurve::heldCurve({value, 7.0}), (Doubles{held, 7.0}));
    // Knot values are held first and then truncated, so 4095.5 gives 4095 and NaN gives 0.
    QCOMPARE(GammaCurve::truncatedKnotValues({value}), std::vector<unsigned int>{truncated});
}

void TestSpline::curveFromKnotValues_data()
{
    QTest::addColumn<Doubles>("values");
    QTest::addColumn<Doubles>("knotYs");  // the integers the curve must pass through

    // The identity row expects the curve to end at 4096. These knot values are not held to 4095
    // the way written values are.
    const Doubles identity = knotTableAsDoubles();
    QTest::newRow("identity") << identity << identity;

    Doubles fractions = identity;
    Doubles truncated = identity;
    // The knot values are truncated toward zero before the spline is built: 12.9 gives 12, -12.9
    // gives -12, and NaN gives 0.
    fractions[3] = 12.9;
    truncated[3] = 12;
    fractions[5] = -12.9;
    truncated[5] = -12;
    fractions[7] = kNaN;
    truncated[7] = 0;
    QTest::newRow("doubles truncated toward zero") << fractions << truncated;

    // Only the first 45 values are used, so the huge extra values leave no trace in the curve.
    Doubles longer = identity;
    longer.push_back(1e6);
    longer.push_back(-1e6);
    QTest::newRow("values past the 45th ignored") << longer << identity;

    Doubles gamma;
    // Values that are already whole numbers pass through truncation unchanged.
    for (int x : kKnotTable)
        gamma.push_back(std::trunc(std::pow(x / 4096.0, 1 / 2.2) * 4095));
    QTest::newRow("gamma 2.2") << gamma << gamma;
}

void TestSpline::curveFromKnotValues()
{
    QFETCH(Doubles, values);
    QFETCH(Doubles, knotYs);

    Doubles curve;
    QString error;
    // On success the error text stays empty.
    QVERIFY(GammaCurve::curveFromKnotValues(values, &curve, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(int(curve.size()), 4097);
    QCOMPARE(curve.front(), knotYs.front());
    QCOMPARE(curve.back(), knotYs[44]);
    // The curve must equal the (truncated) knot value exactly at each knot's x.
    for (size_t i = 0; i < kKnotTable.size(); ++i)
        QCOMPARE(curve[size_t(kKnotTable[i])], knotYs[i]);

    // Collinear knots give the straight line itself.
    if (QTest::currentDataTag() == QLatin1String("identity")) {
        for (size_t i = 0; i < curve.size(); ++i)
            QVERIFY2(std::abs(curve[i] - double(i)) < 1e-9, qPrintable(QStringLiteral("at %1: %2").arg(i).arg(curve[i])));
    }
}

void TestSpline::shortCurvesRefused_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("dense");  // a dense curve to write back, else knot values to read

    QTest::newRow("44 knot values") << 44 << false;
    QTest::newRow("1 knot value") << 1 << false;
    QTest::newRow("no knot values") << 0 << false;
    QTest::newRow("4096 curve samples") << 4096 << true;
    QTest::newRow("45 curve samples") << 45 << true;
    QTest::newRow("no curve samples") << 0 << true;
}

void TestSpline::shortCurvesRefused()
{
    QFETCH(int, count);
    QFETCH(bool, dense);

    // The fill value is arbitrary; only the count matters for the refusal.
    const Doubles values(size_t(count), 100.0);
    // A dense curve needs 4097 samples, one per x from 0 to 4096. Knot values need one per table
    // entry, 45.
    const int needed = dense ? 4097 : 45;
    const QString message = QStringLiteral("Curve has %1 values, %2 are needed.").arg(count).arg(needed);
    QString error;
    if (!dense) {
        Doubles curve{-1.0};
        QVERIFY(!GammaCurve::curveFromKnotValues(values, &curve, &error));
        QCOMPARE(error, message);
        // On refusal the output vector keeps its previous contents.
        QCOMPARE(curve, Doubles{-1.0});
        return;
    }
    Doubles samples{-1.0};
    QVERIFY(!GammaCurve::sampleAtKnots(values, &samples, &error));
    QCOMPARE(error, message);
    QCOMPARE(samples, Doubles{-1.0});

    error.clear();
    GammaCurve::ElementValues out;
    out.uintValues = {9u};
    // knotWriteValues makes the same length check on its dense input and leaves the output
    // untouched when refusing.
    QVERIFY(!GammaCurve::knotWriteValues(values, QStringLiteral("u16"), &out, &error));
    QCOMPARE(error, message);
    QCOMPARE(out.uintValues, std::vector<unsigned int>{9u});
}

// The identity curve with 20 control points; the one at x = 709 dragged to 1000.
void TestSpline::controlPointDragRewritesTheCurve()
{
    const Doubles identity = GammaCurve::identityCurve();
    // Each control point takes its y from the curve at its x, so on the identity curve x equals y.
    QVector<QPointF> points = GammaCurve::controlPointsOnCurve(GammaCurve::controlPointPositions(20), identity);
    QCOMPARE(points.size(), 20);
    // The 20-point layout puts its ninth point at x = 709.
    QCOMPARE(points[8], QPointF(709, 709));
    points[8].setY(1000);

    const Doubles curve = GammaCurve::resampleControlPoints(points);
    QCOMPARE(int(curve.size()), 4097);
    // The resampled curve passes exactly through every control point, the dragged one included.
    for (const QPointF &p : points)
        QCOMPARE(curve[size_t(p.x())], p.y());
    // Raising the point at 709 also lifts the curve on both sides of it.
    QVERIFY(curve[600] > 600 && curve[800] > 800);

    GammaCurve::ElementValues written;
    QString error;
    // The write samples the curve at the 45 knots and stores them as unsigned values for type u16.
    QVERIFY(GammaCurve::knotWriteValues(curve, QStringLiteral("u16"), &written, &error));
    QCOMPARE(written.kind, GammaCurve::ElementValues::Kind::Unsigned);
    QCOMPARE(int(written.uintValues.size()), 45);
    QCOMPARE(written.uintValues.front(), 0u);
    QCOMPARE(written.uintValues.back(), 4095u);  // 4096 held to the curve range
}

void TestSpline::controlPointsFollowTheCurve()
{
    const Doubles curve = GammaCurve::gammaCurve(2.2, 0.0);
    // The three control points sit at 0, 2048 and 4096, each with the curve's value there.
    const QVector<QPointF> three = GammaCurve::controlPointsOnCurve(GammaCurve::controlPointPositions(3), curve);
    QCOMPARE(three,
             (QVector<QPointF>{QPointF(0, curve[0]), QPointF(2048, curve[2048]), QPointF(4096, curve[4096])}));

    // Points off the curve's range take its nearest end.
    QCOMPARE(GammaCurve::controlPointsOnCurve({-5, 5000}, curve),
             (QVector<QPointF>{QPointF(-5, curve[0]), QPointF(5000, curve[4096])}));

    const Doubles other = GammaCurve::gammaCurve(1.0, 0.0);
    // movedOntoCurve keeps each point's x, truncating 709.7 to 709, and replaces its y with the
    // other curve's value. The old ys (17, 3, -1) are dropped.
    const QVector<QPointF> moved =
        GammaCurve::movedOntoCurve({QPointF(0, 17), QPointF(709.7, 3), QPointF(4096, -1)}, other);
    QCOMPARE(moved, (QVector<QPointF>{QPointF(0, other[0]), QPointF(709, other[709]), QPointF(4096, other[4096])}));
}

void TestSpline::resampleControlPoints_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<Doubles>("xs");  // the knots the curve must equal the spline over
    QTest::addColumn<Doubles>("ys");

    QTest::newRow("three points") << QVector<QPointF>{{0, 0}, {2048, 3000}, {4096, 4095}} << Doubles{0, 2048, 4096}
                                  << Doubles{0, 3000, 4095};
    // The knots expected here show the last point's x of 4000 being treated as 4096, so the spline
    // still covers the whole 0 .. 4096 range.
    QTest::newRow("last x below 4097 taken as 4096")
        << QVector<QPointF>{{0, 10}, {1000, 900}, {4000, 4000}} << Doubles{0, 1000, 4096} << Doubles{10, 900, 4000};

    QVector<QPointF> many;
    Doubles xs, ys;
    for (int i = 0; i < 50; ++i) {
        // The first 45 points sit on the knot table with y = 4095 − x. Five more points lie beyond
        // 4096 with y = 1e5, and these must be ignored.
        const double x = i < 45 ? kKnotTable[size_t(i)] : 4096.0 + 100 * (i - 44);
        const double y = i < 45 ? 4095.0 - x : 1e5;
        many.append(QPointF(x, y));
        if (i < 45) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    QTest::newRow("only the first 45 points") << many << xs << ys;
}

void TestSpline::resampleControlPoints()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(Doubles, xs);
    QFETCH(Doubles, ys);

    const Doubles curve = GammaCurve::resampleControlPoints(points);
    // The curve must equal, bit for bit, the spline sampled over exactly these knots.
    QCOMPARE(curve, GammaCurve::sampleSpline(xs, ys));
    QCOMPARE(curve.front(), ys.front());
    QCOMPARE(curve.back(), ys.back());
}

void TestSpline::resampleRefusalsAreCatchable_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<QString>("message");

    // Fewer than three points give the spline's too-few-knots failure. A first point right of 0
    // gives the no-extrapolation failure, because the curve is still sampled from x = 0.
    QTest::newRow("no points") << QVector<QPointF>{} << kTooFewKnotsText;
    QTest::newRow("two points") << QVector<QPointF>{{0, 0}, {4096, 4095}} << kTooFewKnotsText;
    QTest::newRow("first point right of 0") << QVector<QPointF>{{10, 0}, {2048, 2048}, {4096, 4095}}
                                            << kNoExtrapolationText;
}

void TestSpline::resampleRefusalsAreCatchable()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(QString, message);
    // The spline's SplineFailure comes out of resampleControlPoints as it is, so callers can catch
    // it by name.
    QCOMPARE(failureOf([&] { GammaCurve::resampleControlPoints(points); }), message);
}

void TestSpline::elementValues_data()
{
    using Kind = GammaCurve::ElementValues::Kind;
    QTest::addColumn<QString>("type");
    QTest::addColumn<Doubles>("values");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Doubles>("stored");

    // Unsigned and signed integer types round to nearest with halves away from zero (0.5 → 1, -0.5
    // → -1), then hold to the type's range. NaN becomes 0, and infinities take the range ends.
    QTest::newRow("u8") << "u8" << Doubles{-3.6, 0.49, 0.5, 93.7, 254.5, 300, kNaN} << Kind::Unsigned
                        << Doubles{0, 0, 1, 94, 255, 255, 0};
    QTest::newRow("u16") << "u16" << Doubles{4094.9, 65535.4, 70000, -kInf} << Kind::Unsigned
                         << Doubles{4095, 65535, 65535, 0};
    QTest::newRow("u32") << "u32" << Doubles{4294967295.4, 4294967295.6, 1e12, -1, kInf} << Kind::Unsigned
                         << Doubles{4294967295.0, 4294967295.0, 4294967295.0, 0, 4294967295.0};
    QTest::newRow("s8") << "s8" << Doubles{-128.4, -200, 127.5, -0.5, 0.5, kNaN} << Kind::Signed
                        << Doubles{-128, -128, 127, -1, 1, 0};
    QTest::newRow("s16") << "s16" << Doubles{-32768.6, 40000, 12.49} << Kind::Signed << Doubles{-32768, 32767, 12};
    QTest::newRow("s32") << "s32" << Doubles{-3e9, 3e9, 2147483646.5, -kInf} << Kind::Signed
                         << Doubles{-2147483648.0, 2147483647.0, 2147483647.0, -2147483648.0};
    // Real types keep the double as it is; 12.9 compares exactly, so f32 is not narrowed to float.
    // Only NaN is replaced by 0.
    QTest::newRow("f32") << "f32" << Doubles{12.9, -3.25, 1e9, kNaN} << Kind::Real << Doubles{12.9, -3.25, 1e9, 0};
    QTest::newRow("f64") << "f64" << Doubles{4094.9, 0.1} << Kind::Real << Doubles{4094.9, 0.1};
    // An empty input succeeds and gives empty output, still of kind Unsigned for u16.
    QTest::newRow("no values") << "u16" << Doubles{} << Kind::Unsigned << Doubles{};
}

void TestSpline::elementValues()
{
    using Kind = GammaCurve::ElementValues::Kind;
    QFETCH(QString, type);
    QFETCH(Doubles, values);
    QFETCH(Kind, kind);
    QFETCH(Doubles, stored);

    GammaCurve::ElementValues out;
    QString error;
    QVERIFY(GammaCurve::elementValues(values, type, &out, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(out.kind, kind);

    // Only the array of the element's kind is filled.
    Doubles got;
    // Exactly one of the three arrays may hold values; the other two must stay empty.
    switch (kind) {
    case Kind::Unsigned:
        got.assign(out.uintValues.begin(), out.uintValues.end());
        QVERIFY(out.intValues.empty() && out.doubleValues.empty());
        break;
    case Kind::Signed:
        got.assign(out.intValues.begin(), out.intValues.end());
        QVERIFY(out.uintValues.empty() && out.doubleValues.empty());
        break;
    case Kind::Real:
        got = out.doubleValues;
        QVERIFY(out.uintValues.empty() && out.intValues.empty());
        break;
    }
    QCOMPARE(got, stored);
}

void TestSpline::elementValuesRefuseOtherTypes_data()
{
    QTest::addColumn<QString>("type");
    // Type names outside the supported set are refused. Matching is case-sensitive, so "U16" fails
    // where "u16" works.
    QTest::newRow("string") << "string";
    QTest::newRow("bool") << "bool";
    QTest::newRow("enum") << "enum";
    QTest::newRow("empty") << "";
    QTest::newRow("upper case") << "U16";
}

void TestSpline::elementValuesRefuseOtherTypes()
{
    QFETCH(QString, type);
    GammaCurve::ElementValues out;
    out.uintValues = {9u};
    QString error;
    QVERIFY(!GammaCurve::elementValues({1.0, 2.0}, type, &out, &error));
    // The error names the refused type, and the output keeps its previous contents.
    QCOMPARE(error, QStringLiteral("Curve values cannot be stored as type '%1'.").arg(type));
    QCOMPARE(out.uintValues, std::vector<unsigned int>{9u});

    const Doubles curve = GammaCurve::identityCurve();
    // knotWriteValues refuses the same type names.
    QVERIFY(!GammaCurve::knotWriteValues(curve, type, &out, &error));
}

// The gamma-2.2 curve written into parameters of different types: held to 0 .. 4095,
// then stored in the element's own type. Knot 2 (x = 2) samples 127.66.
void TestSpline::knotWriteValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("atKnot2");
    QTest::addColumn<double>("atLastKnot");

    // This is the untruncated gamma-2.2 sample at x = 2, about 127.66.
    const double knot2 = std::pow(2 / 4096.0, 1 / 2.2) * 4095;
    // Integer types round 127.66 to 128. u8 and s8 also hold the last knot's 4095 to 255 and 127.
    // s8 holds 128 to 127 as well.
    QTest::newRow("u16 rounds") << "u16" << 128.0 << 4095.0;
    QTest::newRow("u8 limited to 255") << "u8" << 128.0 << 255.0;
    QTest::newRow("s8 limited to 127") << "s8" << 127.0 << 127.0;
    QTest::newRow("s32") << "s32" << 128.0 << 4095.0;
    QTest::newRow("f64 keeps the sample") << "f64" << knot2 << 4095.0;
    QTest::newRow("f32 keeps the sample") << "f32" << knot2 << 4095.0;
}

void TestSpline::knotWriteValues()
{
    QFETCH(QString, type);
    QFETCH(double, atKnot2);
    QFETCH(double, atLastKnot);

    GammaCurve::ElementValues out;
    QString error;
    QVERIFY(GammaCurve::knotWriteValues(GammaCurve::gammaCurve(2.2, 0.0), type, &out, &error));
    Doubles got;
    // Only one array is filled, so appending all three gives that array alone as doubles.
    got.insert(got.end(), out.uintValues.begin(), out.uintValues.end());
    got.insert(got.end(), out.intValues.begin(), out.intValues.end());
    got.insert(got.end(), out.doubleValues.begin(), out.doubleValues.end());
    QCOMPARE(int(got.size()), 45);
    QCOMPARE(got[0], 0.0);
    // The real types must keep the unrounded sample; f32 is compared to 1e-15, so it too keeps
    // double precision.
    QVERIFY2(near(got[2], atKnot2, 1e-15), qPrintable(QString::number(got[2], 'g', 17)));
    QCOMPARE(got[44], atLastKnot);
}

// A test main without a GUI. The moc include below is needed because the Q_OBJECT test class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSpline)
#include "tst_spline.moc"
