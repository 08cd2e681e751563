/*
 * Checks each stage of CcmCalibrator. The constructor builds a 4097-entry gamma table from a
 * 45-point logarithmic or 33-point equal curve. prepare scales the 24 chart means, white-balance
 * gains, targets and weights and resets the Lab and report buffers. searchMatrix runs a random
 * search, using the ccmkernel routines, for a 3 x 3 matrix whose gamma-mapped output best matches
 * the target. fit chains prepare's results through gain, search, saturation limiting, Lab errors
 * and report drawing. applyToImage previews a matrix on a 16-bit BGR image. Helpers rebuild grids,
 * table entries, a known-matrix case and a plain preview, so results can be compared with
 * independent arithmetic.
 */
#include "CcmCalibrator.h"
#include "CcmSearchKernel.h"
#include "MeshGrid.h"

#include <opencv2/imgproc.hpp>

#include <QTest>

#include <cmath>
#include <cstring>
#include <vector>

// These registrations let the vector types serve as QTest data columns.
Q_DECLARE_METATYPE(cv::Vec3f)
Q_DECLARE_METATYPE(cv::Vec3d)
Q_DECLARE_METATYPE(cv::Vec3w)
Q_DECLARE_METATYPE(cv::Vec3i)

namespace {

// The iteration count that every full search reports in lastSearchIterations.
constexpr int kIterations = 115129;
// Recovery of a known matrix by the search (figures of an independent emulation).
constexpr double kMatrixTolerance = 0.03;
constexpr double kMeanDeltaE = 0.5;
constexpr double kMaxDeltaE = 2.0;
// The expected auto gain when the camera chart is halved; kGainTolerance is its allowed error.
constexpr double kHalvedGain = 1.377;
constexpr double kGainTolerance = 0.01;

// Eight points 0..7, then four points per octave from 8 to 3584 at a quarter-octave step, then
// 4096: 8 + 36 + 1 = 45 points.
std::vector<int> logGrid()
{
    std::vector<int> x;
    for (int i = 0; i < 8; ++i)
        x.push_back(i);
    for (int p = 3; p <= 11; ++p)
        for (int k = 0; k < 4; ++k)
            x.push_back((1 << p) + k * (1 << (p - 2)));
    x.push_back(4096);
    return x;
}

// Thirty-three points from 0 to 4096, 128 apart.
std::vector<int> equalGrid()
{
    std::vector<int> x;
    for (int k = 0; k <= 32; ++k)
        x.push_back(128 * k);
    return x;
}

// A power-law 1/2.2 curve on the grid of the given point count.
std::vector<float> powerCurve(int count)
{
    // Any count but 45 takes the equal grid.
    const std::vector<int> grid = count == 45 ? logGrid() : equalGrid();
    std::vector<float> y;
    for (int x : grid)
        y.push_back(static_cast<float>(4095.0 * std::pow(x / 4096.0, 1.0 / 2.2)));
    return y;
}

// Table entry x of a 45-point curve, with the segment found from the highest
// set bit of x.
int logTableEntry(const std::vector<int> &Y, int x)
{
    // Y holds the truncated curve, which is what the constructor stores in gammaY.
    const std::vector<int> X = logGrid();
    // At 4096 and above the entry is the last point.
    if (x >= 4096)
        return Y[44];
    int k, s;
    // Points 0..7 are one apart, so s = 0 and f is always 0; at x = 8 the next segment is two
    // wide, so s = 1.
    if (x <= 8) {
        k = x;
        s = x < 8 ? 0 : 1;
    } else {
        // p is the position of the highest set bit: for x = 20, p = 4.
        int p = 0;
        while ((x >> (p + 1)) != 0)
            ++p;
        // The next two bits below the top bit select the quarter of the octave. For x = 20, k = 12
        // + (5 & 3) = 13, and X[13] is 20.
        k = 4 * (p - 1) + ((x >> (p - 2)) & 3);
        // Segments in octave p are 2^(p-2) wide, so s is the shift that divides by the width.
        s = p - 2;
    }
    const int f = x - X[k];
    // Returning early on grid points also keeps s = 0 from reaching the shift by s - 1 below.
    if (f == 0)
        return Y[k];
    // Linear interpolation, rounded by adding half a step before the arithmetic shift. For x = 9:
    // Y[8] + ((Y[9] - Y[8] + 1) >> 1).
    return Y[k] + (((Y[k + 1] - Y[k]) * f + (1 << (s - 1))) >> s);
}

// 4 x 6 weights laid out like the chart, patch i at row i / 6 and column i % 6.
cv::Mat onesWeights()
{
    return cv::Mat(4, 6, CV_32F, cv::Scalar(1.0f));
}

// Chart means (16-bit scale) of 24 x 3 colours on the 0..255 scale.
ColorInfo infoFromColors(const cv::Mat &colors)
{
    // Patches 0..23 take r, g, b from columns 0, 1, 2, scaled from 0..255 to 0..65535.
    ColorInfo info;
    for (int i = 0; i < 24; ++i) {
        info.r[i] = static_cast<float>(colors.at<double>(i, 0) * 65535.0 / 255.0);
        info.g[i] = static_cast<float>(colors.at<double>(i, 1) * 65535.0 / 255.0);
        info.b[i] = static_cast<float>(colors.at<double>(i, 2) * 65535.0 / 255.0);
    }
    return info;
}

ColorInfo greyInfo(float value)
{
    ColorInfo info;
    for (int i = 0; i < 24; ++i)
        info.r[i] = info.g[i] = info.b[i] = value;
    return info;
}

// The calibrator's ideal chart colours, which prepare fills whatever chart it is given, taken as
// doubles on the 0..255 scale.
cv::Mat idealTimes255()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(1000.0f), cv::Mat(24, 3, CV_32F, cv::Scalar(100.0f)), onesWeights(), 1,
              1.0f, 1.0f, 1.0f, 100);
    cv::Mat ideal;
    c.idealRgb.convertTo(ideal, CV_64F);
    return ideal;
}

// Every row sums to 1, as the candidates of nextCandidate do.
const cv::Matx33d kTrueMatrix(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, -0.1, -0.5, 1.6);

// The recovery case: camera colours that the true matrix turns into the ideal
// colours, and a target that is those ideal colours mapped as the search maps
// them.
struct Recovery
{
    ColorInfo info;
    cv::Mat target;
};

// With cameraScale 1, applying kTrueMatrix to the camera colours gives the ideal colours exactly,
// so the search should find that matrix.
Recovery recoveryCase(const CcmCalibrator &mapper, double cameraScale)
{
    const cv::Mat ideal = idealTimes255();
    const cv::Matx33d inverse = kTrueMatrix.inv();
    cv::Mat camera(24, 3, CV_64F);
    cv::Mat target(24, 3, CV_32F);
    for (int i = 0; i < 24; ++i) {
        const cv::Vec3d v(ideal.at<double>(i, 0), ideal.at<double>(i, 1), ideal.at<double>(i, 2));
        // The inverse matrix carries each ideal colour back to the camera colour that the true
        // matrix maps onto it.
        const cv::Vec3d c = inverse * v;
        for (int k = 0; k < 3; ++k) {
            camera.at<double>(i, k) = c[k] * cameraScale;
            // The target goes through the same table lookup the search uses, so an exact matrix
            // can cost nearly nothing.
            target.at<float>(i, k) = static_cast<float>(mapper.gammaMapped(v[k]));
        }
    }
    return {infoFromColors(camera), target};
}

// The largest elementwise difference, with both inputs converted to double first so that any types
// compare.
double maxAbsDiff(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat a64, b64;
    a.convertTo(a64, CV_64F);
    b.convertTo(b64, CV_64F);
    return cv::norm(a64, b64, cv::NORM_INF);
}

// The preview as written step by step with whole-image operations.
cv::Mat plainPreview(const CcmCalibrator &c, const cv::Mat &in, const cv::Mat &matrix)
{
    // The split planes are in B, G, R order, while the wbGains columns are R, G, B; hence column 2
    // multiplies plane 0.
    std::vector<cv::Mat> planes;
    cv::split(in.clone(), planes);
    // Multiplying a 16-bit plane by a scalar rounds and saturates at 65535.
    cv::multiply(planes[0], cv::Scalar(c.wbGains.at<float>(0, 2)), planes[0]);
    cv::multiply(planes[1], cv::Scalar(c.wbGains.at<float>(0, 1)), planes[1]);
    cv::multiply(planes[2], cv::Scalar(c.wbGains.at<float>(0, 0)), planes[2]);
    const cv::Matx33f m = matrix;
    for (int y = 0; y < in.rows; ++y) {
        for (int x = 0; x < in.cols; ++x) {
            // The vector is built as R, G, B to match the matrix rows.
            const cv::Vec3f v(planes[2].at<uint16_t>(y, x), planes[1].at<uint16_t>(y, x),
                              planes[0].at<uint16_t>(y, x));
            float out[3];
            for (int k = 0; k < 3; ++k) {
                float value = m(k, 0) * v[0] + m(k, 1) * v[1] + m(k, 2) * v[2];
                // NaN is mapped to 0 before clamping, because std::max and std::min do not order
                // NaN reliably.
                if (std::isnan(value))
                    value = 0.0f;
                value = std::min(std::max(value, 0.0f), 65535.0f);
                // Truncation and the shift by 4 turn 0..65535 into a table index from 0 to 4095,
                // and the table value is shifted back up by 4 and held at 65535.
                const int t = static_cast<int>(value);
                out[k] = static_cast<float>(std::min(int(c.gammaLut[t >> 4]) << 4, 65535));
            }
            planes[2].at<uint16_t>(y, x) = static_cast<uint16_t>(out[0]);
            planes[1].at<uint16_t>(y, x) = static_cast<uint16_t>(out[1]);
            planes[0].at<uint16_t>(y, x) = static_cast<uint16_t>(out[2]);
        }
    }
    cv::Mat result;
    cv::merge(planes, result);
    return result;
}

