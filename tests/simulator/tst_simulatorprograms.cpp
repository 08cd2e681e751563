// Our ISP simulator and report converter, run as the calibration tool runs them, and
// their pipeline stages on synthetic raws with known answers.
#include "ConfigDat.h"
#include "FileSizeLimit.h"
#include "IspPipeline.h"
#include "SimulatorPrograms.h"
#include "StopToken.h"
#include "WorkerThreads.h"

#include <QFile>
#include <QScopeGuard>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QTest>

#include <opencv2/imgproc.hpp>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TONVIX_ALLOCATION_HOOKS
#include <sys/mman.h>
#include <unistd.h>
// The sanitizer runtimes' allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void *, size_t),
                                                         void (*onFree)(const volatile void *));
#endif

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBits = 10;
// The configuration's black level is on a 12-bit scale, and greyRaw divides it by 4 for the 10-bit
// samples.
constexpr int kBlack12 = 256;          // 64 at 10 bits
constexpr int kRedGain1024 = 1536;     // 1.5
constexpr int kBlueGain1024 = 2048;    // 2.0
// Tolerance of the simulator's luma against the documented formula, in codes.
constexpr int kLumaTolerance = 1;

// parseSimRawName reads this as 1920 by 1080, 10 bits, Bayer field 3 and a red gain of 1536,
// matching the constants above. The blue gain of 2048 follows it.
const char *kRawName = "1xnormLsinglehcg_1920_1080_10_3_100_33_1536_2048_1024_1024.raw";

// The 45 gamma inputs of the configuration and a 1/2.2 curve through them.
QString gammaRows()
{
    // There is one knot at 0, then 8 steps of 1, then 4 steps each of 2, 4, ..., 512. That gives 1
    // + 8 + 36 = 45 knots, and x ends at 8 + 4 × 1022 = 4096.
    QStringList x, y;
    double pos = 0;
    const double steps[][2] = {{1, 8}, {2, 4}, {4, 4}, {8, 4}, {16, 4}, {32, 4}, {64, 4}, {128, 4}, {256, 4}, {512, 4}};
    x << "0";
    y << "0";
    for (const auto &s : steps)
        for (int i = 0; i < int(s[1]); ++i) {
            pos += s[0];
            x << QString::number(pos);
            // Each y is 4095 × (x / 4095)^(1/2.2), rounded.
            y << QString::number(std::round(4095.0 * std::pow(pos / 4095.0, 1 / 2.2)));
        }
    // The result is two lines, each ending in a space like the configuration rows. splitConfigLine
    // drops that space again.
    return x.join(' ') + " \n" + y.join(' ') + " \n";
}

double gammaOf(double code12)
{
    // the same knots, interpolated as the README says
    static std::vector<double> xs, ys;
    if (xs.empty()) {
        const QStringList lines = gammaRows().split('\n');
        for (const QString &v : splitConfigLine(lines.at(0)))
            xs.push_back(v.toDouble());
        for (const QString &v : splitConfigLine(lines.at(1)))
            ys.push_back(v.toDouble());
    }
    // The first segment whose upper knot is at least code12 is linearly interpolated. For example,
    // 9 lies halfway between knots 8 and 10. Values beyond the last knot return its y.
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        if (code12 <= xs[i + 1])
            return ys[i] + (code12 - xs[i]) / (xs[i + 1] - xs[i]) * (ys[i + 1] - ys[i]);
    return ys.back();
}

QByteArray configText(bool withCcmRow)
{
    // The pipeline table has 9 rows (a header row plus 8 stages) of 5 columns. The black level is
    // 256 on every channel. awb_parameter holds one light A row and one D65 row, and the D65 row
    // repeats the 1536 and 2048 gains of kRawName.
    QByteArray text = "title \"PipeLine\"\r\n\r\ntable \"pipeline\" \"string\" 9 5 0 0\r\n"
                      "module pipeline_en version dbgpng dbgyuv \r\n"
                      "BLC enable V1 close close\r\nDPC enable V1 close close\r\nAWBG enable V1 close close\r\n"
                      "ZVDM enable V1 close close\r\nCTK enable V1 close close\r\nZVGAMMA enable V1 close close\r\n"
                      "CSM enable V1 close close\r\nCONV422 enable V1 close open\r\n\r\n"
                      "title \"BLC\"\r\n\r\ntable \"black_level\" \"int\" 4 2 0 1\r\n"
                      "R_BLACK_LEVEL 256\r\nGR_BLACK_LEVEL 256\r\nGB_BLACK_LEVEL 256\r\nB_BLACK_LEVEL 256\r\n\r\n"
                      "title \"CCM\"\r\n\r\ntable \"awb_parameter\" \"int\" 2 5 0 1\r\n"
                      "A 1000 1024 1024 3000\r\nD65 1536 1024 1024 2048\r\n";
    // Two rows means the header plus one D65_100 matrix row. Each of its three matrix rows sums to
    // 20 − 10 − 10 = 0 and is followed by three zeros.
    if (withCcmRow)
        text += "table \"regCoeff\" \"int\" 2 13 1 1\r\n\"light_type\" \"regCoeff0\"\r\n"
                "D65_100 20 -10 -10 -10 20 -10 -10 -10 20 0 0 0\r\n\r\n";
    else
        text += "table \"regCoeff\" \"int\" 1 13 1 1\r\n\"light_type\" \"regCoeff0\"\r\n\r\n";
    text += "title \"ZVGAMMA\"\r\n\r\ntable \"gamma_table\" \"int\" 2 45 0 0\r\n";
    // The gamma rows get CR LF endings like the rest of the text.
    text += gammaRows().replace("\n", "\r\n").toLatin1();
    return text;
}

