// Bayer-noise calibration: the fixed-point logarithm, the sample transform, the pair
// statistics, the fit, the sigma tables over measured and missing ISO levels, and the
// bytes of the two result files.
#include "BayerNrCalib.h"
#include "CFormat.h"
#include "NoiseRamp.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numeric>

namespace {

// The noise of two frames' log values when each frame has sigma = k * (mu + 256): the
// logarithm turns it into 4096 / ln 2 * k per frame, sqrt(2) times that per pair.
double pairSigma(double k)
{
    // For k = 0.02: 1.41421 * 4096 / 0.693147 * 0.02 ≈ 167.14, the answer rampKnownAnswer expects.
    return std::sqrt(2.0) * 4096.0 / std::log(2.0) * k;
}

// Fills four frames of the ramp, each seeded with seed * 16 + f so no two frames repeat. k and the
// offset 256 are passed as in pairSigma.
NoiseCalibInput rampInput(int width, int height, int bits, double k, uint64_t seed, double top = 3500.0)
{
    NoiseCalibInput in;
    in.width = width;
    in.height = height;
    in.rawBitDepth = bits;
    in.bayerPattern = 0;
    in.frameCount = 4;
    for (int f = 0; f < 4; ++f)
        fillNoisyRamp(in.planes[f], width, height, bits, top, k, 256.0, seed * 16 + uint64_t(f));
    return in;
}

QByteArray readAll(const QString &path)
{
    // Returns an empty array when the file cannot be opened, so a missing file fails a later
    // comparison instead of throwing.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects the numbers of every line that starts with prefix, split on spaces. Empty pieces and
// the closing "];" are skipped. For example, "xdata = [ 1000 2000 ];" gives 1000 and 2000.
QVector<qint64> numbersOfLine(const QByteArray &text, const char *prefix)
{
    QVector<qint64> out;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QByteArray body = line.mid(int(strlen(prefix)));
        for (const QByteArray &item : body.split(' '))
            if (!item.isEmpty() && item != "];")
                out.append(item.toLongLong());
    }
    return out;
}

// Runs the ISOs of the list (ascending) through one calibration into folder; frames of
// the ISO at index i come from inputs[i], and unreadable[i] leaves its level unmeasured.
struct Run
{
    BayerNrCalibContext ctx;
    bool ok = true;
};

// Sets the ISO range on every input and marks which levels will be measured. It then initialises
// the context from the first input and calibrates each ISO in order, stopping at the first
// failure. unreadable.value(i) is false past the list's end, so an empty list means every ISO is
// readable.
void runIsos(Run &run, const QVector<int> &isos, QVector<NoiseCalibInput> &inputs, const QVector<bool> &unreadable,
             const QString &folder)
{
    NoiseCalibInput &first = inputs[0];
    for (NoiseCalibInput &in : inputs) {
        in.minIso = isos.first();
        in.maxIso = isos.last();
    }
    // The same measured flags are copied into every input before its call, so each call knows all
    // the levels that will be measured.
    int measured[BayerNr::kLevels] = {};
    for (int i = 0; i < isos.size(); ++i)
        if (!unreadable.value(i))
            measured[bayerNrIsoLevel(isos[i])] = 1;
    run.ok = bayerNrCalibInit(&run.ctx, &first, folder);
    for (int i = 0; run.ok && i < isos.size(); ++i) {
        NoiseCalibInput &in = inputs[i];
        std::copy(measured, measured + BayerNr::kLevels, in.measured);
        in.currentIso = isos[i];
        run.ok = bayerNrCalibIso(&run.ctx, &in);
    }
}

} // namespace

class TestBayerNrCalib : public QObject
{
    Q_OBJECT

private slots:
    void fixedLog2_data();
    void fixedLog2();
    void bitHelpers();
    void transformSample_data();
    void transformSample();
    void lookupPathMatchesPlainPath_data();
    void lookupPathMatchesPlainPath();
    void rampKnownAnswer();
    void lowNoiseGivesTheFloor();
    void fewPointsLeaveTheLevelUnmeasured_data();
    void fewPointsLeaveTheLevelUnmeasured();
    void gapIsInterpolatedByLevel();
    void unreadableTopCopiesTheLevelBelow();
    void levelsBelowTheFirstIsoTakeItsSigma();
    void noMeasuredLevelFailsWithoutFiles();
    void largeCoefficientsDoNotOverflow();
    void resultFileTexts();
    void resultFilesOfThreeIsos();
};