// Fills the three 24 x 1 float columns with one Lab colour for every patch.
void setLab(cv::Mat &L, cv::Mat &a, cv::Mat &b, float l, float av, float bv)
{
    L = cv::Mat(24, 1, CV_32F, cv::Scalar(l));
    a = cv::Mat(24, 1, CV_32F, cv::Scalar(av));
    b = cv::Mat(24, 1, CV_32F, cv::Scalar(bv));
}

} // namespace

class TestCcmCalibrator : public QObject
{
    Q_OBJECT

private slots:
    void gammaGrid_data();
    void gammaGrid();
    void logTable();
    void equalTable();
    void fallingSegmentRoundsThroughArithmeticShift();
    void risingCurveGivesRisingTable_data();
    void risingCurveGivesRisingTable();

    void prepareScalesChartAndResets();
    void whiteBalanceGains_data();
    void whiteBalanceGains();
    void greyPatchWithDarkChannelIsLeftOutOfGains();

    void searchTableIndex_data();
    void searchTableIndex();
    void scaledTargetTwiceCandidateCostsZero();
    void colorCostWeighsPatches();
    void lumaMatrixRepeatsRowLuma();
    void nextCandidate_data();
    void nextCandidate();
    void perturbationMatchesRandn();
    void autoGainOfEqualGreysIsOne();
    void greyMappedToBlackIsLeftOutOfAutoGain();
    void equalCostIsNotKept();
    void noBestMatrixStartsFromIdentity();
    void recoversKnownMatrix();
    void halvedCameraWithAutoGain();

    void correctedEqualToReferenceGivesNoError();
    void labDifferences_data();
    void labDifferences();
    void statisticsCoverAllPatches();
    void referenceGreyLightness();
    void correctedValuesOfGammaStep();
    void scaleSaturationByZeroGivesLuma();
    void scaleSaturationByOneNearlyKeepsMatrix();
    void saturationBound_data();
    void saturationBound();
    void noChromaIsNotRescaled();
    void evaluationCount_data();
    void evaluationCount();

    void backgroundMatchesMeshGridPlane();
    void reportLines();
    void plotIndex_data();
    void plotIndex();
    void reportDrawing();
    void secondReportStartsFromCleanPlane();
    void fitBeforePrepareLeavesObjectAlone();

    void previewMatchesPlainSteps();
    void previewPixels_data();
    void previewPixels();
    void previewRefusesOtherImages();
    void chartRecordTravelsAsMetaType();
};

void TestCcmCalibrator::gammaGrid_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("logarithmic") << 45;
    QTest::newRow("equal") << 33;
}

// The stored grid must be the helper's grid, and the stored curve its truncated values.
void TestCcmCalibrator::gammaGrid()
{
    QFETCH(int, count);
    const std::vector<float> curve = powerCurve(count);
    CcmCalibrator c(curve.data(), count, false, 1.0f);
    QCOMPARE(c.gammaCount, count);
    const std::vector<int> expected = count == 45 ? logGrid() : equalGrid();
    QCOMPARE(int(expected.size()), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(c.gammaX[i], expected[i]);
        QCOMPARE(c.gammaY[i], static_cast<int>(curve[i]));
    }
}

void TestCcmCalibrator::logTable()
{
    // An irregular rising and falling curve exercises every rounding case.
    std::vector<float> curve(45);
    // (i x 977) mod 4001 jumps up and down, and the extra 0.75 shows that the stored points are
    // truncated.
    for (int i = 0; i < 45; ++i)
        curve[i] = static_cast<float>((i * 977) % 4001) + 0.75f;
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    std::vector<int> Y(45);
    for (int i = 0; i < 45; ++i)
        Y[i] = static_cast<int>(curve[i]);
    for (int x = 0; x <= 8; ++x)
        QCOMPARE(int(c.gammaLut[x]), Y[x]);
    // 9 falls in the two-wide segment 8..10: half a step rounded.
    QCOMPARE(int(c.gammaLut[9]), Y[8] + ((Y[9] - Y[8] + 1) >> 1));
    QCOMPARE(int(c.gammaLut[4096]), Y[44]);
    // The mask keeps the reference in the same 16 bits that the table entries hold.
    for (int x = 0; x <= 4096; ++x)
        QCOMPARE(int(c.gammaLut[x]), logTableEntry(Y, x) & 0xFFFF);
}

// Grid points equal the truncated curve, and entries between them interpolate with a 128-wide
// step.
void TestCcmCalibrator::equalTable()
{
    std::vector<float> curve(33);
    for (int i = 0; i < 33; ++i)
        curve[i] = static_cast<float>((i * 613) % 4001);
    CcmCalibrator c(curve.data(), 33, false, 1.0f);
    for (int k = 0; k <= 32; ++k)
        QCOMPARE(int(c.gammaLut[128 * k]), static_cast<int>(curve[k]));
    const int y0 = static_cast<int>(curve[0]), y1 = static_cast<int>(curve[1]);
    QCOMPARE(int(c.gammaLut[64]), y0 + (((y1 - y0) * 64 + 64) >> 7));
    // Between grid points: Y[k] + ((dY f + 64) >> 7).
    const int y5 = static_cast<int>(curve[5]), y6 = static_cast<int>(curve[6]);
    QCOMPARE(int(c.gammaLut[5 * 128 + 37]), y5 + (((y6 - y5) * 37 + 64) >> 7));
}

// From 10 at x = 8 to 7 at x = 10: 10 + ((-3 + 1) >> 1) = 10 + (-1) = 9. The shift of -2 rounds
// down, not toward zero.
void TestCcmCalibrator::fallingSegmentRoundsThroughArithmeticShift()
{
    std::vector<float> curve = powerCurve(45);
    curve[8] = 10.0f;
    curve[9] = 7.0f;
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    QCOMPARE(int(c.gammaLut[9]), 9);
}

void TestCcmCalibrator::risingCurveGivesRisingTable_data()
{
    gammaGrid_data();
}

void TestCcmCalibrator::risingCurveGivesRisingTable()
{
    QFETCH(int, count);
    const std::vector<float> curve = powerCurve(count);
    CcmCalibrator c(curve.data(), count, false, 1.0f);
    // A rising curve must give a table that never falls, on both grids.
    for (int x = 1; x <= 4096; ++x)
        QVERIFY2(c.gammaLut[x] >= c.gammaLut[x - 1], qPrintable(QString::number(x)));
    QCOMPARE(int(c.gammaLut[0]), 0);
    // The 1/2.2 curve runs from 0 to 4095, and the table keeps both ends.
    QCOMPARE(int(c.gammaLut[4096]), 4095);
}

void TestCcmCalibrator::prepareScalesChartAndResets()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, true, 2.5f);
    QCOMPARE(c.digitalGain, 2.5f);
    QVERIFY(c.autoGainEnabled);
    ColorInfo info;
    for (int i = 0; i < 24; ++i) {
        info.r[i] = 1000.0f * i;
        info.g[i] = 65535.0f;
        info.b[i] = 257.0f * i;
    }
    const cv::Mat target(24, 3, CV_32F, cv::Scalar(50.0f));
    cv::Mat weights = onesWeights();
    weights.at<float>(1, 2) = 3.0f; // patch 8
    // The digital gain of 2.5 is stored, but prepare does not apply it to the camera colours.
    c.prepare(info, target, weights, 1, 1.0f, 1.0f, 1.0f, 120);

    QCOMPARE(c.cameraRgb.type(), CV_32F);
    QCOMPARE(c.cameraRgb.size(), cv::Size(3, 24));
    for (int i = 0; i < 24; ++i) {
        // Each 16-bit mean is divided by 65535 and multiplied by 255.
        QCOMPARE(c.cameraRgb.at<float>(i, 0), 1000.0f * i / 65535.0f * 255.0f);
        QCOMPARE(c.cameraRgb.at<float>(i, 1), 255.0f);
        QCOMPARE(c.cameraRgb.at<float>(i, 2), 257.0f * i / 65535.0f * 255.0f);
    }
    QCOMPARE(c.patchWeights.size(), cv::Size(1, 24));
    // The 4 x 6 weights become one column in patch order: (1, 2) is patch 8.
    QCOMPARE(c.patchWeights.at<float>(8, 0), 3.0f);
    QCOMPARE(c.patchWeights.at<float>(9, 0), 1.0f);
    QCOMPARE(maxAbsDiff(c.targetRgb, target), 0.0);
    // The target is copied, not shared with the caller's matrix.
    QVERIFY(c.targetRgb.data != target.data);
    // The bounds stay 95 and 110 whatever the percent; the percent is only stored.
    QCOMPARE(c.saturationUpper, 110.0f);
    QCOMPARE(c.saturationLower, 95.0f);
    QCOMPARE(c.saturationPercent, 120);
    QCOMPARE(c.ccm.type(), CV_32F);
    QCOMPARE(cv::countNonZero(c.ccm), 0);
    QCOMPARE(c.ccm.size(), cv::Size(3, 3));
    // The ideal chart colours are held on the 0..255 scale.
    QCOMPARE(c.idealRgb.at<float>(0, 0), 0.1585f * 255.0f);
    QCOMPARE(c.idealRgb.at<float>(18, 1), 0.9336f * 255.0f);
    QCOMPARE(c.idealRgb.at<float>(23, 2), 0.0214f * 255.0f);
    for (const cv::Mat *m : {&c.referenceL, &c.referenceA, &c.referenceB, &c.correctedL,
                             &c.correctedA, &c.correctedB}) {
        QCOMPARE(m->size(), cv::Size(1, 24));
        QCOMPARE(cv::countNonZero(*m), 0);
    }
    // The 1801 x 2001 float image is the a*b* background plane that backgroundMatchesMeshGridPlane
    // describes.
    QCOMPARE(c.colorErrorImage.type(), CV_32FC3);
    QCOMPARE(c.colorErrorImage.cols, 1801);
    QCOMPARE(c.colorErrorImage.rows, 2001);
}