// Four grey patches side by side, grey after the name's gains: R and B darker by the gains.
QByteArray greyRaw(const int greens[4], double noiseSigma, unsigned seed)
{
    // The samples are 10-bit. Each patch is kWidth / 4 = 480 columns wide.
    cv::Mat raw(kHeight, kWidth, CV_16UC1);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, noiseSigma);
    const double black = kBlack12 / 4.0;
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) {
            const double g = greens[c / (kWidth / 4)];
            const int ch = ispBayerChannel(3, r, c); // RGGB
            // R and B sites are pulled towards black by 1024 / gain, so that the name's gains
            // bring them back to the green level. For example, with g = 300 and black 64: R = 64 +
            // 236 / 1.5 ≈ 221 and B = 64 + 236 / 2 = 182.
            double v = g;
            if (ch == 0)
                v = black + (g - black) * 1024.0 / kRedGain1024;
            else if (ch == 3)
                v = black + (g - black) * 1024.0 / kBlueGain1024;
            if (noiseSigma > 0)
                v += noise(random);
            // Noise is added before rounding, and the result is clamped to 0..1023.
            raw.at<uint16_t>(r, c) = uint16_t(std::min(1023.0, std::max(0.0, std::round(v))));
        }
    // Two bytes per sample, row after row, in host byte order.
    return QByteArray(reinterpret_cast<const char *>(raw.data), int(raw.total() * 2));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // This is true only when the open succeeds and write reports every byte written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that can not be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The standard deviation of luma in the middle of a patch.
double lumaDeviation(const QByteArray &nv16, int patch)
{
    std::vector<double> v;
    // The window spans rows 300..699 and 200 columns starting 100 into the patch, for 80 000
    // samples. They come from the Y plane, the first kWidth × kHeight bytes of the NV16 frame.
    const int x0 = patch * (kWidth / 4) + 100;
    for (int r = 300; r < 700; ++r)
        for (int c = x0; c < x0 + 200; ++c)
            v.push_back(uchar(nv16.at(r * kWidth + c)));
    double mean = 0, sq = 0;
    for (double x : v)
        mean += x;
    mean /= v.size();
    for (double x : v)
        sq += (x - mean) * (x - mean);
    // This is the population deviation: it divides by the count, not the count minus one.
    return std::sqrt(sq / v.size());
}

// Writes an executable script as one of the simulator programs into a folder and points the
// program lookup at that folder. The script's path, empty when it could not be written.
QString installFakeProgram(const QTemporaryDir &folder, const char *name, const QByteArray &script)
{
    const QString path = folder.filePath(QLatin1String(name));
    if (!writeFile(path, script)
        || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    // This sets the variable for the whole test process. init and cleanup unset it, so each test
    // starts with the default lookup.
    qputenv("TONVIX_SIMULATOR_DIR", folder.path().toLocal8Bit());
    return path;
}

#ifdef TONVIX_ALLOCATION_HOOKS
// Counts the allocations made by processes forked from this one, while it is installed.
class ChildAllocations
{
public:
    ChildAllocations()
    {
        // The counter lives in shared anonymous memory, so a forked child increments the very
        // integer that the parent later reads.
        void *shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        // The counter and the parent pid are static because the hooks are plain function pointers
        // with no context of their own. If mmap fails, sCount stays null, the hooks are never
        // installed and count() reports −1.
        sCount = new (shared) std::atomic<int>(0);
        sParent = ::getpid();
        mInstalled = __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onFree) != 0;
    }
    ~ChildAllocations()
    {
        // The hooks are removed before the memory they write to is unmapped.
        if (mInstalled)
            __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
        if (sCount)
            ::munmap(sCount, sizeof(std::atomic<int>));
        sCount = nullptr;
    }
    bool isInstalled() const { return mInstalled; }
    int count() const { return sCount ? sCount->load() : -1; }

private:
    static void onAllocation(const volatile void *, size_t)
    {
        // Only allocations in a process whose pid differs from the installer's are counted, which
        // means those in forked children.
        if (sCount && ::getpid() != sParent)
            sCount->fetch_add(1);
    }
    // Frees are not counted.
    static void onFree(const volatile void *) {}
    static inline std::atomic<int> *sCount = nullptr;
    static inline pid_t sParent = 0;
    bool mInstalled = false;
};
#endif

} // namespace

// Each test gets a fresh temporary folder from init. cleanup restores the working folder and
// removes the temporary one.
class TestSimulatorPrograms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rawNames_data();
    void rawNames();
    void greyPatchesFollowTheDocumentedPipeline();
    void moreRawNoiseGivesMoreLumaNoise();
    void simulatorModeAlsoWritesAPicture();
    void refusals_data();
    void refusals();
    void colourMatrixIsChosenByTheRawsGains();
    void demosaicKeepsColoursForEveryPattern_data();
    void demosaicKeepsColoursForEveryPattern();
    void defectPixelBecomesItsNeighboursMedian();
    void converterWritesEscapedXhtml();
    void outputsOnAFullDiskKeepTheOldFiles();
    void programPastItsDeadlineIsKilled();
    void stoppedRunIsKilled();
    void missingProgramIsReported();
    void converterStartsDetachedFromAWorker();
    void converterThatCanNotRunIsReported();
    void programEndedBySignalIsNotFinished_data();
    void programEndedBySignalIsNotFinished();
    void endedRunLeavesNoProcessOfItsOwn_data();
    void endedRunLeavesNoProcessOfItsOwn();
    void programThatLeftItsGroupKeptRunning_data();
    void programThatLeftItsGroupKeptRunning();
    void finishedRunLeftItsChildrenRunning_data();
    void finishedRunLeftItsChildrenRunning();
    void converterLeavesNoZombie();

private:
    QTemporaryDir *mDir = nullptr;
    QString mOldCurrent;
    // This folder holds config.dat and is passed to the simulator as its configuration argument.
    QString config() const { return mDir->filePath("simulator/config"); }
    // Runs the simulator on a raw with the test configuration, a 60 s deadline and a StopToken
    // that is never stopped.
    SimulatorPrograms::RunResult run(const QString &raw, const QString &mode = "d2070");
};