void TestBayerNrCalib::fixedLog2_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("0") << 0 << qint64(0);
    // These values follow 4096 * log2(1 + v / 256). For example, v = 1 gives 4096 * 0.005614 ≈ 23,
    // and v = 256 gives 4096.
    QTest::newRow("1") << 1 << qint64(23);
    QTest::newRow("100") << 100 << qint64(1949);
    QTest::newRow("256") << 256 << qint64(4096);
    QTest::newRow("1000") << 1000 << qint64(9399);
    QTest::newRow("4095") << 4095 << qint64(16741);
}

void TestBayerNrCalib::fixedLog2()
{
    QFETCH(int, v);
    QFETCH(qint64, expected);
    BayerNrCalibContext ctx;
    initLog2Exp2Tables(&ctx);
    QCOMPARE(qint64(fixedLog2Q12(&ctx, v)), expected);
    // within one unit of the exact logarithm over a sweep
    for (int x = 0; x < 70000; x += 7)
        QVERIFY(std::fabs(double(fixedLog2Q12(&ctx, x)) - 4096.0 * std::log2(1.0 + x / 256.0)) <= 1.0);
}

void TestBayerNrCalib::bitHelpers()
{
    QCOMPARE(highestBitIndex(0), 0);
    QCOMPARE(highestBitIndex(1), 0);
    QCOMPARE(highestBitIndex(3), 1);
    QCOMPARE(highestBitIndex(4096), 12);
    QCOMPARE(highestBitIndex(0x40000000), 30);
    // -1 has every bit set, so its highest bit is 31. Zero reports 0, the same as 1.
    QCOMPARE(highestBitIndex(-1), 31);
    QCOMPARE(bayerNrIsoLevel(50), 0);
    QCOMPARE(bayerNrIsoLevel(150), 1);
    QCOMPARE(bayerNrIsoLevel(204800), 12);
    QCOMPARE(intPow(7, 0), int64_t(1));
    QCOMPARE(intPow(-3, 3), int64_t(-27));
    // 16383^4 ≈ 7.2e16 still fits in int64_t, so the product is exact.
    QCOMPARE(intPow(16383, 4), int64_t(16383) * 16383 * 16383 * 16383);
}

void TestBayerNrCalib::transformSample_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("black");
    QTest::addColumn<int>("linear12"); // the 12-bit value whose logarithm is expected
    // Samples at or below black give the logarithm of 0.
    QTest::newRow("at black level") << 64 << 12 << 64 << 0;
    QTest::newRow("below black level") << 10 << 12 << 64 << 0;
    QTest::newRow("12-bit top") << 4095 << 12 << 0 << 4095;
    QTest::newRow("8-bit times 16") << 10 << 8 << 0 << 160;
    // The expected 3984 equals 1000 * 4 - 16.
    QTest::newRow("10-bit times 4") << 1000 << 10 << 16 << 3984;
    // 1615 / 16 = 100.94, and the row expects 100.
    QTest::newRow("16-bit over 16") << 1615 << 16 << 0 << 100;
}

void TestBayerNrCalib::transformSample()
{
    QFETCH(int, sample);
    QFETCH(int, bits);
    QFETCH(int, black);
    QFETCH(int, linear12);
    BayerNrCalibContext ctx;
    ctx.targetBits = 12;
    initLog2Exp2Tables(&ctx);
    QCOMPARE(bayerNrTransformSample(&ctx, sample, bits, black), fixedLog2Q12(&ctx, linear12));
}

void TestBayerNrCalib::lookupPathMatchesPlainPath_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("pattern");
    QTest::newRow("8-bit GRBG") << 8 << 2;
    QTest::newRow("10-bit BGGR") << 10 << 0;
    QTest::newRow("16-bit RGGB") << 16 << 3;
}