void TestCcmCalibrator::whiteBalanceGains_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<cv::Vec3f>("given");
    QTest::addColumn<cv::Vec3f>("expected");
    // Automatic: the largest channel of the grey (100, 200, 50) gets gain 1.
    QTest::newRow("automatic") << 0 << cv::Vec3f(9, 9, 9) << cv::Vec3f(2, 1, 4);
    QTest::newRow("automatic, any mode but 1") << 2 << cv::Vec3f(9, 9, 9) << cv::Vec3f(2, 1, 4);
    // Manual: as given, not normalised.
    QTest::newRow("manual") << 1 << cv::Vec3f(1.5f, 0.7f, 2.2f) << cv::Vec3f(1.5f, 0.7f, 2.2f);
}

void TestCcmCalibrator::whiteBalanceGains()
{
    QFETCH(int, mode);
    QFETCH(cv::Vec3f, given);
    QFETCH(cv::Vec3f, expected);
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    ColorInfo info = greyInfo(100.0f);
    // The three patches used for white balance are set to the grey (100, 200, 50) on the 0..255
    // scale.
    for (int i : {19, 20, 21}) {
        info.r[i] = 100.0f * 65535.0f / 255.0f;
        info.g[i] = 200.0f * 65535.0f / 255.0f;
        info.b[i] = 50.0f * 65535.0f / 255.0f;
    }
    c.prepare(info, cv::Mat(24, 3, CV_32F, cv::Scalar(1.0f)), onesWeights(), mode, given[0],
              given[1], given[2], 100);
    QCOMPARE(c.wbGains.type(), CV_32F);
    // One row of gains per patch, all rows the same.
    QCOMPARE(c.wbGains.size(), cv::Size(3, 24));
    for (int i = 0; i < 24; ++i)
        for (int k = 0; k < 3; ++k)
            QVERIFY2(std::fabs(c.wbGains.at<float>(i, k) - expected[k]) < 1e-5f,
                     qPrintable(QString("row %1 channel %2: %3").arg(i).arg(k).arg(
                         c.wbGains.at<float>(i, k))));
}

void TestCcmCalibrator::greyPatchWithDarkChannelIsLeftOutOfGains()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    ColorInfo info = greyInfo(1000.0f);
    // Patch 19 has no blue: without it the mean is over 20 and 21.
    info.b[19] = 0.0f;
    info.r[20] = 2000.0f; // (2000, 1000, 1000) -> (1, 2, 2)
    c.prepare(info, cv::Mat(24, 3, CV_32F, cv::Scalar(1.0f)), onesWeights(), 0, 1, 1, 1, 100);
    // Patch 20 gives (1, 2, 2) and patch 21 gives (1, 1, 1); their mean, (1, 1.5, 1.5), becomes
    // the gains.
    QCOMPARE(c.wbGreyPatchesUsed, 2);
    QVERIFY(std::fabs(c.wbGains.at<float>(0, 0) - 1.0f) < 1e-6f);
    QVERIFY(std::fabs(c.wbGains.at<float>(0, 1) - 1.5f) < 1e-6f);
    QVERIFY(std::fabs(c.wbGains.at<float>(0, 2) - 1.5f) < 1e-6f);

    // No usable grey at all: neutral gains.
    ColorInfo dark = greyInfo(1000.0f);
    // Each grey patch has one channel that is zero, negative or NaN, so none is used.
    dark.r[19] = 0.0f;
    dark.g[20] = -5.0f;
    dark.b[21] = std::numeric_limits<float>::quiet_NaN();
    c.prepare(dark, cv::Mat(24, 3, CV_32F, cv::Scalar(1.0f)), onesWeights(), 0, 1, 1, 1, 100);
    QCOMPARE(c.wbGreyPatchesUsed, 0);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(c.wbGains.at<float>(5, k), 1.0f);
}

void TestCcmCalibrator::searchTableIndex_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("entry");
    // The index is 16 x value rounded half away from zero, plus 1, then held within 1..4096. For
    // example, 255 x 16 = 4080 gives 4081, and 10.03125 x 16 = 160.5 rounds to 161 and gives 162.
    QTest::newRow("255") << 255.0 << 4081;
    QTest::newRow("-1") << -1.0 << 1;
    QTest::newRow("300") << 300.0 << 4096;
    QTest::newRow("below 1/32") << 0.031 << 1;
    QTest::newRow("1/32 rounds up") << 0.03125 << 2;
    QTest::newRow("half rounds away from zero") << 10.03125 << 162;
    QTest::newRow("top") << 255.90625 << 4096;
    QTest::newRow("just below the top") << 255.90 << 4095;
    QTest::newRow("just below a half") << 10.0312 << 161;
}

void TestCcmCalibrator::searchTableIndex()
{
    QFETCH(double, value);
    QFETCH(int, entry);
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    // The double and float overloads must agree on every row.
    QCOMPARE(ccmkernel::lutIndex(value), entry);
    QCOMPARE(ccmkernel::lutIndex(static_cast<float>(value)), entry);
    // The mapped value is the table entry divided by 16.
    QCOMPARE(c.gammaMapped(value), c.gammaLut[entry] * 0.0625);
}

void TestCcmCalibrator::scaledTargetTwiceCandidateCostsZero()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    ccmkernel::Colors camera, mapped, target;
    for (int i = 0; i < 24; ++i)
        for (int k = 0; k < 3; ++k)
            camera[i][k] = 10.0 * i + 3.0 * k + 1.0;
    const ccmkernel::Matrix m = {{1.2, -0.1, -0.1}, {-0.2, 1.3, -0.1}, {0.0, -0.3, 1.3}};
    // The candidate output goes through the same table as the calibrator's own results.
    ccmkernel::mapCandidate(camera, m, c.gammaLut.get(), mapped);
    for (int i = 0; i < 24; ++i)
        for (int k = 0; k < 3; ++k)
            target[i][k] = 2.0 * mapped[i][k];
    double weights[24];
    std::fill(weights, weights + 24, 1.0);
    // scaledCost rescales the candidate by the ratio of luma sums, so a target at exactly twice
    // the candidate costs 0.
    QCOMPARE(ccmkernel::scaledCost(target, ccmkernel::lumaSum(target), mapped, weights), 0.0);

    // The same through the matrix operations: the luma ratio is 2.
    cv::Mat P(24, 3, CV_64F, &mapped[0][0]);
    cv::Mat T(24, 3, CV_64F, &target[0][0]);
    const double ratio = cv::sum(CcmCalibrator::lumaMatrix(T))[0]
                         / cv::sum(CcmCalibrator::lumaMatrix(P))[0];
    QVERIFY(std::fabs(ratio - 2.0) < 1e-12);
    // colorCost does no rescaling of its own, so the halved target is compared directly.
    QCOMPARE(c.colorCost(T / 2.0, P), 0.0);
}

void TestCcmCalibrator::colorCostWeighsPatches()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    cv::Mat weights = onesWeights();
    weights.at<float>(0, 3) = 2.0f; // patch 3
    weights.at<float>(3, 5) = 0.0f; // patch 23
    c.prepare(greyInfo(1000), cv::Mat(24, 3, CV_32F, cv::Scalar(1)), weights, 1, 1, 1, 1, 100);
    cv::Mat reference(24, 3, CV_64F, cv::Scalar(0.0));
    cv::Mat candidate(24, 3, CV_64F, cv::Scalar(0.0));
    reference.at<double>(3, 1) = 3.0;  // (2 * 3)^2 = 36
    reference.at<double>(23, 0) = 9.0; // weight 0
    candidate.at<double>(5, 2) = 1.5;  // 1.5^2 = 2.25
    // The cost is the sum over patches of (weight x difference) squared: 36 + 2.25, while the
    // weight-0 patch drops 81.
    QCOMPARE(c.colorCost(reference, candidate), 38.25);
}