void TestSimulatorPrograms::init()
{
    mDir = new QTemporaryDir;
    QVERIFY(mDir->isValid());
    mOldCurrent = QDir::currentPath();
    // Every test starts from the configuration without a matrix row. Tests that need other text
    // overwrite config.dat.
    QVERIFY(QDir().mkpath(config()));
    QVERIFY(writeFile(config() + "/config.dat", configText(false)));
    // The working folder becomes the temporary one, and the tests look for the simulator's result
    // folder under it.
    QDir::setCurrent(mDir->path());
    qunsetenv("TONVIX_SIMULATOR_DIR");
}

void TestSimulatorPrograms::cleanup()
{
    // The old working folder is restored before the temporary folder that is current is deleted.
    QDir::setCurrent(mOldCurrent);
    qunsetenv("TONVIX_SIMULATOR_DIR");
    delete mDir;
    mDir = nullptr;
}

SimulatorPrograms::RunResult TestSimulatorPrograms::run(const QString &raw, const QString &mode)
{
    return SimulatorPrograms::runSimulator(SimulatorPrograms::simulatorArguments(raw, config(), mode), StopToken(), 60000);
}

void TestSimulatorPrograms::rawNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("redGain");
    // Only the file name counts, so the underscore in the folder "b_c" does not disturb the
    // fields.
    QTest::newRow("normalised") << QString(kRawName) << true << 1920 << 1536;
    QTest::newRow("with folder") << QString("/a/b_c/2xhighLmultiplelcg_640_480_12_0_200_10_1025_1000_1024_1024.raw")
                                 << true << 640 << 1025;
    QTest::newRow("captured, never normalised")
        << QString("derad_imx_D65_1920_1080_10bpp_1.0x_0.033s_hcg_normL_single_20260101.raw") << false << 0 << 0;
    // The ten numbers alone are refused, because a leading field is needed before them.
    QTest::newRow("ten fields only") << QString("1920_1080_10_3_100_33_1536_2048_1024_1024.raw") << false << 0 << 0;
    // The rows that follow each break one rule: the last field must be 1024, the bits must be in
    // range, the Bayer field must stay below 4, and the width must be even and not huge. A zero
    // gain is refused too.
    QTest::newRow("last not 1024") << QString("x_1920_1080_10_3_100_33_1536_2048_1024_1000.raw") << false << 0 << 0;
    QTest::newRow("bits 20") << QString("x_1920_1080_20_3_100_33_1536_2048_1024_1024.raw") << false << 0 << 0;
    QTest::newRow("bayer 4") << QString("x_1920_1080_10_4_100_33_1536_2048_1024_1024.raw") << false << 0 << 0;
    QTest::newRow("odd width") << QString("x_1921_1080_10_3_100_33_1536_2048_1024_1024.raw") << false << 0 << 0;
    QTest::newRow("huge") << QString("x_100000_1080_10_3_100_33_1536_2048_1024_1024.raw") << false << 0 << 0;
    QTest::newRow("zero gain") << QString("x_1920_1080_10_3_100_33_0_2048_1024_1024.raw") << false << 0 << 0;
}

void TestSimulatorPrograms::rawNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(int, width);
    QFETCH(int, redGain);
    SimRawName parsed;
    QCOMPARE(parseSimRawName(name, &parsed), ok);
    // The fields are only compared for a name that was accepted.
    if (ok) {
        QCOMPARE(parsed.width, width);
        QCOMPARE(parsed.redGain1024, redGain);
    }
}

void TestSimulatorPrograms::greyPatchesFollowTheDocumentedPipeline()
{
    const int greens[4] = {100, 300, 600, 1000};
    const QString raw = mDir->filePath(kRawName);
    QVERIFY(writeFile(raw, greyRaw(greens, 0, 1)));
    const auto result = run(raw);
    QVERIFY2(result.ok(), qPrintable(result.message));
    const QByteArray yuv = readFile(mDir->filePath(QString("result/") + kRawName + "_conv422_422SP_8b.yuv_d2070.yuv"));
    QCOMPARE(yuv.size(), kWidth * kHeight * 2);
    for (int p = 0; p < 4; ++p) {
        // README: n = (g - black) / (full - black); Y = round(gamma(round(n * 4095)) * 255 / 4095)
        const double black = kBlack12 / 4.0;
        // Worked example for patch 1: n = 236 / 959 ≈ 0.246 and round(n × 4095) = 1008.
        // Interpolating between the knots 896 and 1024 gives about 2165, and 2165 × 255 / 4095 ≈
        // 135.
        const double n = (greens[p] - black) / (1023.0 - black);
        const int expectedY = int(std::lround(gammaOf(std::round(n * 4095)) * 255.0 / 4095.0));
        // This samples the middle row, 240 columns into each 480-wide patch.
        const int row = 540, col = p * (kWidth / 4) + 240;
        const int y = uchar(yuv.at(row * kWidth + col));
        // The chroma plane follows the Y plane with U and V interleaved. Because col is even, U is
        // at col and V at col + 1.
        const int u = uchar(yuv.at(kWidth * kHeight + row * kWidth + col));
        const int v = uchar(yuv.at(kWidth * kHeight + row * kWidth + col + 1));
        QVERIFY2(std::abs(y - expectedY) <= kLumaTolerance, qPrintable(QString("patch %1: Y %2, expected %3").arg(p).arg(y).arg(expectedY)));
        // Since R and B were divided by the gains the name carries, a grey patch should come out
        // with chroma near 128.
        QVERIFY2(std::abs(u - 128) <= 1 && std::abs(v - 128) <= 1, qPrintable(QString("patch %1: U %2 V %3").arg(p).arg(u).arg(v)));
    }
    // only the result folder was written to
    QCOMPARE(QDir(mDir->filePath("result")).entryList(QDir::Files).size(), 1);
}

