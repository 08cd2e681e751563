/*
 * Checks rgb2xyMatrixCalib on synthetic grey samples whose chromaticities lie exactly on a
 * straight locus. exactLocus builds the R, G, B rows for each light and exposure, plus the 1-based
 * positions of the reference light. Call packs these rows into XyArray inputs with fixed start
 * weights and bounds, and run wraps one calibration between the library's initialize and terminate
 * calls. The tests project each sample through the returned 3×3 matrix and compare the result with
 * the known weights and line angle. They also check scaling and repeat invariance, the weight
 * range and a reference-only input, and expect each malformed input to throw without touching the
 * outputs.
 */
#include "matlab_xy_tuning.h"

#include <QTest>

#include <cmath>

namespace {

// Tolerances of the exact-locus case.
constexpr double kWeightTolerance = 1e-3;
constexpr double kAngleTolerance = 1e-4;
constexpr double kRmsYTolerance = 1e-4;

// These sum to 1, so Y' = 0.30 R + 0.42 G + 0.28 B reproduces the exposure k of each generated
// sample exactly.
const double kTrueWeights[3] = {0.30, 0.42, 0.28};
// Six lights, the fourth (t = 0) being the reference; with five exposures each, sample i belongs
// to light i / 5, so the reference samples are 15..19, at positions 16..20.
const double kLocusT[6] = {-0.9, -0.45, -0.1, 0, 0.35, 0.8};
const double kExposures[5] = {800, 1700, 3100, 5200, 9000};

// Parallel sample columns of equal length; positions holds 1-based indices into them.
struct Rows
{
    std::vector<double> r, g, b;
    std::vector<std::uint8_t> positions;
};

// Grey samples whose (log2 R/Y', log2 B/Y') under the true weights lie on
// v = -0.85 u + 0.05; the light at t = 0 is the reference.
Rows exactLocus(double scale = 1.0)
{
    Rows rows;
    for (int light = 0; light < 6; ++light) {
        const double u = kLocusT[light], v = -0.85 * u + 0.05;
        for (double k : kExposures) {
            // Example: t = 0 and k = 800 give u = 0, v = 0.05, r = 800 and b ≈ 828.2.
            const double r = std::exp2(u) * k, b = std::exp2(v) * k;
            // G is solved from 0.30 r + 0.42 g + 0.28 b = k, so Y' = k and log2(R/Y') = u exactly;
            // for the example g ≈ (800 − 240 − 231.9) / 0.42 ≈ 781.2.
            const double g = (k - kTrueWeights[0] * r - kTrueWeights[2] * b) / kTrueWeights[1];
            if (kLocusT[light] == 0)
                rows.positions.push_back(std::uint8_t(rows.r.size() + 1));
            // Scaling all three channels alike keeps every ratio, so exactLocus(0.37) has the same
            // chromaticities as exactLocus().
            rows.r.push_back(r * scale);
            rows.g.push_back(g * scale);
            rows.b.push_back(b * scale);
        }
    }
    return rows;
}

// Default inputs of one calibration; the fields are public so a test can replace one before run.
struct Call
{
    int nargout = 2;
    XyArray r, g, b, positions;
    XyArray start = XyArray::doubles({1.0 / 3, 1.0 / 3, 1.0 / 3});
    // Three weight bounds, then a fourth pair spanning about ±π/2.
    XyArray lower = XyArray::doubles({0.25, 0.25, 0.25, -1.5708});
    XyArray upper = XyArray::doubles({0.9, 0.9, 0.9, 1.5708});
    XyArray flag = XyArray::uint8s({0});

    explicit Call(const Rows &rows)
        : r(XyArray::doubles(rows.r)), g(XyArray::doubles(rows.g)), b(XyArray::doubles(rows.b)),
          positions(XyArray::uint8s(rows.positions))
    {
    }
    // Initialize and terminate wrap every call, so each run starts from fresh library state and
    // two runs do not affect each other.
    void run(XyArray &weights, XyArray &matrix) const
    {
        matlab_xy_tuningInitialize();
        rgb2xyMatrixCalib(nargout, weights, matrix, r, g, b, positions, start, lower, upper, flag);
        matlab_xy_tuningTerminate();
    }
};

// Applies rows one and two of a row-major 3×3 affine matrix to (u, v); the third row is checked
// separately to be (0, 0, 1).
void applyMatrix(const XyArray &m, double u, double v, double &x, double &y)
{
    x = m[0] * u + m[1] * v + m[2];
    y = m[3] * u + m[4] * v + m[5];
}

} // namespace