void TestCcmCalibrator::lumaMatrixRepeatsRowLuma()
{
    cv::Mat colors(24, 3, CV_32F, cv::Scalar(0.0f));
    colors.at<float>(2, 0) = 255.0f;
    colors.at<float>(7, 1) = 255.0f;
    colors.at<float>(9, 2) = 51.0f;
    // Each row's luma 0.2989 R + 0.587 G + 0.114 B is divided by 255 and repeated in all three
    // columns as doubles: 51 blue gives 0.114 / 5.
    const cv::Mat luma = CcmCalibrator::lumaMatrix(colors);
    QCOMPARE(luma.size(), cv::Size(3, 24));
    for (int k = 0; k < 3; ++k) {
        QVERIFY(std::fabs(luma.at<double>(2, k) - 0.2989) < 1e-15);
        QVERIFY(std::fabs(luma.at<double>(7, k) - 0.587) < 1e-15);
        QVERIFY(std::fabs(luma.at<double>(9, k) - 0.114 / 5.0) < 1e-15);
        QCOMPARE(luma.at<double>(0, k), 0.0);
    }
}

void TestCcmCalibrator::nextCandidate_data()
{
    QTest::addColumn<cv::Vec3d>("best");
    QTest::addColumn<cv::Vec3d>("perturbation");
    QTest::addColumn<cv::Vec3d>("expected");
    // Clamped, then divided by the sum before clamping (1.0).
    QTest::newRow("clamped") << cv::Vec3d(4.5, -0.5, -3.0) << cv::Vec3d(0, 0, 0)
                             << cv::Vec3d(3.99, -0.5, -3.0);
    // (0.5, 0.25, 0.25) + (0.5, 0.5, 0) = (1, 0.75, 0.25), which sums to 2 and gives (0.5, 0.375,
    // 0.125).
    QTest::newRow("normalised to sum 1") << cv::Vec3d(0.5, 0.25, 0.25)
                                         << cv::Vec3d(0.5, 0.5, 0.0)
                                         << cv::Vec3d(0.5, 0.375, 0.125);
    QTest::newRow("clamped below") << cv::Vec3d(-4.5, 2.0, 3.5) << cv::Vec3d(0, 0, 0)
                                   << cv::Vec3d(-3.99, 2.0, 3.5);
}

void TestCcmCalibrator::nextCandidate()
{
    QFETCH(cv::Vec3d, best);
    QFETCH(cv::Vec3d, perturbation);
    QFETCH(cv::Vec3d, expected);
    cv::Mat b = cv::Mat::eye(3, 3, CV_64F);
    cv::Mat p = cv::Mat::zeros(3, 3, CV_64F);
    for (int k = 0; k < 3; ++k) {
        b.at<double>(1, k) = best[k];
        p.at<double>(1, k) = perturbation[k];
    }
    // Only row 1 is set away from the identity, so the other rows show what happens to an
    // untouched row.
    const cv::Mat next = CcmCalibrator::nextCandidate(b, p);
    for (int k = 0; k < 3; ++k) {
        QVERIFY2(std::fabs(next.at<double>(1, k) - expected[k]) < 1e-12,
                 qPrintable(QString::number(next.at<double>(1, k))));
        // Row 0 already sums to 1 and stays an identity row.
        QCOMPARE(next.at<double>(0, k), k == 0 ? 1.0 : 0.0);
    }

    // A row that sums to 0 can not be normalised: the candidate is not finite,
    // and the search never keeps such a candidate.
    ccmkernel::Matrix zeroRow = {{1, 0, 0}, {0.5, -0.5, 0}, {0, 0, 1}}, none = {}, out;
    // Row 1 sums to 0.5 - 0.5 = 0, so dividing by it cannot give finite numbers.
    ccmkernel::nextCandidate(zeroRow, none, out);
    QVERIFY(!ccmkernel::isFinite(out));
}

void TestCcmCalibrator::perturbationMatchesRandn()
{
    const std::vector<float> curve = powerCurve(45);
    cv::RNG rng(12345);
    // The calibrator draws from the generator passed here, so rng's state moves with each draw.
    CcmCalibrator c(curve.data(), 45, false, 1.0f, rng);
    cv::Mat expected(3, 3, CV_64F);
    for (int round = 0; round < 3; ++round) {
        // Replaying the saved state on OpenCV's thread generator must reproduce the same normal
        // draws.
        const uint64 state = rng.state;
        const cv::Mat drawn = c.randomPerturbation();
        QCOMPARE(drawn.type(), CV_64F);
        cv::theRNG().state = state;
        cv::randn(expected, 0.0, 1.0);
        QCOMPARE(maxAbsDiff(drawn, expected), 0.0);
        // The passed generator advances as far as cv::randn advances the thread generator.
        QCOMPARE(rng.state, cv::theRNG().state);
    }

    // The object's own generator starts as OpenCV's default one on a new thread.
    CcmCalibrator own(curve.data(), 45, false, 1.0f);
    // 0xFFFFFFFF is the state OpenCV gives a fresh generator, so a calibrator with no generator
    // argument draws the same values.
    cv::theRNG().state = 0xFFFFFFFFu;
    cv::randn(expected, 0.0, 1.0);
    QCOMPARE(maxAbsDiff(own.randomPerturbation(), expected), 0.0);
}

void TestCcmCalibrator::autoGainOfEqualGreysIsOne()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, true, 1.0f);
    ColorInfo info = greyInfo(9000.0f);
    info.r[20] = 20000.0f;
    info.b[21] = 3000.0f;
    cv::Mat target(24, 3, CV_32F, cv::Scalar(100.0f));
    c.prepare(info, target, onesWeights(), 1, 1, 1, 1, 100);
    // Each grey target is set to the value its camera colour maps to, so the measured and target
    // luma agree.
    for (int i : {19, 20, 21})
        for (int k = 0; k < 3; ++k) {
            const float v = c.cameraRgb.at<float>(i, k);
            // min(entry >> 4, 255) is the same integer mapping that computeAutoGain is checked
            // against.
            c.targetRgb.at<float>(i, k) = static_cast<float>(
                std::min(c.gammaLut[ccmkernel::lutIndex(v)] >> 4, 255));
        }
    // Equal mapped and target greys give exactly 1 from all three patches.
    QCOMPARE(c.computeAutoGain(c.cameraRgb), 1.0f);
    QCOMPARE(c.gainGreyPatchesUsed, 3);
}

void TestCcmCalibrator::greyMappedToBlackIsLeftOutOfAutoGain()
{
    // A curve with a black toe: camera black maps to 0.
    std::vector<float> curve = powerCurve(45);
    // With points 1 and 2 at 0, the table is 0 over the first entries, so a black camera patch
    // maps to 0.
    curve[1] = curve[2] = 0.0f;
    CcmCalibrator c(curve.data(), 45, true, 1.0f);
    QCOMPARE(int(c.gammaLut[1]), 0);
    ColorInfo info = greyInfo(9000.0f);
    // The black patch would divide by zero, so it is left out and patches 20 and 21 decide the
    // gain.
    info.r[19] = info.g[19] = info.b[19] = 0.0f;
    cv::Mat target(24, 3, CV_32F, cv::Scalar(100.0f));
    c.prepare(info, target, onesWeights(), 1, 1, 1, 1, 100);
    const int mapped = std::min(c.gammaLut[ccmkernel::lutIndex(c.cameraRgb.at<float>(20, 0))] >> 4,
                                255);
    // The gain is the target grey 100 divided by the mapped camera grey.
    QCOMPARE(c.computeAutoGain(c.cameraRgb), static_cast<float>(100.0 / mapped));
    QCOMPARE(c.gainGreyPatchesUsed, 2);

    const cv::Mat black(24, 3, CV_32F, cv::Scalar(0.0f));
    // With no usable patch the gain falls back to 1.
    QCOMPARE(c.computeAutoGain(black), 1.0f);
    QCOMPARE(c.gainGreyPatchesUsed, 0);
}

void TestCcmCalibrator::equalCostIsNotKept()
{
    // With every weight 0 each candidate costs 0, as much as the identity:
    // none replaces it.
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(9000.0f), cv::Mat(24, 3, CV_32F, cv::Scalar(77.0f)),
              cv::Mat::zeros(4, 6, CV_32F), 1, 1, 1, 1, 100);
    // A candidate replaces the best matrix only if it costs strictly less, so equal costs leave
    // the identity.
    const cv::Mat m = c.searchMatrix(c.cameraRgb, c.targetRgb);
    // The search runs its full count even when nothing improves.
    QCOMPARE(c.lastSearchIterations, kIterations);
    QCOMPARE(m.type(), CV_64F);
    QCOMPARE(maxAbsDiff(m, cv::Mat::eye(3, 3, CV_64F)), 0.0);
}