void TestSimulatorPrograms::moreRawNoiseGivesMoreLumaNoise()
{
    const int greens[4] = {300, 300, 300, 300};
    double deviation[2];
    for (int k = 0; k < 2; ++k) {
        const QString raw = mDir->filePath(kRawName);
        // The same raw name is rewritten with sigma 2 and then 8, using the same seed, and every
        // patch is at 300.
        QVERIFY(writeFile(raw, greyRaw(greens, k == 0 ? 2.0 : 8.0, 7)));
        QVERIFY(run(raw).ok());
        deviation[k] = lumaDeviation(readFile(mDir->filePath(QString("result/") + kRawName + "_conv422_422SP_8b.yuv_d2070.yuv")), 1);
    }
    // Four times the raw noise must give more than twice the luma deviation in patch 1.
    QVERIFY2(deviation[1] > 2 * deviation[0], qPrintable(QString("%1 vs %2").arg(deviation[0]).arg(deviation[1])));
}

void TestSimulatorPrograms::simulatorModeAlsoWritesAPicture()
{
    const int greens[4] = {100, 300, 600, 1000};
    const QString raw = mDir->filePath(kRawName);
    QVERIFY(writeFile(raw, greyRaw(greens, 0, 1)));
    // In the d2070_simulator mode, a PNG named after the raw is written beside the YUV file.
    QVERIFY(run(raw, "d2070_simulator").ok());
    // the picture is the frame the YUV holds: of its size, and of the luma of each
    // of the four patches
    QImage picture;
    QVERIFY(picture.load(mDir->filePath(QString("result/") + kRawName + ".png"), "PNG"));
    QCOMPARE(picture.size(), QSize(kWidth, kHeight));
    const QByteArray yuv = readFile(mDir->filePath(QString("result/") + kRawName + "_conv422_422SP_8b.yuv_d2070.yuv"));
    QCOMPARE(yuv.size(), kWidth * kHeight * 2);
    double previous = -1;
    for (int patch = 0; patch < 4; ++patch) {
        double pictureLuma = 0, yuvLuma = 0;
        int n = 0;
        const int x0 = patch * (kWidth / 4) + 100;
        // Every 7th row and column of the window is sampled. The picture's grey level must lie
        // within 6 of the YUV luma and rise by more than 10 from one patch to the next.
        for (int r = 300; r < 700; r += 7)
            for (int c = x0; c < x0 + 200; c += 7, ++n) {
                pictureLuma += qGray(picture.pixel(c, r));
                yuvLuma += uchar(yuv.at(r * kWidth + c));
            }
        pictureLuma /= n;
        yuvLuma /= n;
        QVERIFY2(std::abs(pictureLuma - yuvLuma) < 6,
                 qPrintable(QString("patch %1: picture %2, YUV %3").arg(patch).arg(pictureLuma).arg(yuvLuma)));
        QVERIFY2(pictureLuma > previous + 10, qPrintable(QString("patch %1: %2 after %3").arg(patch).arg(pictureLuma).arg(previous)));
        previous = pictureLuma;
    }
}

void TestSimulatorPrograms::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("exitCode");
    // The exit codes are 2 for a name that does not parse, 3 for a size other than width × height
    // × 2, and 4 for a pipeline table that is missing or declares 27 rows but holds one.
    QTest::newRow("layout-A name") << "derad_imx_D65_1920_1080_10bpp_1.0x_0.033s_hcg_normL_single_1.raw"
                                   << kWidth * kHeight * 2 << configText(false) << 2;
    QTest::newRow("one byte short") << QString(kRawName) << kWidth * kHeight * 2 - 1 << configText(false) << 3;
    QTest::newRow("one byte long") << QString(kRawName) << kWidth * kHeight * 2 + 1 << configText(false) << 3;
    QTest::newRow("no pipeline") << QString(kRawName) << kWidth * kHeight * 2 << QByteArray("title \"BLC\"\n") << 4;
    QTest::newRow("truncated table") << QString(kRawName) << kWidth * kHeight * 2
                                     << QByteArray("title \"PipeLine\"\ntable \"pipeline\" \"string\" 27 5 0 0\nBLC enable V1 close close\n")
                                     << 4;
}

void TestSimulatorPrograms::refusals()
{
    QFETCH(QString, name);
    QFETCH(int, bytes);
    QFETCH(QByteArray, config);
    QFETCH(int, exitCode);
    QVERIFY(writeFile(this->config() + "/config.dat", config));
    const QString raw = mDir->filePath(name);
    // The raw is filled with zero bytes; only its size and name matter here.
    QVERIFY(writeFile(raw, QByteArray(bytes, '\0')));
    const auto result = run(raw);
    // A refused input is still a process that finished with an exit code, not a crash.
    QCOMPARE(int(result.status), int(SimulatorPrograms::RunResult::Finished));
    QCOMPARE(result.exitCode, exitCode);
    // No output of any kind is left in the result folder.
    QVERIFY(QDir(mDir->filePath("result")).entryList(QDir::Files).isEmpty());
}

void TestSimulatorPrograms::colourMatrixIsChosenByTheRawsGains()
{
    ConfigDat config;
    // This test runs in-process with no program involved, and parses without an error string.
    QVERIFY(parseConfigDat(configText(true), &config, nullptr));
    SimRawName name;
    QVERIFY(parseSimRawName(kRawName, &name));
    IspSettings settings;
    QString error;
    // The name's gains 1536 and 2048 match the D65 row of awb_parameter, which selects the D65_100
    // row. Each coefficient is divided by 128 and added to the identity.
    QVERIFY2(ispSettingsFromConfig(config, name, &settings, &error), qPrintable(error));
    QCOMPARE(settings.ccmRow, QStringLiteral("D65_100"));
    QCOMPARE(settings.ccm[0], 1.0 + 20 / 128.0);
    QCOMPARE(settings.ccm[1], -10 / 128.0);
    // far from D65: the A light has no matrix row, the identity stays
    name.redGain1024 = 1000;
    name.blueGain1024 = 3000;
    QVERIFY(ispSettingsFromConfig(config, name, &settings, &error));
    QCOMPARE(settings.ccmRow, QString());
    QCOMPARE(settings.ccm[0], 1.0);
    // a grey pixel stays grey under a matrix whose rows sum to one
    cv::Mat grey(2, 2, CV_32FC3, cv::Scalar(0.25, 0.25, 0.25));
    // The gains go back to D65, so that the matrix with rows of 1 + 20/128 − 10/128 − 10/128 = 1
    // is the one applied.
    name.redGain1024 = 1536;
    name.blueGain1024 = 2048;
    QVERIFY(ispSettingsFromConfig(config, name, &settings, &error));
    ispColourMatrix(grey, settings);
    // The comparison is exact: 0.25 times each row still sums to exactly 0.25 in float.
    QCOMPARE(grey.at<cv::Vec3f>(0, 0)[0], 0.25f);
}