void TestBayerNrCalib::lookupPathMatchesPlainPath()
{
    QFETCH(int, bits);
    QFETCH(int, pattern);
    NoiseCalibInput in;
    // The black levels differ per channel, so a sample read against the wrong channel gives a
    // different logarithm.
    in.width = 37; // odd: the channel phase changes across rows
    in.height = 23;
    in.rawBitDepth = bits;
    in.bayerPattern = pattern;
    in.frameCount = 4;
    const int blacks[4] = {3, 40, 77, 120};
    std::copy(blacks, blacks + 4, in.blackLevel);
    cv::RNG rng(uint64_t(bits * 10 + pattern));
    for (auto &plane : in.planes) {
        plane.resize(size_t(in.width * in.height));
        for (int32_t &s : plane)
            s = int32_t(rng.uniform(0, 1 << bits));
    }
    // 70000 lies beyond every depth tested here.
    in.planes[1][5] = 70000; // beyond what a file can hold: takes the plain path

    BayerNrCalibContext fast;
    BayerNrCalibContext plain;
    for (BayerNrCalibContext *ctx : {&fast, &plain}) {
        ctx->targetBits = 12;
        initLog2Exp2Tables(ctx);
        // Both contexts get bins for level 3 only, the level both accumulate into.
        ctx->counts[3].assign(BayerNr::kBins, 0);
        ctx->sumSquares[3].assign(BayerNr::kBins, 0);
    }
    const std::vector<int32_t> before = in.planes[2];
    bayerNrAccumulateRawPairs(&fast, &in, 3);
    QVERIFY(in.planes[2] == before); // the lookup path leaves the frames as read
    // The plain path first transforms the frames in place, then accumulates. The lookup path
    // accumulates from the raw samples.
    bayerNrTransformFrames(&plain, &in);
    bayerNrAccumulatePairs(&plain, &in, 3);
    QVERIFY(fast.counts[3] == plain.counts[3]);
    QVERIFY(fast.sumSquares[3] == plain.sumSquares[3]);
    // Two pairs of frames, each adding one count per pixel, give 2 * width * height in all.
    QCOMPARE(std::accumulate(fast.counts[3].begin(), fast.counts[3].end(), int64_t(0)),
             int64_t(2 * in.width * in.height));
}

void TestBayerNrCalib::rampKnownAnswer()
{
    // A ramp, not patches: every brightness is covered, so no bin is biased by the edges
    // of a patch. Each kept bin averages about 1200 pair differences, so a single bin's
    // sigma scatters by about 2% around the answer: single bins get a bound of five
    // times that, runs of 32 neighbouring bins the 3% bound.
    constexpr double kBinTolerance = 0.10;
    constexpr double kRunTolerance = 0.03;
    constexpr int kRun = 32;
    constexpr double kMeanTolerance = 0.01;
    constexpr double kTableTolerance = 0.15;
    const double expected = pairSigma(0.02);
    QVERIFY(std::fabs(expected - 167.1) < 0.05);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run;
    QVector<NoiseCalibInput> inputs;
    inputs.append(rampInput(1920, 1080, 12, 0.02, 1));
    runIsos(run, {50}, inputs, {}, dir.path());
    QVERIFY2(run.ok, qPrintable(run.ctx.error));

    // curve.dat holds one x per bin and the matching y, which is a variance; its square root is
    // the bin's sigma.
    const QByteArray curve = readAll(dir.filePath("curve.dat"));
    const QVector<qint64> x = numbersOfLine(curve, "xdata = [ ");
    const QVector<qint64> y = numbersOfLine(curve, "ydata = [ ");
    QCOMPARE(x.size(), y.size());
    QVector<double> sigmas;
    for (int i = 0; i < x.size(); ++i) {
        // Only bins between 1000 and 15000 are checked, and more than 2000 of them must remain.
        if (x[i] < 1000 || x[i] > 15000)
            continue;
        const double s = std::sqrt(double(y[i]));
        QVERIFY2(std::fabs(s - expected) <= kBinTolerance * expected,
                 qPrintable(QStringLiteral("bin %1: sigma %2").arg(x[i]).arg(s)));
        sigmas.append(s);
    }
    QVERIFY(sigmas.size() > 2000);
    double total = 0.0;
    // The runs do not overlap, and a final run shorter than 32 bins is not checked.
    for (int i = 0; i + kRun <= sigmas.size(); i += kRun) {
        const double run32 = std::accumulate(sigmas.begin() + i, sigmas.begin() + i + kRun, 0.0) / kRun;
        QVERIFY2(std::fabs(run32 - expected) <= kRunTolerance * expected,
                 qPrintable(QStringLiteral("bins from %1: sigma %2").arg(i).arg(run32)));
    }
    total = std::accumulate(sigmas.begin(), sigmas.end(), 0.0) / sigmas.size();
    QVERIFY(std::fabs(total - expected) <= kMeanTolerance * expected);
    // Level 0 belongs to ISO 50. Each of its luma points must lie within 15 % of the expected
    // sigma.
    for (int j = 0; j < BayerNr::kLumaPoints; ++j)
        QVERIFY2(std::fabs(run.ctx.sigma[0][j] - expected) <= kTableTolerance * expected,
                 qPrintable(QStringLiteral("luma %1: sigma %2").arg(run.ctx.lumaPoints[j]).arg(run.ctx.sigma[0][j])));
}