void TestCcmCalibrator::noBestMatrixStartsFromIdentity()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    Recovery r = recoveryCase(c, 1.0);
    // A weight that is not a number makes every cost not a number: no
    // candidate is ever kept and the identity is the answer.
    cv::Mat weights = onesWeights();
    // Every cost containing NaN compares false, so no candidate ever counts as better.
    weights.at<float>(0, 0) = std::numeric_limits<float>::quiet_NaN();
    c.prepare(r.info, r.target, weights, 1, 1, 1, 1, 100);
    cv::Mat m = c.searchMatrix(c.cameraRgb, c.targetRgb);
    QCOMPARE(maxAbsDiff(m, cv::Mat::eye(3, 3, CV_64F)), 0.0);

    // Weights so large that the identity costs 1.5 x 2^30: the search still
    // moves from the identity to the answer.
    ccmkernel::Colors camera, target, mapped;
    for (int i = 0; i < 24; ++i)
        for (int k = 0; k < 3; ++k) {
            camera[i][k] = c.cameraRgb.at<float>(i, k);
            target[i][k] = c.targetRgb.at<float>(i, k);
        }
    const ccmkernel::Matrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The identity's unweighted cost fixes the weight scale used below.
    ccmkernel::mapCandidate(camera, identity, c.gammaLut.get(), mapped);
    double unit[24];
    std::fill(unit, unit + 24, 1.0);
    const double identityCost = ccmkernel::scaledCost(target, ccmkernel::lumaSum(target), mapped,
                                                      unit);
    // The cost grows with the square of the weight, so the square root makes the identity cost 1.5
    // x 2^30.
    const double heavy = std::sqrt(1.5 * 1073741824.0 / identityCost);
    c.prepare(r.info, r.target, onesWeights() * heavy, 1, 1, 1, 1, 100);
    m = c.searchMatrix(c.cameraRgb, c.targetRgb);
    // Large costs must still give a finite matrix near the true one.
    QVERIFY(cv::checkRange(m));
    const double error = maxAbsDiff(m, cv::Mat(kTrueMatrix));
    QVERIFY2(error < kMatrixTolerance, qPrintable(QString::number(error)));
}

void TestCcmCalibrator::recoversKnownMatrix()
{
    const std::vector<float> curve = powerCurve(45);
    cv::Mat first;
    for (int run = 0; run < 2; ++run) {
        // A fresh calibrator per run starts from the default generator state, so both runs draw
        // the same numbers.
        CcmCalibrator c(curve.data(), 45, false, 1.0f);
        const Recovery r = recoveryCase(c, 1.0);
        c.prepare(r.info, r.target, onesWeights(), 1, 1.0f, 1.0f, 1.0f, 100);
        c.fit();
        QCOMPARE(c.lastSearchIterations, kIterations);
        // With auto gain off, the digital gain stays as constructed.
        QCOMPARE(c.digitalGain, 1.0f);
        QCOMPARE(c.ccm.type(), CV_32F);
        const double error = maxAbsDiff(c.ccm, cv::Mat(kTrueMatrix));
        QVERIFY2(error < kMatrixTolerance, qPrintable(QString::number(error)));
        QVERIFY2(c.colorErrorMean < kMeanDeltaE, qPrintable(QString::number(c.colorErrorMean)));
        QVERIFY2(c.colorErrorMax < kMaxDeltaE, qPrintable(QString::number(c.colorErrorMax)));
        QVERIFY2(c.measuredSaturation >= 95.0f && c.measuredSaturation <= 110.0f,
                 qPrintable(QString::number(c.measuredSaturation)));
        // The first saturation measurement falls within 95..110 %, so no rescale is needed.
        QCOMPARE(c.lastEvaluationCount, 1);
        QCOMPARE(c.colorErrorImage.type(), CV_8UC3);
        QCOMPARE(c.colorErrorImage.size(), cv::Size(1801, 2001));
        // The same input gives the same matrix.
        if (run == 0)
            first = c.ccm.clone();
        else
            QVERIFY(std::memcmp(first.data, c.ccm.data, 9 * sizeof(float)) == 0);
    }
}

void TestCcmCalibrator::halvedCameraWithAutoGain()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, true, 1.0f);
    const Recovery r = recoveryCase(c, 0.5);
    c.prepare(r.info, r.target, onesWeights(), 1, 1.0f, 1.0f, 1.0f, 100);
    c.fit();
    // The gain is measured after the gamma curve (about 2^(1/2.2)) and
    // applied before it.
    QVERIFY2(std::fabs(c.digitalGain - kHalvedGain) < kGainTolerance,
             qPrintable(QString::number(c.digitalGain)));
    // The search finds the matrix through the brightness matching ...
    cv::RNG rng(0xFFFFFFFFu);
    // A generator in the default state repeats the draws that fit made in c.
    CcmCalibrator search(curve.data(), 45, true, 1.0f, rng);
    search.prepare(r.info, r.target, onesWeights(), 1, 1.0f, 1.0f, 1.0f, 100);
    // The search sees white-balanced camera colours times the gain that fit found.
    const cv::Mat camera = search.cameraRgb.mul(search.wbGains) * c.digitalGain;
    const cv::Mat m = search.searchMatrix(camera, search.targetRgb);
    const double error = maxAbsDiff(m, cv::Mat(kTrueMatrix));
    QVERIFY2(error < kMatrixTolerance, qPrintable(QString::number(error)));
    // ... while the measurement compares against the unscaled reference: the
    // darker chart measures below 95 % and is rescaled once.
    QCOMPARE(c.lastEvaluationCount, 2);
    QVERIFY2(std::fabs(c.measuredSaturation - 95.0f) < 5.0f,
             qPrintable(QString::number(c.measuredSaturation)));
}

void TestCcmCalibrator::correctedEqualToReferenceGivesNoError()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(1000), cv::Mat(24, 3, CV_32F, cv::Scalar(1)), onesWeights(), 1, 1, 1, 1,
              100);
    // The camera chart is half the ideal chart, so the Lab values are not trivially zero.
    const cv::Mat camera = c.idealRgb * 0.5;
    const cv::Mat identity = cv::Mat::eye(3, 3, CV_32F);
    cv::Mat reference;
    // The identity maps the camera to the reference, and the same identity is then measured
    // against it.
    c.applyCcmAndGamma(reference, camera, identity);
    c.computeColorErrors(camera, reference, identity);
    QCOMPARE(c.chromaErrorMean, 0.0f);
    QCOMPARE(c.chromaErrorMax, 0.0f);
    QCOMPARE(c.colorErrorMean, 0.0f);
    QCOMPARE(c.colorErrorMax, 0.0f);
    QCOMPARE(c.chromaErrorCorrMean, 0.0f);
    QCOMPARE(c.chromaErrorCorrMax, 0.0f);
    QVERIFY(std::fabs(c.measuredSaturation - 100.0f) < 1e-4f);
    QCOMPARE(maxAbsDiff(c.correctedA, c.referenceA), 0.0);
    // Non-zero a* shows that zero error comes from equal values, not empty ones.
    QVERIFY(cv::countNonZero(c.referenceA) > 0);
}

void TestCcmCalibrator::labDifferences_data()
{
    QTest::addColumn<cv::Vec3f>("reference");
    QTest::addColumn<cv::Vec3f>("corrected");
    QTest::addColumn<float>("deltaC");
    QTest::addColumn<float>("deltaE");
    QTest::newRow("chroma only") << cv::Vec3f(50, 0, 0) << cv::Vec3f(50, 3, 4) << 5.0f << 5.0f;
    // ΔC = sqrt(3² + 4²) = 5; ΔE adds ΔL = 3, giving sqrt(9 + 16 + 9).
    QTest::newRow("with lightness") << cv::Vec3f(50, 0, 0) << cv::Vec3f(53, 3, 4) << 5.0f
                                    << std::sqrt(34.0f);
    QTest::newRow("lightness only") << cv::Vec3f(40, 10, -5) << cv::Vec3f(52, 10, -5) << 0.0f
                                    << 12.0f;
}

void TestCcmCalibrator::labDifferences()
{
    QFETCH(cv::Vec3f, reference);
    QFETCH(cv::Vec3f, corrected);
    QFETCH(float, deltaC);
    QFETCH(float, deltaE);
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    setLab(c.referenceL, c.referenceA, c.referenceB, reference[0], reference[1], reference[2]);
    setLab(c.correctedL, c.correctedA, c.correctedB, corrected[0], corrected[1], corrected[2]);
    // Every patch is the same, so mean and maximum agree.
    c.measureLabErrors();
    QVERIFY(std::fabs(c.chromaErrorMean - deltaC) < 1e-5f);
    QVERIFY(std::fabs(c.chromaErrorMax - deltaC) < 1e-5f);
    QVERIFY(std::fabs(c.colorErrorMean - deltaE) < 1e-5f);
    QVERIFY(std::fabs(c.colorErrorMax - deltaE) < 1e-5f);
}