void TestSimulatorPrograms::demosaicKeepsColoursForEveryPattern_data()
{
    QTest::addColumn<int>("pattern");
    for (int p = 0; p < 4; ++p)
        QTest::newRow(qPrintable(QString::number(p))) << p;
}

void TestSimulatorPrograms::demosaicKeepsColoursForEveryPattern()
{
    // Patterns 0..3 are tried, each with only the channel-0 sites lit.
    QFETCH(int, pattern);
    // a red field: only the R sites lit
    cv::Mat bayer(16, 16, CV_32F);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            bayer.at<float>(r, c) = ispBayerChannel(pattern, r, c) == 0 ? 0.8f : 0.0f;
    // Both demosaic paths are checked. The sample at (8, 8) is far from the borders, and in BGR
    // order index 2 is red.
    for (bool openCv : {true, false}) {
        const cv::Mat bgr = ispDemosaic(bayer, pattern, openCv);
        const cv::Vec3f px = bgr.at<cv::Vec3f>(8, 8);
        QVERIFY2(px[2] > 0.7f && px[0] < 0.05f && px[1] < 0.05f,
                 qPrintable(QString("pattern %1 %2: %3 %4 %5").arg(pattern).arg(openCv).arg(px[0]).arg(px[1]).arg(px[2])));
    }
}

void TestSimulatorPrograms::defectPixelBecomesItsNeighboursMedian()
{
    // The values run from 0.20 to 0.24 in a smooth pattern of period 5.
    cv::Mat bayer(12, 12, CV_32F);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c)
            bayer.at<float>(r, c) = 0.2f + 0.01f * float((r * 7 + c * 3) % 5);
    cv::Mat expected = bayer.clone();
    bayer.at<float>(6, 6) = 1.0f;   // hot
    bayer.at<float>(0, 0) = 0.0f;   // dead, in the corner
    ispDefectPixels(bayer);
    // The eight same-colour neighbours sit two samples away. Their median is the mean of the two
    // middle values once sorted.
    std::vector<float> n = {expected.at<float>(4, 4), expected.at<float>(4, 6), expected.at<float>(4, 8),
                            expected.at<float>(6, 4), expected.at<float>(6, 8), expected.at<float>(8, 4),
                            expected.at<float>(8, 6), expected.at<float>(8, 8)};
    std::sort(n.begin(), n.end());
    QCOMPARE(bayer.at<float>(6, 6), 0.5f * (n[3] + n[4]));
    // The corner has fewer same-colour neighbours, so it is only checked to be raised.
    QVERIFY(bayer.at<float>(0, 0) > 0.15f);
    // ordinary samples stay as they were
    QCOMPARE(bayer.at<float>(5, 5), expected.at<float>(5, 5));
    QCOMPARE(bayer.at<float>(6, 7), expected.at<float>(6, 7));
}

void TestSimulatorPrograms::converterWritesEscapedXhtml()
{
    // The angle brackets and ampersands sit in a title, in quoted header cells and in a quoted
    // register value. The file has three tables and a register under two titles.
    const QByteArray text = "title \"A<&>\"\n\ntable \"t1\" \"int\" 2 2 1 0\n\"x<\" \"y&\"\n1 2\n\n"
                            "table \"t2\" \"int\" 1 1 0 0\n5\n\nregister \"r\" \"int\"\n\"<&>\"\n\n"
                            "title \"B\"\ntable \"t3\" \"float\" 1 1 0 0\n0.0\n";
    QVERIFY(writeFile(config() + "/config.dat", text));
    QVERIFY(SimulatorPrograms::startReportConverter(config() + "/config.dat", config() + "/config.html"));
    // The converter runs detached, so the test polls for its output for up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(config() + "/config.html"), 20000);
    const QByteArray html = readFile(config() + "/config.html");
    QXmlStreamReader xml(html);
    int tables = 0, sections = 0;
    QStringList cells;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("table") &&
            xml.attributes().value("class") == QLatin1String("tbl"))
            ++tables;
        if (xml.isStartElement() && xml.name() == QLatin1String("h2"))
            ++sections;
        if (xml.isStartElement() && (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")))
            cells << xml.readElementText();
    }
    // The page parses as XML only if every <, & and > was escaped.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Only the three tables count as class "tbl"; the register does not add one.
    QCOMPARE(tables, 3);
    QCOMPARE(sections, 2);
    // Header cells lose their quotes, while the register value is shown with the quotes it was
    // written with.
    QVERIFY(cells.contains("x<"));
    QVERIFY(cells.contains("\"<&>\""));
    QVERIFY(!html.contains("\"x<\""));
}