void TestBayerNrCalib::lowNoiseGivesTheFloor()
{
    // pairSigma(0.005) ≈ 41.8, below the floor of 87, so every luma point is expected to come out
    // at exactly 87.
    QVERIFY(pairSigma(0.005) < 87.0);
    QTemporaryDir dir;
    Run run;
    QVector<NoiseCalibInput> inputs;
    inputs.append(rampInput(640, 120, 12, 0.005, 2));
    runIsos(run, {50}, inputs, {}, dir.path());
    QVERIFY2(run.ok, qPrintable(run.ctx.error));
    for (int j = 0; j < BayerNr::kLumaPoints; ++j)
        QCOMPARE(run.ctx.sigma[0][j], 87.0);
}

void TestBayerNrCalib::fewPointsLeaveTheLevelUnmeasured_data()
{
    QTest::addColumn<int>("offset"); // added to the second frame of each pair
    QTest::addColumn<int>("points");
    QTest::newRow("four bins") << 500 << 4;
    QTest::newRow("no noise") << 0 << 0;
}

// Frames whose pairs give fewer points than the fit needs: that ISO is not measured and
// its level takes the sigma of the measured one; the plot script stays the measured
// ISO's. With no ISO measured the run fails and leaves no file.
void TestBayerNrCalib::fewPointsLeaveTheLevelUnmeasured()
{
    QFETCH(int, offset);
    QFETCH(int, points);
    // four levels repeating along the rows, the second frame of each pair offset
    const auto flat = [offset](int width, int height) {
        NoiseCalibInput in;
        in.width = width;
        in.height = height;
        in.rawBitDepth = 12;
        in.frameCount = 4;
        for (int f = 0; f < 4; ++f) {
            in.planes[f].resize(size_t(width) * size_t(height));
            for (size_t i = 0; i < in.planes[f].size(); ++i)
                in.planes[f][i] = int32_t(1000 * (1 + i % 4) + (f % 2 ? offset : 0));
        }
        return in;
    };
    {
        QTemporaryDir dir;
        Run run;
        // A 4 x 2 frame at ISO 50 alone, so no ISO is measured and the run fails.
        QVector<NoiseCalibInput> inputs{flat(4, 2)};
        runIsos(run, {50}, inputs, {}, dir.path());
        QVERIFY(!run.ok);
        QCOMPARE(run.ctx.error, QStringLiteral("No ISO was measured."));
        QCOMPARE(inputs[0].measured[0], 0);
        QCOMPARE(run.ctx.pointCount[0], points);
        for (double c : run.ctx.coeffs[0])
            QCOMPARE(c, 0.0);
        // Closing after the failure must still write neither file.
        bayerNrCalibClose(&run.ctx, &inputs[0]);
        QVERIFY(!QFile::exists(dir.filePath("curve.dat")));
        QVERIFY(!QFile::exists(dir.filePath("bayernr_params.dat")));
    }
    QTemporaryDir dir;
    Run run;
    // ISO 50 is a noisy ramp and ISO 100 the flat frames, so level 1 falls back to level 0's
    // sigma.
    QVector<NoiseCalibInput> inputs{rampInput(320, 64, 12, 0.04, 5), flat(320, 64)};
    runIsos(run, {50, 100}, inputs, {}, dir.path());
    QVERIFY2(run.ok, qPrintable(run.ctx.error));
    QCOMPARE(inputs[1].measured[1], 0);
    QCOMPARE(run.ctx.pointCount[1], points);
    for (int j = 0; j < BayerNr::kLumaPoints; ++j) {
        QVERIFY(run.ctx.sigma[0][j] > 87.0);
        QCOMPARE(run.ctx.sigma[1][j], run.ctx.sigma[0][j]);
    }
    QCOMPARE(readAll(dir.filePath("curve.dat")),
             QByteArray::fromStdString(bayerNrCurveText(bayerNrMeanPoints(&run.ctx, 0), run.ctx.coeffs[0])));
}

