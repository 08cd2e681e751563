// Luma-noise calibration of one ISO: the known answer on noisy flat patches, the stored
// curve order, border replication, the thresholds, and the lines of "ynr_v2_calib.txt".
#include "PolyFit.h"
#include "TextSink.h"
#include "YnrCalib.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>

#include <cmath>

namespace {

// Vertical stripes of the given levels, each stripe `stripe` columns wide, plus i.i.d.
// Gaussian noise of sigma, rounded and clamped to 8 bits.
std::vector<int32_t> patches(const std::vector<int> &levels, int stripe, int height, double sigma, uint64_t seed)
{
    const int width = int(levels.size()) * stripe;
    cv::Mat noise(height, width, CV_64F);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    std::vector<int32_t> frame(size_t(width) * size_t(height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const double v = std::round(levels[size_t(c / stripe)] + noise.at<double>(r, c));
            frame[size_t(r) * size_t(width) + size_t(c)] = int32_t(std::clamp(v, 0.0, 255.0));
        }
    return frame;
}

// One row of stripes, no noise: (level, width) per stripe.
std::vector<int32_t> stripesRow(const std::vector<std::pair<int, int>> &stripes)
{
    std::vector<int32_t> row;
    for (const auto &s : stripes)
        row.insert(row.end(), size_t(s.second), s.first);
    return row;
}

} // namespace

class TestYnrCalib : public QObject
{
    Q_OBJECT

private slots:
    void flatPatchesKnownAnswer();
    void storedCurveOrder();
    void bordersReplicate();
    void levelNeedsMoreThanEightFlatPixels();
    void fileLines();
};

void TestYnrCalib::flatPatchesKnownAnswer()
{
    // sigma 2 rounded: sigma_e = sqrt(4 + 1/12). Patches 20 levels (ten sigma) apart, so
    // no luma level mixes two patches, from 10 to 230 so that the checked range
    // x = 200..3800 (levels 12.5..237.5) lies within the measured levels.
    constexpr double kTolerance = 0.04;
    const double se = std::sqrt(4.0 + 1.0 / 12.0);
    std::vector<int> levels;
    for (int v = 10; v <= 230; v += 20)
        levels.push_back(v);
    NoiseCalibInput in;
    in.width = int(levels.size()) * 40;
    in.height = 480;
    in.yuvBitDepth = 8;
    in.frameCount = 4;
    for (int f = 0; f < 4; ++f)
        in.planes[f] = patches(levels, 40, in.height, 2.0, uint64_t(100 + f));
    YnrIsoFit fit;
    QString error;
    QCOMPARE(ynrCalibIso(&in, &fit, &error), int(YnrOk));
    for (int x = 200; x <= 3800; x += 100)
        QVERIFY2(std::fabs(evalPoly4(x, fit.coeffs) - 16.0 * se) <= kTolerance * 16.0 * se,
                 qPrintable(QStringLiteral("x %1: %2").arg(x).arg(evalPoly4(x, fit.coeffs))));
    const double low = std::sqrt(0.5625 * se * se + 1.0 / 12.0) / (4.0 * se);
    const double high = std::sqrt(1.0625 * se * se + 1.0 / 12.0) / (4.0 * se);
    QVERIFY2(std::fabs(fit.ciLow - low) <= kTolerance * low, qPrintable(QString::number(fit.ciLow)));
    QVERIFY2(std::fabs(fit.ciHigh - high) <= kTolerance * high, qPrintable(QString::number(fit.ciHigh)));
}

void TestYnrCalib::storedCurveOrder()
{
    const double p[5] = {2.0, 0.5, 0.0, 0.0, 0.0}; // P(x) = 2 + 0.5 x
    double stored[5];
    ynrStoredCurve(p, stored);
    const double expected[5] = {0.0, 0.0, 0.0, 0.5, 8.0};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(stored[i], expected[i]);
    QCOMPARE(evalPoly4(0.0, stored), 8.0);
    QCOMPARE(evalPoly4(4095.0, stored), 2055.5);
    const double q[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
    ynrStoredCurve(q, stored);
    for (double x : {0.0, 100.0, 1234.0})
        QCOMPARE(evalPoly4(x, stored), 4.0 * (1 + 2 * (x / 4) + 3 * std::pow(x / 4, 2) + 4 * std::pow(x / 4, 3)
                                             + 5 * std::pow(x / 4, 4)));
}

void TestYnrCalib::bordersReplicate()
{
    const int32_t f[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    QCOMPARE(ynrBoxSum3x3(f, 3, 3, 0, 0), int64_t(1 * 4 + 2 * 2 + 4 * 2 + 5));
    QCOMPARE(ynrBoxSum3x3(f, 3, 3, 2, 2), int64_t(9 * 4 + 8 * 2 + 6 * 2 + 5));
    QCOMPARE(ynrBoxSum3x3(f, 3, 3, 0, 1), int64_t(2 * (1 + 2 + 3) + 4 + 5 + 6));
    QCOMPARE(ynrBoxSum3x3(f, 3, 3, 1, 1), int64_t(45));
    const int32_t one[1] = {7};
    QCOMPARE(ynrBoxSum3x3(one, 1, 1, 0, 0), int64_t(63));
}

void TestYnrCalib::levelNeedsMoreThanEightFlatPixels()
{
    // One row, one pair, no noise: a stripe of width w inside the row has w - 2 flat
    // pixels, one at the edge w - 1. Four full stripes and one of eight flat pixels give
    // four points (no fit); nine flat pixels give five points (a fit, but a zero curve
    // leaves no bin for the ratios).
    for (int narrow : {10, 11}) {
        const std::vector<int32_t> row = stripesRow({{10, 14}, {60, 14}, {110, 14}, {160, narrow}, {210, 14}});
        NoiseCalibInput in;
        in.width = int(row.size());
        in.height = 1;
        in.frameCount = 2;
        in.planes[0] = row;
        in.planes[1] = row;
        YnrIsoFit fit;
        fit.ciLow = -1.0;
        QString error;
        QCOMPARE(ynrCalibIso(&in, &fit, &error), narrow == 10 ? int(YnrNoFit) : int(YnrNoRatio));
        QVERIFY(!error.isEmpty());
        QCOMPARE(fit.ciLow, -1.0); // left as it was
    }
}

void TestYnrCalib::fileLines()
{
    YnrIsoFit fit;
    const double c[5] = {0.0, 0.0, 0.0, 0.5, 8.0};
    std::copy(c, c + 5, fit.coeffs);
    fit.ciLow = 0.19125;
    fit.ciHigh = 0.260000049;
    QTemporaryDir dir;
    const QString path = dir.filePath("ynr_v2_calib.txt");
    TextSink sink(path, TextSink::Text);
    sink.write(ynrIsoHeaderText(50));
    sink.write(ynrIsoFitText(fit));
    sink.write(ynrIsoHeaderText(100));
    QVERIFY(sink.commit());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("iso=50:\r\n "
                                     "0.0000000000000000e+000 0.0000000000000000e+000 0.0000000000000000e+000 "
                                     "5.0000000000000000e-001 8.0000000000000000e+000 \r\n"
                                     "0.1912500 0.2600000\r\n"
                                     "iso=100:\r\n "));
}

QTEST_GUILESS_MAIN(TestYnrCalib)
#include "tst_ynrcalib.moc"