// The programs' last buffered bytes fail (the limit passes to the child): each reports
// that it can not write, and the files of an earlier run stay as they were.
void TestSimulatorPrograms::outputsOnAFullDiskKeepTheOldFiles()
{
    const QString html = config() + "/config.html";
    QVERIFY(writeFile(html, "old report"));
    const QString raw = mDir->filePath(kRawName);
    const int greens[4] = {100, 300, 600, 1000};
    QVERIFY(writeFile(raw, greyRaw(greens, 0, 1)));
    QVERIFY(QDir().mkpath(mDir->filePath("result")));
    const QString png = mDir->filePath(QString("result/") + kRawName + ".png");
    QVERIFY(writeFile(png, "old picture"));
    SimulatorPrograms::RunResult converter, simulator;
    {
        // Both programs run inside the block where the limit object lives. The old report and
        // picture were written before it.
        FileSizeLimit full(100);
        QVERIFY(full.isSet());
        // The converter is run and waited on directly, with the arguments "-go" "1" and an empty
        // working folder.
        converter = SimulatorPrograms::runProgram(SimulatorPrograms::reportConverterProgram(),
                                                  {config() + "/config.dat", html, "-go", "1"}, StopToken(), 60000,
                                                  QString());
        simulator = run(raw, "d2070_simulator");
    }
    QCOMPARE(int(converter.status), int(SimulatorPrograms::RunResult::Finished));
    QCOMPARE(converter.exitCode, 5);
    QCOMPARE(readFile(html), QByteArray("old report"));
    QCOMPARE(int(simulator.status), int(SimulatorPrograms::RunResult::Finished));
    QCOMPARE(simulator.exitCode, 5);
    QCOMPARE(readFile(png), QByteArray("old picture"));
    // Only the old picture remains: no YUV file or partial file was left behind.
    QCOMPARE(QDir(mDir->filePath("result")).entryList(QDir::Files), QStringList{QString(kRawName) + ".png"});
}

void TestSimulatorPrograms::programPastItsDeadlineIsKilled()
{
    QTemporaryDir programs;
    // exec makes sleep the process the run waits on, instead of a shell.
    const QString fake = installFakeProgram(programs, SimulatorPrograms::kSimulatorName, "#!/bin/sh\nexec sleep 600\n");
    QVERIFY(!fake.isEmpty());
    const auto result = SimulatorPrograms::runSimulator({"x.raw", config(), "-s", "d2070"}, StopToken(), 200);
    QCOMPARE(int(result.status), int(SimulatorPrograms::RunResult::TimedOut));
    QVERIFY(result.message.contains("took longer than 200 ms"));
}

void TestSimulatorPrograms::stoppedRunIsKilled()
{
    QTemporaryDir programs;
    const QString fake = installFakeProgram(programs, SimulatorPrograms::kSimulatorName, "#!/bin/sh\nexec sleep 600\n");
    QVERIFY(!fake.isEmpty());
    // runSimulator is called without a deadline here. The stop is requested at once, and whether
    // it arrives before or after the program starts, the run must report Stopped.
    WorkerThreads threads;
    std::atomic<int> status{-1};
    const QString cfg = config();
    QVERIFY(threads.start(0, [&status, cfg](const StopToken &stop) {
        status = SimulatorPrograms::runSimulator({"x.raw", cfg, "-s", "d2070"}, stop).status;
    }));
    threads.requestStop(0);
    QVERIFY(threads.waitAll(-1)); // would wait the full 300 s deadline were the stop ignored
    QCOMPARE(status.load(), int(SimulatorPrograms::RunResult::Stopped));
}

void TestSimulatorPrograms::missingProgramIsReported()
{
    QTemporaryDir empty;
    // An empty folder as the lookup gives NotStarted for the simulator, and false from
    // startReportConverter.
    qputenv("TONVIX_SIMULATOR_DIR", empty.path().toLocal8Bit());
    const auto result = SimulatorPrograms::runSimulator({"x.raw", config(), "-s", "d2070"}, StopToken(), 1000);
    QCOMPARE(int(result.status), int(SimulatorPrograms::RunResult::NotStarted));
    QVERIFY(result.message.contains("missing"));
    QVERIFY(!SimulatorPrograms::startReportConverter("a", "b"));
}

// The converter runs detached, in a session of its own (a hang-up of our terminal does not
// reach it), its input and output on /dev/null, in the current folder, with the arguments
// given. Programs are started from worker threads, so the forked children, until their exec,
// must not allocate: an allocator lock another thread held at the fork is never released in
// the child, and the start would wait for ever. The sanitizers' allocation hook counts what
// the children allocate, in memory shared across the fork.
void TestSimulatorPrograms::converterStartsDetachedFromAWorker()
{
#ifdef TONVIX_ALLOCATION_HOOKS
    // The counter is installed before any fork, so every child is counted.
    ChildAllocations counter;
    QVERIFY(counter.isInstalled());
#endif
    QTemporaryDir programs;
    // The script records its session, working folder, three descriptors and arguments. It writes
    // to "$1.part" and then renames, so the test never reads a half-written file.
    const QString fake = installFakeProgram(programs, SimulatorPrograms::kConverterName, "#!/bin/sh\n"
                         "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
                         // the session: the fourth field after the command's closing parenthesis
                         "sid=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)\n"
                         "printf '%s\\n' \"$sid\" \"$PWD\" \"$in\" \"$out\" \"$err\" \"$@\" > \"$1.part\" && mv \"$1.part\" \"$1.args\"\n");
    QVERIFY(!fake.isEmpty());
    // Five detached starts and one waited run are all made from one worker thread.
    const int starts = 5;
    std::atomic<int> started{0};
    WorkerThreads threads;
    const QString folder = mDir->path();
    QVERIFY(threads.start(0, [&](const StopToken &) {
        for (int i = 0; i < starts; ++i)
            started += SimulatorPrograms::startReportConverter(folder + QStringLiteral("/run%1").arg(i), "b");
        const auto result = SimulatorPrograms::runProgram(fake, {folder + "/waited", "b"}, StopToken(), 60000, folder);
        // The waited run counts only if it finished with exit code 0.
        started += result.status == SimulatorPrograms::RunResult::Finished && result.exitCode == 0;
    }));
    QVERIFY(threads.waitAll(-1));
    QCOMPARE(started.load(), starts + 1);
    QVERIFY(QFile::exists(folder + "/waited.args"));
#ifdef TONVIX_ALLOCATION_HOOKS
    // Not one allocation happened in any child between its fork and its exec.
    QCOMPARE(counter.count(), 0);
#endif
    for (int i = 0; i < starts; ++i) {
        const QString args = folder + QStringLiteral("/run%1.args").arg(i);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args), 30000);
        QStringList lines = QString::fromLocal8Bit(readFile(args)).split('\n');
        bool isNumber = false;
        const qint64 session = lines.takeFirst().toLongLong(&isNumber);
        // A positive session different from ours shows that the converter was put in a session of
        // its own.
        QVERIFY2(isNumber && session > 0 && session != qint64(::getsid(0)),
                 qPrintable(QStringLiteral("the converter's session %1, ours %2").arg(session).arg(::getsid(0))));
        // The working folder is the test's current folder. startReportConverter appends "-go" "14"
        // after the two arguments, and the final newline leaves an empty last line.
        QCOMPARE(lines, QStringList({QDir::currentPath(), "/dev/null", "/dev/null", "/dev/null",
                                     folder + QStringLiteral("/run%1").arg(i), "b", "-go", "14", ""}));
    }
}