void TestBayerNrCalib::gapIsInterpolatedByLevel()
{
    QTemporaryDir dir;
    Run run;
    QVector<NoiseCalibInput> inputs;
    inputs.append(rampInput(320, 64, 12, 0.04, 3));
    inputs.append(rampInput(320, 64, 12, 0.08, 4));
    // ISOs 50 and 200 fill levels 0 and 2, leaving level 1 to be derived.
    runIsos(run, {50, 200}, inputs, {}, dir.path());
    QVERIFY2(run.ok, qPrintable(run.ctx.error));
    for (int j = 0; j < BayerNr::kLumaPoints; ++j) {
        const double s0 = run.ctx.sigma[0][j];
        const double s2 = run.ctx.sigma[2][j];
        QVERIFY(s2 > s0 * 1.5); // the second ISO was measured at its own level
        // The expected value matches the ISO multiples 1, 2 and 4 of levels 0, 1 and 2, with
        // weights (4 - 2) / 3 on level 0 and (2 - 1) / 3 on level 2, truncated. For example, 200
        // and 400 give 800 / 3, which truncates to 266.
        QCOMPARE(run.ctx.sigma[1][j], std::trunc(((4.0 - 2.0) * s0 + (2.0 - 1.0) * s2) / (4.0 - 1.0)));
    }
}

void TestBayerNrCalib::unreadableTopCopiesTheLevelBelow()
{
    QTemporaryDir dir;
    Run run;
    QVector<NoiseCalibInput> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.append(rampInput(320, 64, 12, 0.03 * (i + 1), uint64_t(10 + i)));
    // ISO 200 is unreadable, so level 2 is never measured and copies level 1.
    runIsos(run, {50, 100, 200}, inputs, {false, false, true}, dir.path());
    QVERIFY2(run.ok, qPrintable(run.ctx.error));
    for (int j = 0; j < BayerNr::kLumaPoints; ++j) {
        QVERIFY(run.ctx.sigma[1][j] > run.ctx.sigma[0][j]);
        QCOMPARE(run.ctx.sigma[2][j], run.ctx.sigma[1][j]);
    }
}

void TestBayerNrCalib::levelsBelowTheFirstIsoTakeItsSigma()
{
    QTemporaryDir dir;
    Run run;
    QVector<NoiseCalibInput> inputs;
    inputs.append(rampInput(320, 64, 12, 0.05, 20));
    // A single ISO of 400 lands on level 3, so levels is 4 and levels 0 to 2 copy its sigma.
    runIsos(run, {400}, inputs, {}, dir.path());
    QVERIFY2(run.ok, qPrintable(run.ctx.error));
    QCOMPARE(run.ctx.levels, 4);
    QVERIFY(run.ctx.sigma[3][0] > 87.0);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < BayerNr::kLumaPoints; ++j)
            QCOMPARE(run.ctx.sigma[k][j], run.ctx.sigma[3][j]);
}

void TestBayerNrCalib::noMeasuredLevelFailsWithoutFiles()
{
    QTemporaryDir dir;
    Run run;
    QVector<NoiseCalibInput> inputs;
    inputs.append(rampInput(64, 8, 12, 0.05, 30));
    inputs.append(rampInput(64, 8, 12, 0.05, 31));
    // Both ISOs are unreadable, so no level is measured.
    runIsos(run, {50, 100}, inputs, {true, true}, dir.path());
    QVERIFY(!run.ok);
    QVERIFY(!run.ctx.error.isEmpty());
    bayerNrCalibClose(&run.ctx, &inputs[0]);
    QVERIFY(!QFile::exists(dir.filePath("bayernr_params.dat")));
    QVERIFY(!QFile::exists(dir.filePath("curve.dat")));
}

void TestBayerNrCalib::largeCoefficientsDoNotOverflow()
{
    const double huge[5] = {0.0, 1e30, 1e300, 0.0, 0.0};
    // The value goes beyond int64_t and comes back held at its largest value.
    QCOMPARE(bayerNrEvalFit(huge, 14336), std::numeric_limits<int64_t>::max());
    const double negative[5] = {0.0, 0.0, 0.0, 0.0, -1e200};
    // A large negative value is held at the smallest value.
    QCOMPARE(bayerNrEvalFit(negative, 512), std::numeric_limits<int64_t>::min());
    const double small[5] = {2.9, 0.5, 0.0, 0.0, 0.0}; // x = 0 counts as 1
    QCOMPARE(bayerNrEvalFit(small, 0), int64_t(2));
    QCOMPARE(bayerNrEvalFit(small, 10), int64_t(2 + 5));
}