class TestXyTuning : public QObject
{
    Q_OBJECT

private slots:
    void exactLocusIsFound()
    {
        const Rows rows = exactLocus();
        XyArray w, m;
        Call(rows).run(w, m);
        QCOMPARE(int(w.size()), 3);
        QCOMPARE(int(m.size()), 9);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(w[i] - kTrueWeights[i]) <= kWeightTolerance, qPrintable(QString::number(w[i])));
        QVERIFY(std::abs(w[0] + w[1] + w[2] - 1.0) < 1e-12);

        // The first row maps the locus direction (1, −0.85) onto x when m[1]/m[0] = −0.85, so
        // theta = atan(−0.85) ≈ −0.70449.
        const double theta = std::atan2(m[1], m[0]);
        QVERIFY2(std::abs(theta - -0.70449) <= kAngleTolerance, qPrintable(QString::number(theta, 'g', 10)));
        // Orthonormal rotation block, third row (0, 0, 1).
        QVERIFY(std::abs(m[0] * m[0] + m[1] * m[1] - 1) < 1e-12);
        QVERIFY(std::abs(m[3] * m[3] + m[4] * m[4] - 1) < 1e-12);
        QVERIFY(std::abs(m[0] * m[3] + m[1] * m[4]) < 1e-12);
        // Fixes the sign of the rotation so that x increases along the locus rather than against
        // it.
        QVERIFY(m[0] >= 0);
        QCOMPARE(m[6], 0.0);
        QCOMPARE(m[7], 0.0);
        QCOMPARE(m[8], 1.0);