void TestCcmCalibrator::statisticsCoverAllPatches()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    // Reference chroma 10 everywhere; corrected chroma 10 too but turned by
    // 90 degrees on the grey patch 20 only: saturation stays 100 and the
    // corrected and uncorrected chroma errors agree.
    setLab(c.referenceL, c.referenceA, c.referenceB, 60, 10, 0);
    setLab(c.correctedL, c.correctedA, c.correctedB, 60, 10, 0);
    // Patch 20 turns from (10, 0) to (0, 10): ΔC = sqrt(100 + 100) for that patch and 0 elsewhere,
    // so the mean is that value over 24.
    c.correctedA.at<float>(20) = 0.0f;
    c.correctedB.at<float>(20) = 10.0f;
    c.correctedL.at<float>(20) = 61.0f;
    c.measureLabErrors();
    const float dc = std::sqrt(200.0f);
    QVERIFY(std::fabs(c.measuredSaturation - 100.0f) < 1e-4f);
    QVERIFY(std::fabs(c.chromaErrorMax - dc) < 1e-4f);
    QVERIFY(std::fabs(c.chromaErrorMean - dc / 24.0f) < 1e-4f);
    // The lightness changes by 1 on patch 20, giving ΔE = sqrt(200 + 1).
    QVERIFY(std::fabs(c.colorErrorMax - std::sqrt(201.0f)) < 1e-4f);
    QVERIFY(std::fabs(c.chromaErrorCorrMean - c.chromaErrorMean) < 1e-4f);
    QVERIFY(std::fabs(c.chromaErrorCorrMax - c.chromaErrorMax) < 1e-4f);

    // Twice the reference chroma everywhere: 200 %, and no error once normalised.
    setLab(c.correctedL, c.correctedA, c.correctedB, 60, 20, 0);
    c.measureLabErrors();
    // The chroma ratio gives 200 %; the corrected errors divide out that ratio and fall to 0,
    // while the uncorrected ΔC is 10 on every patch.
    QVERIFY(std::fabs(c.measuredSaturation - 200.0f) < 1e-3f);
    QVERIFY(std::fabs(c.chromaErrorMean - 10.0f) < 1e-4f);
    QVERIFY(c.chromaErrorCorrMax < 1e-4f);
}

void TestCcmCalibrator::referenceGreyLightness()
{
    cv::Mat rgb(24, 3, CV_32F, cv::Scalar(0.0f));
    // Patch 19 is the neutral 200 grey, so a* and b* are near 0; black patch 0 has L* 0.
    rgb.row(19).setTo(cv::Scalar(200.0f));
    rgb.at<float>(2, 0) = 255.0f; // pure red
    cv::Mat L, a, b;
    CcmCalibrator::rgbToLab(rgb, L, a, b);
    QCOMPARE(L.size(), cv::Size(1, 24));
    QCOMPARE(L.type(), CV_32F);
    // rgbToLab takes 0..255 colours and returns 24 x 1 float columns.
    QVERIFY2(std::fabs(L.at<float>(19) - 80.60f) <= 0.05f, qPrintable(QString::number(L.at<float>(19))));
    QVERIFY(std::fabs(a.at<float>(19)) < 0.05f && std::fabs(b.at<float>(19)) < 0.05f);
    // sRGB red: L* 53.2, a* 80.1, b* 67.2.
    QVERIFY(std::fabs(L.at<float>(2) - 53.24f) < 0.1f);
    QVERIFY(std::fabs(a.at<float>(2) - 80.09f) < 0.2f);
    QVERIFY(std::fabs(b.at<float>(2) - 67.20f) < 0.2f);
    QCOMPARE(L.at<float>(0), 0.0f);
}

void TestCcmCalibrator::correctedValuesOfGammaStep()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    // A table whose top entries exceed 255 * 16 shows the final clamp.
    c.gammaLut[4096] = 4095;
    c.gammaLut[4081] = 4090;
    cv::Mat camera(24, 3, CV_32F, cv::Scalar(0.0f));
    camera.at<float>(0, 0) = -5.0f;       // entry 1
    camera.at<float>(0, 1) = 0.03f;       // below 1/32: entry 1
    camera.at<float>(0, 2) = 255.90625f;  // entry 4096
    camera.at<float>(1, 0) = 255.0f;      // entry 4081
    camera.at<float>(1, 1) = 1000.0f;     // entry 4096
    cv::Mat out;
    c.applyCcmAndGamma(out, camera, cv::Mat::eye(3, 3, CV_32F));
    QCOMPARE(out.type(), CV_32F);
    // Negative and tiny inputs both land on entry 1.
    QCOMPARE(out.at<float>(0, 0), c.gammaLut[1] * 0.0625f);
    QCOMPARE(out.at<float>(0, 1), c.gammaLut[1] * 0.0625f);
    QCOMPARE(out.at<float>(0, 2), 255.0f);
    QCOMPARE(out.at<float>(1, 0), 255.0f);
    QCOMPARE(out.at<float>(1, 1), 255.0f);

    // The matrix acts on columns: output R of a pure-green patch is m(0, 1) G.
    cv::Mat green(24, 3, CV_32F, cv::Scalar(0.0f));
    green.col(1).setTo(cv::Scalar(100.0f));
    cv::Mat m = (cv::Mat_<float>(3, 3) << 1, 0.5f, 0, 0, 1, 0, 0, 0.25f, 1);
    c.applyCcmAndGamma(out, green, m);
    // Output R is 1 x R + 0.5 x G = 50 for the pure green 100, and output B is 0.25 x G = 25.
    QCOMPARE(out.at<float>(3, 0), static_cast<float>(c.gammaMapped(50.0)));
    QCOMPARE(out.at<float>(3, 1), static_cast<float>(c.gammaMapped(100.0)));
    QCOMPARE(out.at<float>(3, 2), static_cast<float>(c.gammaMapped(25.0)));
}

void TestCcmCalibrator::scaleSaturationByZeroGivesLuma()
{
    cv::Mat m = (cv::Mat_<float>(3, 3) << 1.4f, -0.3f, -0.1f, -0.2f, 1.5f, -0.3f, 0.1f, -0.6f,
                 1.5f);
    const cv::Mat before = m.clone();
    cv::Mat out;
    // The returned reference is out itself, and afterwards m holds the same coefficients.
    cv::Mat &result = CcmCalibrator::scaleSaturation(out, m, 0.0f);
    QCOMPARE(&result, &out);
    QCOMPARE(maxAbsDiff(m, out), 0.0);
    const cv::Vec3f colour(120.0f, 80.0f, 30.0f);
    const cv::Vec3f corrected = cv::Matx33f(before) * colour;
    const float luma = 0.299f * corrected[0] + 0.587f * corrected[1] + 0.114f * corrected[2];
    // At factor 0 every output channel equals the luma 0.299 R + 0.587 G + 0.114 B of the colour
    // that the original matrix produces.
    const cv::Vec3f grey = cv::Matx33f(out) * colour;
    for (int k = 0; k < 3; ++k)
        QVERIFY2(std::fabs(grey[k] - luma) < 1e-3f, qPrintable(QString::number(grey[k])));
}

void TestCcmCalibrator::scaleSaturationByOneNearlyKeepsMatrix()
{
    cv::Mat m = (cv::Mat_<float>(3, 3) << 1.6f, -0.4f, -0.2f, -0.3f, 1.5f, -0.2f, -0.1f, -0.5f,
                 1.6f);
    const cv::Mat before = m.clone();
    cv::Mat out;
    CcmCalibrator::scaleSaturation(out, m, 1.0f);
    const double change = maxAbsDiff(out, before);
    // The tolerance is widened by 2.5 because these coefficients are larger than the identity's.
    QVERIFY2(change <= 5e-4 * 2.5, qPrintable(QString::number(change)));
    cv::Mat identity = cv::Mat::eye(3, 3, CV_32F);
    CcmCalibrator::scaleSaturation(out, identity, 1.0f);
    QVERIFY(maxAbsDiff(out, cv::Mat::eye(3, 3, CV_32F)) <= 5e-4);
    // Even the identity moves slightly at factor 1, by at most 5e-4.
    QVERIFY(maxAbsDiff(out, cv::Mat::eye(3, 3, CV_32F)) > 0.0); // coefficients as listed
}

void TestCcmCalibrator::saturationBound_data()
{
    QTest::addColumn<float>("measured");
    QTest::addColumn<float>("factor");
    // Outside the bounds the factor is bound / measured; inside, including both bounds, it is 0,
    // meaning no rescale.
    QTest::newRow("94") << 94.0f << 95.0f / 94.0f;
    QTest::newRow("120") << 120.0f << 110.0f / 120.0f;
    QTest::newRow("95") << 95.0f << 0.0f;
    QTest::newRow("110") << 110.0f << 0.0f;
    QTest::newRow("100") << 100.0f << 0.0f;
}

void TestCcmCalibrator::saturationBound()
{
    QFETCH(float, measured);
    QFETCH(float, factor);
    QCOMPARE(CcmCalibrator::saturationBoundFactor(measured, 95.0f, 110.0f), factor);
}

// A measured chroma of 0 or NaN gives 0, so no rescale is attempted.
void TestCcmCalibrator::noChromaIsNotRescaled()
{
    // A matrix that leaves no chroma at all would be rescaled by 95 / 0.
    QCOMPARE(CcmCalibrator::saturationBoundFactor(0.0f, 95.0f, 110.0f), 0.0f);
    QCOMPARE(CcmCalibrator::saturationBoundFactor(std::numeric_limits<float>::quiet_NaN(), 95.0f,
                                                  110.0f),
             0.0f);
}