void TestBayerNrCalib::resultFileTexts()
{
    const std::vector<BayerNrPoint> points{{1000, 5}, {2000, 7}};
    // The curve text writes the coefficients from index 4 down to 0 with %.20f. 0.1 therefore
    // prints as the nearest double, 0.10000000000000001000.
    const double coeffs[5] = {1.5, 0.1, 0.0, -2.5e-7, 1e-12};
    QCOMPARE(QByteArray::fromStdString(bayerNrCurveText(points, coeffs)),
             QByteArray("xdata = [ 1000 2000 ];\n"
                        "ydata = [ 5 7 ];\n"
                        "scatter(xdata,ydata);\n"
                        "coeff=[0.00000000000100000000 -0.00000025000000000000 0.00000000000000000000 "
                        "0.10000000000000001000 1.50000000000000000000 ];\n"
                        "z=polyval(coeff,xdata)\n"
                        "plot(xdata,ydata,'r*',xdata,z,'b');\n"));

    BayerNrCalibContext ctx;
    NoiseCalibInput in;
    in.rawBitDepth = 12;
    // maxIso 200 gives three columns: iso50, iso100 and iso200.
    in.maxIso = 200;
    QTemporaryDir dir;
    QVERIFY(bayerNrCalibInit(&ctx, &in, dir.path()));
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 16; ++j)
            ctx.sigma[k][j] = 87 + 10 * k + j + 0.9; // written truncated
    const QByteArray table = "iso50  iso100  iso200  \n"
                             "512   87    97    107    \n"
                             "1024   88    98    108    \n"
                             "1536   89    99    109    \n"
                             "2048   90    100    110    \n"
                             "3072   91    101    111    \n"
                             "4096   92    102    112    \n"
                             "5120   93    103    113    \n"
                             "6144   94    104    114    \n"
                             "7168   95    105    115    \n"
                             "8192   96    106    116    \n"
                             "9216   97    107    117    \n"
                             "10240   98    108    118    \n"
                             "11264   99    109    119    \n"
                             "12288   100    110    120    \n"
                             "13312   101    111    121    \n"
                             "14336   102    112    122    \n";
    // The same table is written under two names, separated by four newlines.
    QCOMPARE(QByteArray::fromStdString(bayerNrParamsText(&ctx)),
             "sw_bayernr_filter_sigma\n" + table + "\n\n\n\nsw_bayertnr_sigma\n" + table);
}

void TestBayerNrCalib::resultFilesOfThreeIsos()
{
    QTemporaryDir dir;
    Run run;
    QVector<NoiseCalibInput> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.append(rampInput(256, 48, 10, 0.03 * (i + 1), uint64_t(40 + i), 900.0));
    runIsos(run, {50, 100, 200}, inputs, {}, dir.path());
    QVERIFY2(run.ok, qPrintable(run.ctx.error));

    const QByteArray params = readAll(dir.filePath("bayernr_params.dat"));
    QCOMPARE(params, QByteArray::fromStdString(bayerNrParamsText(&run.ctx)));
    QVERIFY(!params.contains('\r'));
    QCOMPARE(params.count("iso50  iso100  iso200  \n"), 2);
    QVERIFY(params.contains("\n\n\n\nsw_bayertnr_sigma\n"));
    // Each block has a name line, an ISO header and 16 rows, which makes 18 lines. Two blocks and
    // the four blank-line newlines give 40.
    QCOMPARE(params.count('\n'), 2 * 18 + 4);

    // curve.dat belongs to the last ISO
    const QByteArray curve = readAll(dir.filePath("curve.dat"));
    QCOMPARE(curve, QByteArray::fromStdString(bayerNrCurveText(bayerNrMeanPoints(&run.ctx, 2), run.ctx.coeffs[2])));
    // Coefficient 4 is written first, in %.20f form.
    QVERIFY(curve.contains(QByteArray::fromStdString(cformat("%.20f ", run.ctx.coeffs[2][4]))));
    bayerNrCalibClose(&run.ctx, &inputs[0]);
    // Closing releases the accumulated bins.
    QVERIFY(run.ctx.counts[0].empty());
}

QTEST_GUILESS_MAIN(TestBayerNrCalib)
#include "tst_bayernrcalib.moc"