void TestSimulatorPrograms::converterThatCanNotRunIsReported()
{
    QTemporaryDir programs;
    // The interpreter does not exist, so the exec fails. startReportConverter must return false in
    // that case, not merely report that the fork succeeded.
    const QString fake = installFakeProgram(programs, SimulatorPrograms::kConverterName, "#!/no/such/interpreter\n");
    QVERIFY(!fake.isEmpty());
    QVERIFY(!SimulatorPrograms::startReportConverter("a", "b"));
}

void TestSimulatorPrograms::programEndedBySignalIsNotFinished_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("killed") << QByteArray("KILL");
    QTest::newRow("terminated") << QByteArray("TERM");
    QTest::newRow("segmentation fault") << QByteArray("SEGV");
}

// A simulator ended by a signal has no exit code: it is not a run that finished well.
void TestSimulatorPrograms::programEndedBySignalIsNotFinished()
{
    // The script signals itself before its exit 0 is reached.
    QFETCH(QByteArray, signal);
    QTemporaryDir programs;
    QVERIFY(!installFakeProgram(programs, SimulatorPrograms::kSimulatorName, "#!/bin/sh\nkill -" + signal + " $$\nexit 0\n")
                 .isEmpty());
    const auto result = SimulatorPrograms::runSimulator({"x.raw", config(), "-s", "d2070"}, StopToken(), 60000);
    // KILL, TERM and SEGV are all reported as Crashed.
    QCOMPARE(int(result.status), int(SimulatorPrograms::RunResult::Crashed));
    QVERIFY(!result.ok());
    QCOMPARE(result.message, QStringLiteral("zorvik_isp_simulator.exe crashed"));
}

namespace {

// Whether the process pid has ended: it is gone, or a zombie that only waits for its reaper.
bool processEnded(qint64 pid)
{
    // EPERM means the process still exists, so only ESRCH counts as gone.
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter comes two characters after the last ')'; the last one is used because the
    // command name may itself hold a ')'. A stat file that can not be read counts as ended.
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

} // namespace

void TestSimulatorPrograms::endedRunLeavesNoProcessOfItsOwn_data()
{
    QTest::addColumn<bool>("stopped"); // else it runs past its deadline
    QTest::newRow("stopped") << true;
    QTest::newRow("past its deadline") << false;
}

// A run stopped or past its deadline was killed, but what it had started went on, holding
// our output. The simulator and everything it started are ended, and it is reaped.
void TestSimulatorPrograms::endedRunLeavesNoProcessOfItsOwn()
{
    QFETCH(bool, stopped);
    QTemporaryDir programs;
    // The pid file is passed as the configuration argument, $2. The script writes its own pid and
    // that of its background sleep into it.
    const QString pids = mDir->filePath("pids");
    // the simulator starts a child of its own, notes both, and waits
    QVERIFY(!installFakeProgram(programs, SimulatorPrograms::kSimulatorName,
                                "#!/bin/sh\nsleep 600 &\necho $$ $! > \"$2.part\" && mv \"$2.part\" \"$2\"\nwait\n")
                 .isEmpty());
    QList<qint64> started;
    // Whatever was started is killed on any exit from the test, including a failed check.
    auto leftOver = qScopeGuard([&started] {
        for (qint64 pid : qAsConst(started))
            ::kill(pid_t(pid), SIGKILL);
    });
    std::atomic<int> status{-1};
    WorkerThreads threads;
    QVERIFY(threads.start(0, [&status, pids, stopped](const StopToken &stop) {
        // A stopped run has no deadline, and the stop is only requested once the pid file exists.
        // Otherwise the run has a 3 s deadline.
        status = SimulatorPrograms::runSimulator({"x.raw", pids, "-s", "d2070"}, stop, stopped ? -1 : 3000).status;
    }));
    if (stopped) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pids), 30000);
        threads.requestStop(0);
    }
    QVERIFY(threads.waitAll(-1));
    QCOMPARE(status.load(), int(stopped ? SimulatorPrograms::RunResult::Stopped : SimulatorPrograms::RunResult::TimedOut));
    if (!QFile::exists(pids))
        QSKIP("the simulator was ended before it started its child");
    for (const QByteArray &pid : readFile(pids).trimmed().split(' '))
        started << pid.toLongLong();
    QCOMPARE(started.size(), 2);
    // the simulator itself was reaped: no zombie of it is left
    QVERIFY(::kill(pid_t(started.at(0)), 0) != 0 && errno == ESRCH);
    // The child may linger briefly as a zombie until another process reaps it, which processEnded
    // accepts.
    QTRY_VERIFY2_WITH_TIMEOUT(processEnded(started.at(1)),
                              qPrintable(QStringLiteral("the simulator's child %1 is still running").arg(started.at(1))),
                              20000);
}