void TestCcmCalibrator::evaluationCount_data()
{
    QTest::addColumn<float>("chroma");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("evaluations");
    // A chroma outside 95..110 % adds one evaluation, and a percent other than 100 adds another:
    // above the bound with 80 % gives 3.
    QTest::newRow("inside, 100 %") << 1.0f << 100 << 1;
    QTest::newRow("inside, 120 %") << 1.0f << 120 << 2;
    QTest::newRow("above, 100 %") << 1.3f << 100 << 2;
    QTest::newRow("above, 80 %") << 1.3f << 80 << 3;
    QTest::newRow("below, 100 %") << 0.7f << 100 << 2;
}

void TestCcmCalibrator::evaluationCount()
{
    QFETCH(float, chroma);
    QFETCH(int, percent);
    QFETCH(int, evaluations);
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(1000), cv::Mat(24, 3, CV_32F, cv::Scalar(1)), onesWeights(), 1, 1, 1, 1,
              percent);
    // The reference is 0.8 times the ideal chart through the identity, and the matrix scales
    // chroma away from it.
    const cv::Mat camera = c.idealRgb * 0.8;
    cv::Mat reference;
    c.applyCcmAndGamma(reference, camera, cv::Mat::eye(3, 3, CV_32F));
    cv::Mat matrix = cv::Mat::eye(3, 3, CV_32F), out;
    // scaleSaturation leaves matrix equal to out, so the scaled matrix is what limitSaturation
    // receives.
    CcmCalibrator::scaleSaturation(out, matrix, chroma);
    QCOMPARE(c.limitSaturation(camera, reference, matrix), evaluations);
    if (percent == 100) {
        // The rescale lands near the bound it aimed at.
        const float expected = chroma > 1.0f ? 110.0f : chroma < 1.0f ? 95.0f : 100.0f;
        // A rescale uses the measured chroma, so the result lands only near its bound, within 8.
        QVERIFY2(std::fabs(c.measuredSaturation - expected) < 8.0f,
                 qPrintable(QString::number(c.measuredSaturation)));
    }
}

void TestCcmCalibrator::backgroundMatchesMeshGridPlane()
{
    cv::Mat background;
    CcmCalibrator::makeAbBackground(background);

    // The plane as described: grid, lightness with darker axes, conversion, flip.
    cv::Mat X, Y;
    // A step of 0.1 over -80..100 in a* and -80..120 in b* gives 1801 x 2001 points.
    meshGrid(cv::Range(-80, 100), cv::Range(-80, 120), 0.1f, X, Y);
    cv::Mat L(X.size(), CV_32F, cv::Scalar(90.0f));
    // Index 800 is -80 + 800 x 0.1 = 0, the a* = 0 column and b* = 0 row, drawn at lightness 50
    // against 90 elsewhere.
    L.row(800).setTo(cv::Scalar(50.0f));
    L.col(800).setTo(cv::Scalar(50.0f));
    cv::Mat lab, bgr;
    cv::merge(std::vector<cv::Mat>{L, X, Y}, lab);
    cv::cvtColor(lab, bgr, cv::COLOR_Lab2BGR);
    // The vertical flip puts b* upward, moving the b* = 0 row from 800 to 2000 - 800 = 1200.
    cv::flip(bgr, bgr, 0);

    QCOMPARE(background.type(), CV_32FC3);
    QCOMPARE(background.size(), cv::Size(1801, 2001));
    // The background must equal this construction exactly.
    QCOMPARE(cv::norm(background, bgr, cv::NORM_INF), 0.0);

    cv::Mat image;
    background.convertTo(image, CV_8UC3, 255.0);
    const cv::Vec3b pixel = image.at<cv::Vec3b>(1250, 750);
    const cv::Vec3b expected(236, 230, 211);
    for (int k = 0; k < 3; ++k)
        QVERIFY2(std::abs(pixel[k] - expected[k]) <= 1, qPrintable(QString::number(pixel[k])));
    // The b* = 0 line lies in row 1200, the a* = 0 line in column 800.
    QVERIFY(image.at<cv::Vec3b>(1200, 300)[1] + 40 < image.at<cv::Vec3b>(1199, 300)[1]);
    QVERIFY(image.at<cv::Vec3b>(500, 800)[1] + 40 < image.at<cv::Vec3b>(500, 801)[1]);
}

void TestCcmCalibrator::reportLines()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.measuredSaturation = 104.26f;
    c.chromaErrorCorrMean = 1.234f;
    c.chromaErrorCorrMax = 3.46f;
    c.chromaErrorMean = 2.3449f;
    c.chromaErrorMax = 7.06f;
    c.colorErrorMean = 2.3449f;
    c.colorErrorMax = 7.06f;
    // Saturation is printed with one decimal, mean errors with two and maxima with one: 3.46 gives
    // 3.5, and 2.3449 gives 2.34.
    const std::array<std::string, 4> lines = c.colorErrorReportLines();
    QCOMPARE(QString::fromStdString(lines[0]),
             QStringLiteral("Mean camera chroma(saturation) = 104.3%"));
    QCOMPARE(QString::fromStdString(lines[1]),
             QStringLiteral("Color errors:  C*ab chroma corr:mean=1.23;max=3.5"));
    QCOMPARE(QString::fromStdString(lines[2]), QStringLiteral("C*ab uncorr: mean=2.34;max=7.1"));
    QCOMPARE(QString::fromStdString(lines[3]), QStringLiteral("E*ab: mean=2.34;max=7.1"));
}

void TestCcmCalibrator::plotIndex_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("index");
    // The index is the value truncated toward zero plus 80, or -1 outside -80..maxValue, NaN
    // included: 15.7 gives 95 and -22.3 gives 58.
    QTest::newRow("a 15.7") << 15.7f << 99 << 95;
    QTest::newRow("b -22.3") << -22.3f << 119 << 58;
    QTest::newRow("a -0.7") << -0.7f << 99 << 80;
    QTest::newRow("a 0.7") << 0.7f << 99 << 80;
    QTest::newRow("a -80.9") << -80.9f << 99 << 0;
    QTest::newRow("a -81") << -81.0f << 99 << -1;
    QTest::newRow("a 99.9") << 99.9f << 99 << 179;
    QTest::newRow("a 100.2") << 100.2f << 99 << -1;
    QTest::newRow("b 119.9") << 119.9f << 119 << 199;
    QTest::newRow("b 120.5") << 120.5f << 119 << -1;
    QTest::newRow("b -80") << -80.0f << 119 << 0;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 99 << -1;
    QTest::newRow("huge") << 3e9f << 99 << -1;
}

void TestCcmCalibrator::plotIndex()
{
    QFETCH(float, value);
    QFETCH(int, maxValue);
    QFETCH(int, index);
    QCOMPARE(CcmCalibrator::plotIndex(value, maxValue), index);
}

// Every patch but 18 lies at a* = b* = 200, off both plots, so only patch 18's markers are drawn.
void TestCcmCalibrator::reportDrawing()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(1000), cv::Mat(24, 3, CV_32F, cv::Scalar(1)), onesWeights(), 1, 1, 1, 1,
              100);
    // Every patch off the plot but the white one (patch 18, number 19).
    setLab(c.referenceL, c.referenceA, c.referenceB, 50, 200, 200);
    setLab(c.correctedL, c.correctedA, c.correctedB, 50, 200, 200);
    c.referenceA.at<float>(18) = 15.7f;
    c.referenceB.at<float>(18) = -22.3f;
    c.correctedA.at<float>(18) = 20.2f;
    c.correctedB.at<float>(18) = -30.9f;
    c.measuredSaturation = 104.26f;
    // Patch 18 goes to indices (95, 58) and (100, 50). Both markers fit x = 10 x a index and y =
    // 10 x (200 - b index) + 1.
    c.writeColorErrorReport();

    const cv::Mat &image = c.colorErrorImage;
    QCOMPARE(image.type(), CV_8UC3);
    QCOMPARE(image.cols, 1801);
    QCOMPARE(image.rows, 2001);
    // The marker fill is the patch's ideal colour: green 0.9336 as in idealRgb row 18.
    const cv::Vec3b fill(cvRound(0.9166 * 255), cvRound(0.9336 * 255), cvRound(0.9160 * 255));
    auto near = [](const cv::Vec3b &p, const cv::Vec3b &q, int tolerance) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(p[k] - q[k]) > tolerance)
                return false;
        return true;
    };
    const cv::Vec3b grey(102, 102, 102);
    // Reference disc at (950, 1421), camera square at (1000, 1501).
    QVERIFY(near(image.at<cv::Vec3b>(1421 - 6, 950), fill, 1));
    // The markers have grey outlines, allowed 12 levels of antialiasing.
    QVERIFY(near(image.at<cv::Vec3b>(1421, 950 - 12), grey, 12));
    QVERIFY(near(image.at<cv::Vec3b>(1501 + 6, 1000 + 6), fill, 1));
    QVERIFY(near(image.at<cv::Vec3b>(1501 + 9, 1000), grey, 12));
    // The label "19" stands at (975, 1461): dark pixels just above its origin.
    const cv::Mat label = image(cv::Rect(975, 1440, 30, 22));
    // The label sits halfway between the two markers: ((950 + 1000) / 2, (1421 + 1501) / 2).
    cv::Mat dark;
    cv::inRange(label, cv::Scalar(0, 0, 0), cv::Scalar(80, 80, 80), dark);
    QVERIFY(cv::countNonZero(dark) > 10);
    // Background away from the markers.
    QVERIFY(near(image.at<cv::Vec3b>(1250, 750), cv::Vec3b(236, 230, 211), 1));
    // Legend symbols and the statistics text.
    QVERIFY(near(image.at<cv::Vec3b>(100, 150), grey, 1));
    QVERIFY(near(image.at<cv::Vec3b>(150, 150), grey, 1));
    cv::inRange(image(cv::Rect(1050, 25, 500, 26)), cv::Scalar(0, 0, 0),
                cv::Scalar(60, 60, 60), dark);
    QVERIFY(cv::countNonZero(dark) > 100);
    cv::inRange(image(cv::Rect(1095, 80, 21, 21)), cv::Scalar(0, 0, 0), cv::Scalar(60, 60, 60),
                dark);
    QVERIFY(cv::countNonZero(dark) > 10);

    // The texts as a reader reads them, with their origins: 24 numbers, the legend, and
    // the statistics with the triangles as deltas.
    const std::vector<CcmCalibrator::ReportText> &texts = c.colorErrorTexts;
    // Patches off the plot still get a text entry, followed by two legend labels and four
    // statistics lines.
    QCOMPARE(int(texts.size()), 24 + 2 + 4);
    QCOMPARE(texts[18].text, std::string("19"));
    QCOMPARE(texts[18].origin, cv::Point(975, 1461));
    QVERIFY(!texts[18].statistics);
    // Only the drawn statistics lines begin their deltas with Δ; colorErrorReportLines has none.
    QCOMPARE(texts[24].text, std::string("camera"));
    QCOMPARE(texts[25].origin, cv::Point(170, 160));
    QCOMPARE(texts[26].text, std::string("Mean camera chroma(saturation) = 104.3%"));
    QVERIFY(QString::fromStdString(texts[27].text).startsWith(QString::fromUtf8("Color errors: \u0394C*ab chroma corr:")));
    QVERIFY(QString::fromStdString(texts[28].text).startsWith(QString::fromUtf8("\u0394C*ab uncorr: mean=")));
    QVERIFY(QString::fromStdString(texts[29].text).startsWith(QString::fromUtf8("\u0394E*ab: mean=")));
    QVERIFY(texts[26].statistics && texts[29].statistics);
}