        // The reference light sits at the origin; every light lies on y = 0; x grows with t.
        double sumY2 = 0, refX = 0, refY = 0;
        std::vector<double> lightX(6, 0.0);
        for (std::size_t i = 0; i < rows.r.size(); ++i) {
            // Y' uses the fitted weights, not the true ones, so the projection tests the returned
            // weights and matrix together.
            const double y = w[0] * rows.r[i] + w[1] * rows.g[i] + w[2] * rows.b[i];
            double x, yy;
            applyMatrix(m, std::log2(rows.r[i] / y), std::log2(rows.b[i] / y), x, yy);
            sumY2 += yy * yy;
            // Mean x over the five exposures of light i / 5.
            lightX[i / 5] += x / 5;
            if (kLocusT[i / 5] == 0) {
                refX += x / 5;
                refY += yy / 5;
            }
        }
        // RMS of y over all 30 samples.
        QVERIFY(std::sqrt(sumY2 / double(rows.r.size())) <= kRmsYTolerance);
        QVERIFY(std::abs(refX) < 1e-9);
        QVERIFY(std::abs(refY) < 1e-9);
        for (int i = 1; i < 6; ++i)
            QVERIFY(lightX[i] > lightX[i - 1]);
    }

    void scalingAllSamplesChangesNothing()
    {
        XyArray w1, m1, w2, m2;
        Call(exactLocus()).run(w1, m1);
        Call(exactLocus(0.37)).run(w2, m2);
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(w1[i] - w2[i]) < 1e-9);
        for (int i = 0; i < 9; ++i)
            QVERIFY(std::abs(m1[i] - m2[i]) < 1e-9);
    }

    void sameInputSameOutput()
    {
        XyArray w1, m1, w2, m2;
        Call(exactLocus()).run(w1, m1);
        Call(exactLocus()).run(w2, m2);
        // Exact equality: repeated runs must give identical values.
        QCOMPARE(w1.values(), w2.values());
        QCOMPARE(m1.values(), m2.values());
    }

    void weightsStayInsideTheirFixedPointRange()
    {
        // A locus that would pull the weights towards the corners still gets weights in 0.25..0.5.
        Rows rows = exactLocus();
        for (std::size_t i = 0; i < rows.r.size(); ++i)
            rows.g[i] = rows.g[i] * (1 + 0.3 * double(i % 5) + 0.2 * double(i / 5));
        XyArray w, m;
        Call(rows).run(w, m);
        for (int i = 0; i < 3; ++i)
            QVERIFY(w[i] >= 0.25 - 1e-12 && w[i] <= 0.5 + 1e-12);
        QVERIFY(std::abs(w[0] + w[1] + w[2] - 1.0) < 1e-12);
        QVERIFY(std::abs(m[2]) <= 3.99 && std::abs(m[5]) <= 3.99);
    }

    void onlyTheReferenceLightGivesStartWeightsAndNoTurn()
    {
        Rows rows;
        // All five samples are reference positions 1..5 and share one chromaticity, since each
        // channel is scaled by the same 1 + 0.01 i.
        for (int i = 0; i < 5; ++i) {
            rows.r.push_back(1000 + 10 * i);
            rows.g.push_back(2000 + 20 * i);
            rows.b.push_back(1500 + 15 * i);
            rows.positions.push_back(std::uint8_t(i + 1));
        }
        Call call(rows);
        // Expected back normalised by its sum 4, as {0.25, 0.5, 0.25}.
        call.start = XyArray::doubles({1, 2, 1});
        XyArray w, m;
        call.run(w, m);
        QCOMPARE(w.values(), (std::vector<double>{0.25, 0.5, 0.25}));
        QCOMPARE(m[0], 1.0);
        QCOMPARE(m[1], 0.0);
        QCOMPARE(m[3], -0.0);
        QCOMPARE(m[4], 1.0);
        // y = 250 + 1000 + 375 = 1625; the translation is minus the reference (u, v), which puts
        // the reference at the origin.
        const double y = 0.25 * 1000 + 0.5 * 2000 + 0.25 * 1500;
        QVERIFY(std::abs(m[2] + std::log2(1000 / y)) < 1e-12);
        QVERIFY(std::abs(m[5] + std::log2(1500 / y)) < 1e-12);
    }

    void badInputThrows_data()
    {
        // Each row names one fault, which badInputThrows applies to an otherwise valid locus.
        QTest::addColumn<int>("fault");
        QTest::newRow("no samples") << 0;
        QTest::newRow("unequal rows") << 1;
        QTest::newRow("four positions") << 2;
        QTest::newRow("position 0") << 3;
        QTest::newRow("position beyond M") << 4;
        QTest::newRow("NaN sample") << 5;
        QTest::newRow("zero sample") << 6;
        QTest::newRow("negative sample") << 7;
        QTest::newRow("infinite sample") << 8;
        QTest::newRow("nargout 1") << 9;
        QTest::newRow("nargout 3") << 10;
        QTest::newRow("positions as double") << 11;
        QTest::newRow("zero start weight") << 12;
    }
    void badInputThrows()
    {
        QFETCH(int, fault);
        Rows rows = exactLocus();
        switch (fault) {
        case 0: rows.r.clear(); rows.g.clear(); rows.b.clear(); break;
        case 1: rows.b.pop_back(); break;
        case 2: rows.positions.pop_back(); break;
        case 3: rows.positions[0] = 0; break;
        // Index M + 1 = 31 points past the 30 samples.
        case 4: rows.positions[4] = std::uint8_t(rows.r.size() + 1); break;
        case 5: rows.g[3] = std::nan(""); break;
        case 6: rows.r[7] = 0; break;
        case 7: rows.b[1] = -5; break;
        case 8: rows.r[2] = INFINITY; break;
        default: break;
        }
        Call call(rows);
        if (fault == 9)
            call.nargout = 1;
        if (fault == 10)
            call.nargout = 3;
        if (fault == 11)
            call.positions = XyArray::doubles({1, 2, 3, 4, 5});
        if (fault == 12)
            call.start = XyArray::doubles({0, 0.5, 0.5});
        // Sentinel weights and an empty matrix show whether a refusal wrote anything.
        XyArray w = XyArray::doubles({7, 7, 7}), m;
        bool threw = false;
        try {
            call.run(w, m);
        } catch (const XyTuningError &e) {
            threw = true;
            QVERIFY(QByteArray(e.what()).startsWith("rgb2xyMatrixCalib: "));
        }
        QVERIFY(threw);
        // Outputs are untouched by a refusal.
        QCOMPARE(w.values(), (std::vector<double>{7, 7, 7}));
        QCOMPARE(int(m.size()), 0);
    }
};

// No QApplication is created; the calibration needs no event loop.
QTEST_APPLESS_MAIN(TestXyTuning)
#include "tst_xytuning.moc"
