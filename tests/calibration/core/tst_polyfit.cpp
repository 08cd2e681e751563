// The noise calibrations' polynomial fit and its evaluation.
#include "PolyFit.h"

#include <QTest>

#include <cmath>
#include <vector>

class TestPolyFit : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void degreeFivePassesThroughSixPoints();
    void quarticOverTheSampleRange();
    void lineOnExactData();
    void evalPoly4Order();
};

void TestPolyFit::refusals_data()
{
    QTest::addColumn<std::vector<double>>("xs");
    QTest::addColumn<unsigned>("degree");
    // The fit needs more points than its degree: degree 4 with 4 points is refused, while degree 5
    // with 6 points is accepted below.
    QTest::newRow("degree equal to count") << std::vector<double>{0, 1, 2, 3} << 4u;
    QTest::newRow("degree above five") << std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7} << 6u;
    // When every x is equal, the system has no usable pivot for the linear term, so the fit must
    // fail.
    QTest::newRow("zero pivot: every x is 2") << std::vector<double>{2, 2, 2, 2} << 1u;
}

void TestPolyFit::refusals()
{
    QFETCH(std::vector<double>, xs);
    QFETCH(unsigned, degree);
    const std::vector<double> ys(xs.size(), 1.0);
    // Sentinels of 7 show that a refused fit returns -1 without writing any coefficient.
    double out[6] = {7, 7, 7, 7, 7, 7};
    QCOMPARE(polyFit(xs.data(), ys.data(), unsigned(xs.size()), degree, out), -1);
    for (double v : out)
        QCOMPARE(v, 7.0); // untouched
}

void TestPolyFit::degreeFivePassesThroughSixPoints()
{
    const double xs[6] = {0, 1, 2, 3, 5, 8};
    const double ys[6] = {3, -1, 4, 1, -5, 9};
    double c[6] = {};
    // Six points and degree five leave no freedom, so the fitted curve must pass through every
    // point.
    QCOMPARE(polyFit(xs, ys, 6, 5, c), 0);
    for (int i = 0; i < 6; ++i) {
        double v = 0.0;
        // Horner's rule with c[k] as the coefficient of x^k, so c[0] is the constant term.
        for (int k = 5; k >= 0; --k)
            v = v * xs[i] + c[k];
        QVERIFY2(std::fabs(v - ys[i]) < 1e-6, qPrintable(QString::number(v)));
    }
}

void TestPolyFit::quarticOverTheSampleRange()
{
    // A sigma curve of the shape the noise pages fit, sampled at every 12-bit level.
    const double truth[5] = {12.5, 0.031, -2.4e-5, 6.0e-9, -4.5e-13}; // c0..c4
    std::vector<double> xs(4096), ys(4096);
    for (int i = 0; i < 4096; ++i) {
        xs[size_t(i)] = i;
        ys[size_t(i)] = truth[0] + i * (truth[1] + i * (truth[2] + i * (truth[3] + i * truth[4])));
    }
    double c[5] = {};
    QCOMPARE(polyFit(xs.data(), ys.data(), 4096, 4, c), 0);
    const double tolerance = 1e-9; // relative, on the fitted curve
    for (int i = 0; i < 4096; i += 7) {
        // evalPoly4 takes its coefficients highest power first, so polyFit's c0..c4 are reversed
        // here.
        const double r[5] = {c[4], c[3], c[2], c[1], c[0]};
        const double fitted = evalPoly4(i, r);
        QVERIFY2(std::fabs(fitted - ys[size_t(i)]) <= tolerance * std::fabs(ys[size_t(i)]),
                 qPrintable(QStringLiteral("x=%1 fitted %2 want %3").arg(i).arg(fitted, 0, 'g', 17).arg(ys[size_t(i)], 0, 'g', 17)));
    }
}

void TestPolyFit::lineOnExactData()
{
    const double xs[3] = {1, 2, 4};
    const double ys[3] = {5, 7, 11};
    double c[2] = {};
    // 5, 7 and 11 at 1, 2 and 4 lie on 3 + 2x, so c[0] must be 3 and c[1] must be 2.
    QCOMPARE(polyFit(xs, ys, 3, 1, c), 0);
    QVERIFY(std::fabs(c[0] - 3.0) < 1e-12);
    QVERIFY(std::fabs(c[1] - 2.0) < 1e-12);
}

void TestPolyFit::evalPoly4Order()
{
    const double r[5] = {1, 2, 3, 4, 5};
    // At x = 0, only r[4], the constant, remains.
    QCOMPARE(evalPoly4(0.0, r), 5.0);
    // At x = 2 this is 1 * 16 + 2 * 8 + 3 * 4 + 4 * 2 + 5 = 57: r[0] multiplies x^4.
    QCOMPARE(evalPoly4(2.0, r), 16.0 + 16.0 + 12.0 + 8.0 + 5.0);
    // With only r[3], the x coefficient, set to 1, the result is x itself.
    const double identity[5] = {0, 0, 0, 1, 0};
    QCOMPARE(evalPoly4(1234.5, identity), 1234.5);
}

QTEST_APPLESS_MAIN(TestPolyFit)
#include "tst_polyfit.moc"