void TestCcmCalibrator::secondReportStartsFromCleanPlane()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(1000), cv::Mat(24, 3, CV_32F, cv::Scalar(1)), onesWeights(), 1, 1, 1, 1,
              100);
    c.writeColorErrorReport();
    const cv::Mat first = c.colorErrorImage.clone();
    // Drawing twice gives the same image, so each report starts from a fresh background.
    c.writeColorErrorReport();
    QCOMPARE(c.colorErrorImage.type(), CV_8UC3);
    QCOMPARE(cv::norm(c.colorErrorImage, first, cv::NORM_INF), 0.0);
}

void TestCcmCalibrator::fitBeforePrepareLeavesObjectAlone()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, true, 1.5f);
    // Without prepare, fit changes nothing: no matrix, no report, no search, and the gain as
    // constructed.
    c.fit();
    QVERIFY(c.ccm.empty());
    QVERIFY(c.colorErrorImage.empty());
    QCOMPARE(c.digitalGain, 1.5f);
    QCOMPARE(c.lastSearchIterations, 0);
}

void TestCcmCalibrator::previewMatchesPlainSteps()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(1000), cv::Mat(24, 3, CV_32F, cv::Scalar(1)), onesWeights(), 1, 1.37f,
              1.0f, 2.05f, 100);
    // Random 16-bit pixels, plus full white and black in the first two, cover both clamping ends.
    cv::Mat in(47, 61, CV_16UC3);
    cv::RNG rng(7);
    rng.fill(in, cv::RNG::UNIFORM, 0, 65536);
    in.at<cv::Vec3w>(0, 0) = cv::Vec3w(65535, 65535, 65535);
    in.at<cv::Vec3w>(0, 1) = cv::Vec3w(0, 0, 0);
    const cv::Mat matrix = (cv::Mat_<float>(3, 3) << 1.6f, -0.4f, -0.2f, -0.3f, 1.5f, -0.2f,
                            -0.1f, -0.5f, 1.6f);
    cv::Mat out;
    QVERIFY(c.applyToImage(out, in, matrix));
    QCOMPARE(out.type(), CV_16UC3);
    QCOMPARE(out.size(), in.size());
    // The preview must equal the plain whole-image steps bit for bit.
    QCOMPARE(cv::norm(out, plainPreview(c, in, matrix), cv::NORM_INF), 0.0);
}

void TestCcmCalibrator::previewPixels_data()
{
    QTest::addColumn<cv::Vec3w>("bgr");
    QTest::addColumn<cv::Vec3f>("gains");
    QTest::addColumn<float>("m00");
    QTest::addColumn<cv::Vec3i>("tableIndex");
    // Channel order and gains: R 3000 * 0.5, G 2000, B 1000 * 2.
    QTest::newRow("gains") << cv::Vec3w(1000, 2000, 3000) << cv::Vec3f(0.5f, 1.0f, 2.0f) << 1.0f
                           << cv::Vec3i(2000 >> 4, 2000 >> 4, 1500 >> 4);
    // Gains round and saturate: 40000 * 2 stays 65535.
    QTest::newRow("gain saturates") << cv::Vec3w(40000, 3, 0) << cv::Vec3f(1.0f, 0.5f, 2.0f)
                                    << 1.0f << cv::Vec3i(4095, 2 >> 4, 0);
    // 2 x 50000 exceeds 65535 and is held at entry 4095; a negative product gives 0 and NaN gives
    // 0.
    QTest::newRow("product above 65535") << cv::Vec3w(0, 0, 50000) << cv::Vec3f(1, 1, 1) << 2.0f
                                         << cv::Vec3i(0, 0, 4095);
    QTest::newRow("negative product") << cv::Vec3w(0, 0, 50000) << cv::Vec3f(1, 1, 1) << -1.0f
                                      << cv::Vec3i(0, 0, 0);
    QTest::newRow("not a number") << cv::Vec3w(0, 0, 50000) << cv::Vec3f(1, 1, 1)
                                  << std::numeric_limits<float>::quiet_NaN() << cv::Vec3i(0, 0, 0);
}

void TestCcmCalibrator::previewPixels()
{
    QFETCH(cv::Vec3w, bgr);
    QFETCH(cv::Vec3f, gains);
    QFETCH(float, m00);
    QFETCH(cv::Vec3i, tableIndex);
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    c.prepare(greyInfo(1000), cv::Mat(24, 3, CV_32F, cv::Scalar(1)), onesWeights(), 1, gains[0],
              gains[1], gains[2], 100);
    // The single pixel is B, G, R; gains are R, G, B, so R 3000 x 0.5 gives 1500 >> 4 in channel
    // 2.
    cv::Mat in(1, 1, CV_16UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    cv::Mat matrix = cv::Mat::eye(3, 3, CV_32F);
    matrix.at<float>(0, 0) = m00;
    cv::Mat out;
    QVERIFY(c.applyToImage(out, in, matrix));
    // Each output channel is its table entry shifted up by 4.
    const cv::Vec3w p = out.at<cv::Vec3w>(0, 0);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(int(p[k]), int(c.gammaLut[tableIndex[k]]) << 4);
}

void TestCcmCalibrator::previewRefusesOtherImages()
{
    const std::vector<float> curve = powerCurve(45);
    CcmCalibrator c(curve.data(), 45, false, 1.0f);
    cv::Mat out(2, 2, CV_16UC3);
    QVERIFY(!c.applyToImage(out, cv::Mat(4, 4, CV_8UC3, cv::Scalar(1)), cv::Mat::eye(3, 3, CV_32F)));
    // A refused input also empties the output.
    QVERIFY(out.empty());
    // The image must be 16-bit with three channels, and the matrix must be 3 x 3.
    QVERIFY(!c.applyToImage(out, cv::Mat(4, 4, CV_16UC1), cv::Mat::eye(3, 3, CV_32F)));
    QVERIFY(!c.applyToImage(out, cv::Mat(4, 4, CV_16UC3), cv::Mat::eye(2, 2, CV_32F)));
    QVERIFY(!c.applyToImage(out, cv::Mat(), cv::Mat::eye(3, 3, CV_32F)));
}

void TestCcmCalibrator::chartRecordTravelsAsMetaType()
{
    ColorInfo info;
    info.r[0] = 1.5f;
    info.g[23] = 65535.0f;
    info.b[18] = 7.0f;
    QMap<QString, ColorInfo> lights;
    lights.insert(QStringLiteral("D65"), info);
    // ColorInfo and a map of it pass through QVariant with all fields kept.
    const QVariant v = QVariant::fromValue(lights);
    const QMap<QString, ColorInfo> back = v.value<QMap<QString, ColorInfo>>();
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.value(QStringLiteral("D65")).r[0], 1.5f);
    QCOMPARE(back.value(QStringLiteral("D65")).g[23], 65535.0f);
    QCOMPARE(back.value(QStringLiteral("D65")).b[18], 7.0f);
    // A default ColorInfo starts at zero.
    QCOMPARE(ColorInfo().r[5], 0.0f);
}

QTEST_APPLESS_MAIN(TestCcmCalibrator)
#include "tst_ccmcalibrator.moc"