void TestSimulatorPrograms::programThatLeftItsGroupKeptRunning_data()
{
    QTest::addColumn<bool>("stopped"); // else it runs past its deadline
    QTest::newRow("stopped") << true;
    QTest::newRow("past its deadline") << false;
}

// A simulator that left the process group it was started in (for another group of its
// session, here ours) was not reached by the kill of its group: a stopped or timed-out run
// went on running. It is killed by its own process id too, and reaped.
void TestSimulatorPrograms::programThatLeftItsGroupKeptRunning()
{
    QFETCH(bool, stopped);
    // The stand-in leaves its group for this program's. Where this program is the first
    // process of a PID namespace it was not started in (unshare --pid --fork), its group
    // lies outside the namespace and reads as 0: the stand-in would take a group of its
    // own id, the one it is in already, and the run would show nothing.
    if (::getpgrp() == 0)
        QSKIP("this program's process group lies outside its PID namespace (it reads as 0), so the stand-in "
              "can not join it and never leaves its own group");
    QTemporaryDir programs;
    const QString pidFile = mDir->filePath("pid");
    // exec keeps the shell's pid. The program the macro names receives this test's process group
    // and the pid file, so it joins our group and records its pid.
    QVERIFY(!installFakeProgram(programs, SimulatorPrograms::kSimulatorName,
                                "#!/bin/sh\nexec '" + QByteArray(TONVIX_LEAVE_GROUP) + "' "
                                    + QByteArray::number(qint64(::getpgrp())) + " \"$2\"\n")
                 .isEmpty());
    qint64 pid = 0;
    auto leftOver = qScopeGuard([&pid] {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    });
    std::atomic<int> status{-1};
    WorkerThreads threads;
    QVERIFY(threads.start(0, [&status, pidFile, stopped](const StopToken &stop) {
        status = SimulatorPrograms::runSimulator({"x.raw", pidFile, "-s", "d2070"}, stop, stopped ? -1 : 3000).status;
    }));
    if (stopped) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 30000);
        threads.requestStop(0);
    }
    QVERIFY(threads.waitAll(-1));
    QCOMPARE(status.load(), int(stopped ? SimulatorPrograms::RunResult::Stopped : SimulatorPrograms::RunResult::TimedOut));
    if (!QFile::exists(pidFile))
        QSKIP("the simulator was ended before it left its group");
    // The recorded pid is the simulator's own, since the exec kept it.
    pid = readFile(pidFile).trimmed().toLongLong();
    QVERIFY(pid > 0);
    QTRY_VERIFY2_WITH_TIMEOUT(processEnded(pid),
                              qPrintable(QStringLiteral("the simulator %1 is still running").arg(pid)), 20000);
}

void TestSimulatorPrograms::finishedRunLeftItsChildrenRunning_data()
{
    QTest::addColumn<QByteArray>("end"); // how the simulator ends
    QTest::newRow("exit 0") << QByteArray("exit 0");
    QTest::newRow("exit 3") << QByteArray("exit 3");
    QTest::newRow("killed") << QByteArray("kill -KILL $$");
}

// A simulator that ended, well or not, left a child it had started running in its group
// while the run was reported done. What it left in its group is ended with it, before the
// run returns.
void TestSimulatorPrograms::finishedRunLeftItsChildrenRunning()
{
    QFETCH(QByteArray, end);
    QTemporaryDir programs;
    const QString pids = mDir->filePath("pids");
    QVERIFY(!installFakeProgram(programs, SimulatorPrograms::kSimulatorName,
                                "#!/bin/sh\nsleep 600 &\necho $$ $! > \"$2.part\" && mv \"$2.part\" \"$2\"\n" + end + "\n")
                 .isEmpty());
    qint64 child = 0;
    auto leftOver = qScopeGuard([&child] {
        if (child > 0)
            ::kill(pid_t(child), SIGKILL);
    });
    // The script ends at once, and its sleep is still running when the run returns.
    const auto result = SimulatorPrograms::runSimulator({"x.raw", pids, "-s", "d2070"}, StopToken(), 60000);
    const QList<QByteArray> started = readFile(pids).trimmed().split(' ');
    QCOMPARE(started.size(), 2);
    child = started.at(1).toLongLong();
    QVERIFY(child > 0);
    // Both exits count as Finished; the self-kill counts as Crashed.
    QCOMPARE(int(result.status), int(end == "exit 0" || end == "exit 3" ? SimulatorPrograms::RunResult::Finished
                                                                          : SimulatorPrograms::RunResult::Crashed));
    if (end == "exit 3")
        QCOMPARE(result.exitCode, 3);
    QVERIFY(::kill(pid_t(started.at(0).toLongLong()), 0) != 0 && errno == ESRCH); // reaped
    QTRY_VERIFY2_WITH_TIMEOUT(processEnded(child),
                              qPrintable(QStringLiteral("the simulator's child %1 is still running").arg(child)), 20000);
}

// "Save Html File" starts the converter on its own: once it has ended it is reaped, and no
// zombie of it stays while the program runs.
void TestSimulatorPrograms::converterLeavesNoZombie()
{
    QTemporaryDir programs;
    // The script writes its pid to its second argument.
    QVERIFY(!installFakeProgram(programs, SimulatorPrograms::kConverterName,
                                "#!/bin/sh\necho $$ > \"$2.part\" && mv \"$2.part\" \"$2\"\n")
                 .isEmpty());
    const QString pidFile = mDir->filePath("converter.pid");
    QVERIFY(SimulatorPrograms::startReportConverter(config() + "/config.dat", pidFile));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 30000);
    const qint64 pid = readFile(pidFile).trimmed().toLongLong();
    QVERIFY(pid > 0);
    // A zombie keeps its /proc entry, so the entry vanishing shows that the converter was reaped.
    QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)),
                              qPrintable(QStringLiteral("the converter %1 is not reaped").arg(pid)), 30000);
}

QTEST_GUILESS_MAIN(TestSimulatorPrograms)

#include "tst_simulatorprograms.moc"
