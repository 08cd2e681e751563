/*
 * Runs the AWB calibration on synthetic colour charts and checks what it returns, what it logs and
 * what it writes to disk, plus the numeric helpers it relies on. chartAt builds a chart whose grey
 * row (patches 18 to 23) sits at a chosen log-chroma point under known luminance weights, and
 * threeLights builds an input of three lights from such charts. Each test edits that input, runs
 * it through run(), which sends the chart file into one temporary directory, and reads the result
 * fields and the log lines gathered by Logged. The plane fit, grey-plane rotation and SVD helpers
 * are also checked on their own, the SVD against OpenCV.
 */
#include "AwbCalibration.h"
#include "FileSizeLimit.h"
#include "SpectralGreys.h"
#include "StandardOutput.h"
#include "XyLocusFit.h"
#include "log4qt/LoggerRepository.h"
#include "log4qt/PropertyConfigurator.h"

#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>

namespace {

// The weights sum to 1.0, so the grey built below has luma exactly equal to its grey level; the
// fit tests expect these values back to within 1e-3.
const double kTrueWeights[3] = {0.30, 0.42, 0.28};
// Grey-row brightness of patches 18..23, lightest first.
const double kGreyLevels[6] = {52000, 36000, 24000, 15000, 8500, 4000};

// A chart whose grey row lies at (u, v) = (log2 R/Y', log2 B/Y') under the true
// weights, with coloured patches that depend on the light.
ColorInfo chartAt(double u, double v, double tint = 0)
{
    ColorInfo info;
    // Coloured patches vary with the patch index and shift with u and v (red also with tint), so
    // they change with the light without lying on the grey locus.
    for (int p = 0; p < 24; ++p) {
        info.r[p] = float(9000 + 1400 * (p % 6) + 3000 * u + tint);
        info.g[p] = float(12000 + 900 * (p % 4) + 500 * (p / 6));
        info.b[p] = float(7000 + 1100 * (p % 5) + 3000 * v);
    }
    // Overwrites the grey row so that 0.30 R + 0.42 G + 0.28 B equals the level, making log2(R/Y')
    // exactly u. For example, u = 0.5, v = -0.375 and level 52000 give R ≈ 73539, B ≈ 40097 and G
    // ≈ 44550.
    for (int k = 0; k < 6; ++k) {
        const double y = kGreyLevels[k];
        const double r = std::exp2(u) * y, b = std::exp2(v) * y;
        info.r[18 + k] = float(r);
        info.b[18 + k] = float(b);
        info.g[18 + k] = float((y - kTrueWeights[0] * r - kTrueWeights[2] * b) / kTrueWeights[1]);
    }
    return info;
}

// The grey points move from A at (0.5, -0.375) through TL84 to D65 at (-0.3, 0.305). TL84 is the
// XY reference, no light is ignored, and each estimation slot names a different page light.
AwbCalibrationInput threeLights()
{
    AwbCalibrationInput in;
    in.lightNames = QStringList{"A", "TL84", "D65"};
    // Chart order must follow lightNames, since index 1 is TL84 throughout the tests.
    in.colorInfo = {chartAt(0.5, -0.375), chartAt(0.1, -0.035), chartAt(-0.3, 0.305)};
    in.xyRefLight = "TL84";
    in.xyIgnoreLight = "";
    in.tempDefaultLight = "A";
    in.spatialLight1 = "TL84";
    in.spatialLight2 = "D65";
    in.singleColorEstLights[0] = "A";
    in.singleColorEstLights[1] = "TL84";
    in.singleColorEstLights[2] = "D65";
    return in;
}

// Gathers every log line of a run in order. sink() captures this, so a Logged must outlive the run
// that uses its sink.
struct Logged
{
    QStringList lines;
    AwbLog sink()
    {
        return [this](const QString &line) { lines << line; };
    }
};

} // namespace

// m_dir lives as long as the test object, so every test writes into the same directory and runs
// through run() share one chart file.
class TestAwbCalibration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Takes the input by value and points the chart file into the temporary directory. Tests that
    // need another path call runAwbCalibration directly.
    AwbCalibrationResult run(AwbCalibrationInput in, Logged &log)
    {
        in.colorChartPath = m_dir.filePath("colorChartYUV.bin");
        return runAwbCalibration(in, log.sink());
    }

private slots:
    void greyGainsAndRoles()
    {
        AwbCalibrationInput in = threeLights();
        // TL84's patches 19 to 21 become (20000, 30000, 15000), which gives an R gain of
        // 30000/20000 = 1.5 and a B gain of 30000/15000 = 2. The exact values expected below mean
        // the gains depend only on these patches.
        for (int p : {19, 20, 21}) {
            in.colorInfo[1].r[p] = 20000;
            in.colorInfo[1].g[p] = 30000;
            in.colorInfo[1].b[p] = 15000;
        }
        Logged log;
        const AwbCalibrationResult res = run(in, log);
        QVERIFY2(res.ok, qPrintable(res.error));
        QCOMPARE(res.standardGains[0][1], 1.5f);
        QCOMPARE(res.standardGains[1][1], 1.0f);
        QCOMPARE(res.standardGains[2][1], 1.0f);
        QCOMPARE(res.standardGains[3][1], 2.0f);
        // Rows 0 and 3 of standardGains hold the R and B gains, and columns follow page order.
        // Day-low comes from TL84, day-high and target from D65, and night from A.
        QVERIFY(res.hasDayGainLow && res.hasDayGainHigh && res.hasNightGain);
        QCOMPARE(res.dayGainLow[0], 1.5f);
        QCOMPARE(res.dayGainLow[3], 2.0f);
        QCOMPARE(res.dayGainHigh[0], res.standardGains[0][2]);
        QCOMPARE(res.targetGain[3], res.standardGains[3][2]);
        QCOMPARE(res.nightGain[0], res.standardGains[0][0]);
        // Patch table: rounded means, (B, G, R).
        QCOMPARE(int(res.patchBgr[(1 * 24 + 19) * 3 + 2]), 20000);
        // The index is (light * 24 + patch) * 3 + channel, so this reads the blue channel of
        // TL84's patch 19.
        QCOMPARE(int(res.patchBgr[(1 * 24 + 19) * 3 + 0]), 15000);
        // The step lines must appear somewhere in the log, and the auxiliary-line message must be
        // the very last one.
        QVERIFY(log.lines.contains("->INFO(AWB): process rgb2yuv ok."));
        QVERIFY(log.lines.contains("->INFO(AWB): process calculate rgb2xy matrix ok."));
        QVERIFY(log.lines.contains("->INFO(AWB): process rgb2xy ok."));
        QCOMPARE(log.lines.last(), QString("->INFO(AWB): calculate yuv auxiliary line ok."));
    }

    // A run printed its XY matrix and weights on the standard output: they go to the
    // file log at debug level, and nowhere while that level is off.
    void matricesStayOffTheStandardOutput_data()
    {
        QTest::addColumn<bool>("debugLog");
        QTest::newRow("file log at debug level") << true;
        QTest::newRow("file log above debug level") << false;
    }
    void matricesStayOffTheStandardOutput()
    {
        QFETCH(bool, debugLog);
        // The file name carries the row's flag, so the two rows never read each other's file.
        const QString logFile = m_dir.filePath(QStringLiteral("awb-%1.log").arg(debugLog));
        // Routes the logger named File to a file appender at DEBUG or INFO. The pattern writes
        // only the message and a newline, so the file holds the run's text and nothing else.
        QVERIFY(Log4Qt::PropertyConfigurator::configureFromText(
            QStringLiteral("log4j.logger.File=%1, f\n"
                           "log4j.appender.f=org.apache.log4j.FileAppender\n"
                           "log4j.appender.f.File=%2\n"
                           "log4j.appender.f.layout.ConversionPattern=%m%n\n")
                .arg(debugLog ? "DEBUG" : "INFO", logFile)
                .toUtf8()));
        Logged log;
        AwbCalibrationResult res;
        // standardOutputOf returns whatever the call wrote to standard output, and the test
        // requires that to be nothing.
        const QByteArray out = standardOutputOf([&] { res = run(threeLights(), log); });
        // Flushes before the file is read, then resets so that later tests do not log into this
        // file.
        Log4Qt::LoggerRepository::instance().flushFiles();
        Log4Qt::PropertyConfigurator::resetConfiguration();
        QVERIFY2(res.ok, qPrintable(res.error));
        QCOMPARE(out, QByteArray());
        QFile file(logFile);
        // A file that was never created reads as an empty string, so the row with the level above
        // debug passes whether or not the appender made the file.
        const QString written = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        if (!debugLog) {
            QCOMPARE(written, QString());
            return;
        }
        // One line: the nine matrix entries and the three weights the run returned.
        QString expected = QStringLiteral("AWB XY matrix:");
        // rgb2TcsPara holds the three weights at 0 to 2 and the nine matrix entries at 3 to 11.
        // The log prints the matrix first, each value with six decimals.
        for (int i = 3; i < 12; ++i)
            expected += QStringLiteral(" %1").arg(double(res.rgb2TcsPara[i]), 0, 'f', 6);
        expected += QStringLiteral(", weights:");
        for (int i = 0; i < 3; ++i)
            expected += QStringLiteral(" %1").arg(double(res.rgb2TcsPara[i]), 0, 'f', 6);
        QCOMPARE(written, expected + QLatin1Char('\n'));
    }

    void singleColourBlocksAndLights()
    {
        AwbCalibrationInput in = threeLights();
        // An unknown light logs an error but does not stop the run. The remaining found lights,
        // TL84 and D65, are packed into slots 0 and 1.
        in.singleColorEstLights[0] = "CWF"; // not a page light
        Logged log;
        const AwbCalibrationResult res = run(in, log);
        QVERIFY(res.ok);
        QVERIFY(log.lines.contains("ERROR(AWB): Single Color Process: Can not find light: CWF"));
        QVERIFY(log.lines.contains("->INFO(AWB): Single Color Process: Light use for single color estimation (TL84)"));
        // Six single-colour blocks are chosen, and their patch indices must match this list in
        // order. Each mean chroma must be finite and positive, and each hue must lie within ±180.
        QCOMPARE(res.singleColorBlocks.count, 6);
        const int expected[6] = {15, 13, 5, 10, 14, 16};
        for (int p = 0; p < 6; ++p) {
            QCOMPARE(res.singleColorBlocks.index[p], expected[p]);
            QVERIFY(std::isfinite(res.singleColorBlocks.meanC[p]) && res.singleColorBlocks.meanC[p] > 0);
            QVERIFY(res.singleColorBlocks.meanH[p] >= -180 && res.singleColorBlocks.meanH[p] <= 180);
        }
        // Found lights fill the first slots, so the saved count covers them.
        QCOMPARE(res.singleColorLights.count, 2);
        QCOMPARE(QByteArray(res.singleColorLights.name[0]), QByteArray("TL84"));
        QCOMPARE(QByteArray(res.singleColorLights.name[1]), QByteArray("D65"));
        // The saved gains follow the packed order: slot 1 (D65) has D65's R gain and slot 0 (TL84)
        // has TL84's B gain.
        QCOMPARE(res.singleColorLights.RGain[1], res.standardGains[0][2]);
        QCOMPARE(res.singleColorLights.BGain[0], res.standardGains[3][1]);
    }

    void noEstimationLightLeavesZeroMeans()
    {
        AwbCalibrationInput in = threeLights();
        // "none" names no page light, so no light is counted and both means stay at zero.
        for (QString &name : in.singleColorEstLights)
            name = "none";
        Logged log;
        const AwbCalibrationResult res = run(in, log);
        QVERIFY(res.ok);
        QCOMPARE(res.singleColorLights.count, 0);
        for (int p = 0; p < 6; ++p) {
            QCOMPARE(res.singleColorBlocks.meanC[p], 0.0f);
            QCOMPARE(res.singleColorBlocks.meanH[p], 0.0f);
        }
    }

    // A light named by two slots counted twice: in the means of the single colour blocks
    // and in the lights the Save writes (A, TL84, A). It counts once, the second slot left
    // out with a line; a slot without a light is left out without one.
    void estimationLightCountedTwice_data()
    {
        QTest::addColumn<QStringList>("lights"); // the three slots' lights
        QTest::addColumn<QStringList>("lines"); // the slots' lines of the run, in order
        const QString used = QStringLiteral("->INFO(AWB): Single Color Process: Light use for single color estimation (%1)");
        QTest::newRow("the third names the first's light")
            << QStringList{"A", "TL84", "A"}
            << QStringList{used.arg("A"), used.arg("TL84"),
                           "->WARNING(AWB): Single Color Estimation Light 3 names A, as light 1 does: it is left out."};
        QTest::newRow("all three name one light")
            << QStringList{"A", "A", "A"}
            << QStringList{used.arg("A"),
                           "->WARNING(AWB): Single Color Estimation Light 2 names A, as light 1 does: it is left out.",
                           "->WARNING(AWB): Single Color Estimation Light 3 names A, as light 1 does: it is left out."};
        QTest::newRow("an empty slot") << QStringList{"A", "", "TL84"}
                                       << QStringList{used.arg("A"), used.arg("TL84")};
    }

    // The run with repeated or empty slots must log the listed slot lines and give the same saved
    // lights and block means as a run that names each light once.
    void estimationLightCountedTwice()
    {
        QFETCH(QStringList, lights);
        QFETCH(QStringList, lines);
        AwbCalibrationInput in = threeLights();
        for (int d = 0; d < 3; ++d)
            in.singleColorEstLights[d] = lights[d];
        Logged log;
        const AwbCalibrationResult res = run(in, log);
        QVERIFY(res.ok);
        QStringList slotLines;
        // Keeps only the lines about slots: used, left out, or not found.
        for (const QString &line : qAsConst(log.lines))
            if (line.contains("single color estimation") || line.contains("Single Color Estimation Light")
                || line.contains("Can not find light"))
                slotLines << line;
        QCOMPARE(slotLines, lines);

        // The same as naming each light once.
        AwbCalibrationInput once = threeLights();
        // Drops empty and repeated names, keeping first-seen order. For example, {A, TL84, A}
        // becomes {A, TL84}, and the slots below become A, TL84 and none.
        QStringList named;
        for (const QString &light : lights)
            if (!light.isEmpty() && !named.contains(light))
                named << light;
        for (int d = 0; d < 3; ++d)
            once.singleColorEstLights[d] = named.value(d, "none");
        Logged quiet;
        const AwbCalibrationResult expected = run(once, quiet);
        QCOMPARE(res.singleColorLights.count, named.size());
        for (int d = 0; d < named.size(); ++d)
            QCOMPARE(QByteArray(res.singleColorLights.name[d]), named[d].toLatin1());
        for (int p = 0; p < 6; ++p) {
            QCOMPARE(res.singleColorBlocks.meanC[p], expected.singleColorBlocks.meanC[p]);
            QCOMPARE(res.singleColorBlocks.meanH[p], expected.singleColorBlocks.meanH[p]);
        }
    }

    void estimationDefaults_data()
    {
        QTest::addColumn<QStringList>("lights");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("every default") << QStringList{"D50", "TL84", "A"} << QStringList{"A", "TL84", "D50"};
        QTest::newRow("D50 missing") << QStringList{"A", "CWF", "D65", "TL84"} << QStringList{"A", "TL84", "CWF"};
        // Slots take the defaults A, TL84 and D50 when the page has them. A missing default takes
        // the first page light that is neither already chosen nor a later slot's default. Here
        // TL84 is missing, D50 is kept for slot 3 and A is taken, so slot 2 stays empty. In the
        // row before, D50 is missing and CWF is the first free light.
        QTest::newRow("a later default not taken early") << QStringList{"D50", "A"} << QStringList{"A", "", "D50"};
        QTest::newRow("two lights") << QStringList{"A", "D65"} << QStringList{"A", "D65", ""};
        QTest::newRow("no default") << QStringList{"D65", "HZ", "U30", "CWF"} << QStringList{"D65", "HZ", "U30"};
        QTest::newRow("no light") << QStringList() << QStringList{"", "", ""};
    }

    // The slots a raw load sets: a default the page lacks fell back onto the first light,
    // which another slot named already.
    void estimationDefaults()
    {
        QFETCH(QStringList, lights);
        QFETCH(QStringList, chosen);
        QCOMPARE(awbEstimationLightDefaults(lights, {"A", "TL84", "D50"}), chosen);
    }

    void colourChartText()
    {
        AwbCalibrationInput in = threeLights();
        for (int p = 0; p < 24; ++p)
            in.colorInfo[0].r[p] = in.colorInfo[0].g[p] = in.colorInfo[0].b[p] = 40000;
        Logged log;
        const AwbCalibrationResult res = run(in, log);
        QVERIFY(res.ok);
        QFile file(m_dir.filePath("colorChartYUV.bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The file must hold exactly the bytes colorChartYuvText gives for the run's YUV patches
        // of three lights.
        QCOMPARE(text, colorChartYuvText(res.patchYuv.constData(), 3));
        const QList<QByteArray> lines = text.split('\n');
        // Each light takes three lines of 24 values (8 patches of Y, U, V) and then a blank line.
        // The light whose channels are all 40000 starts with Y 40000 and U, V at 32768.
        QCOMPARE(lines.size(), 13); // 12 lines and the empty rest after the last "\n"
        for (int i = 0; i < 12; ++i) {
            if (i % 4 == 3) {
                QVERIFY(lines[i].isEmpty());
                continue;
            }
            QVERIFY(lines[i].endsWith(", "));
            QCOMPARE(lines[i].count(','), 24);
        }
        QVERIFY(lines[0].startsWith("40000, 32768, 32768, 40000, 32768, 32768, "));
    }

    // A path inside a directory that does not exist only logs a warning; the result is still ok.
    void unwritableChartFileOnlyWarns()
    {
        AwbCalibrationInput in = threeLights();
        in.colorChartPath = m_dir.filePath("missing/dir/colorChartYUV.bin");
        Logged log;
        const AwbCalibrationResult res = runAwbCalibration(in, log.sink());
        QVERIFY(res.ok);
        QVERIFY(log.lines.contains("->WARNING(AWB): Can not write colorChartYUV.bin."));
    }

    // With writes capped at 100 bytes, the chart text cannot be written: the run only warns, keeps
    // the old file's content and leaves no other file in the directory.
    void chartFileOnAFullDiskKeepsTheOldOne()
    {
        AwbCalibrationInput in = threeLights();
        in.colorChartPath = m_dir.filePath("full/colorChartYUV.bin");
        QVERIFY(QDir().mkpath(m_dir.filePath("full")));
        QFile old(in.colorChartPath);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old chart") == 9);
        old.close();
        Logged log;
        AwbCalibrationResult res;
        {
            // The limit holds only inside this block, so later file writes and reads are not
            // capped.
            FileSizeLimit full(100);
            QVERIFY(full.isSet());
            res = runAwbCalibration(in, log.sink());
        }
        QVERIFY(res.ok);
        QVERIFY(log.lines.contains("->WARNING(AWB): Can not write colorChartYUV.bin."));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old chart"));
        QCOMPARE(QDir(m_dir.filePath("full")).entryList(QDir::Files), QStringList{"colorChartYUV.bin"});
    }

    void rotationMatrixGridAndLines()
    {
        Logged log;
        const AwbCalibrationResult res = run(threeLights(), log);
        QVERIFY(res.ok);
        const float *m = res.rgb2RotationYuvMat;
        for (int i = 0; i < 16; ++i) {
            // The 4x4 matrix is row-major. Its first three columns are multiples of 1/512 and its
            // last column is a multiple of 1/16.
            const double step = (i % 4 == 3) ? 16.0 : 512.0;
            QCOMPARE(std::round(double(m[i]) * step), double(m[i]) * step);
        }
        QCOMPARE(m[12], 0.0f);
        QCOMPARE(m[13], 0.0f);
        QCOMPARE(m[14], 0.0f);
        QCOMPARE(m[15], 1.0f);
        QCOMPARE(res.rtYuvRegions.size(), 3);
        for (const AwbRtYuvRegion &line : res.rtYuvRegions) {
            // There is one region per light, each using the default thresholds (u[5] = 142, th[3]
            // = 0.76) and a disP1P2 of 15.
            QCOMPARE(int(line.disP1P2), 15);
            QCOMPARE(line.thcurve_u[5], 142.0f);
            QCOMPARE(line.thcure_th[3], 0.76f);
            // lineVector holds P1 at 0 to 2 and P2 at 3 to 5, and P1 is checked to lie on the 1/16
            // grid. The distance between them is √32768 ≈ 181.02, and the 0.11 tolerance covers
            // the rounding of both ends.
            double d2 = 0;
            for (int j = 0; j < 3; ++j) {
                QCOMPARE(std::round(line.lineVector[j] * 16.0f), line.lineVector[j] * 16.0f);
                d2 += std::pow(double(line.lineVector[3 + j] - line.lineVector[j]), 2);
            }
            // |P1P2|^2 is 2^15 before each end is rounded to 1/16.
            QVERIFY2(std::abs(std::sqrt(d2) - std::sqrt(32768.0)) < 0.11, qPrintable(QString::number(d2)));
            // P2's first coordinate is larger than P1's, which fixes the line's direction.
            QVERIFY(line.lineVector[3] > line.lineVector[0]);
        }
    }

    // Six identical grey patches collapse to one point, which has no direction. The run still
    // succeeds, but it warns and leaves D65's line vector at zero.
    void coincidingGreysGiveNoLine()
    {
        AwbCalibrationInput in = threeLights();
        for (int k = 18; k < 24; ++k) {
            in.colorInfo[2].r[k] = 20000;
            in.colorInfo[2].g[k] = 30000;
            in.colorInfo[2].b[k] = 15000;
        }
        Logged log;
        const AwbCalibrationResult res = run(in, log);
        QVERIFY(res.ok);
        QVERIFY(log.lines.contains("->WARNING(AWB): D65 grey patches give no YUV line."));
        for (float value : res.rtYuvRegions[2].lineVector)
            QCOMPARE(value, 0.0f);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("reference not a page light")
            << 0 << "->ERROR(AWB): XY reference light U30 is not a usable page light.";
        QTest::newRow("reference is the ignored light")
            << 1 << "->ERROR(AWB): XY reference light TL84 is not a usable page light.";
        QTest::newRow("zero channel in a grey patch") << 2 << "->ERROR(AWB): D65 has a zero channel in its grey patches.";
        QTest::newRow("fit refuses a zero grey value")
            << 3 << "->ERROR(AWB): XY matrix fit failed: rgb2xyMatrixCalib: samples must be finite and positive";
        QTest::newRow("no lights") << 4 << "ERROE(AWB): Light Source Number = 0!";
    }
    void refusals()
    {
        QFETCH(int, fault);
        QFETCH(QString, line);
        AwbCalibrationInput in = threeLights();
        switch (fault) {
        case 0: in.xyRefLight = "U30"; break;
        case 1: in.xyIgnoreLight = "TL84"; break;
        case 2: in.colorInfo[2].b[20] = 0; break;
        // Patch 22 enters the XY fit, so a zero there fails the fit. That refusal differs from the
        // zero-channel check in case 2.
        case 3: in.colorInfo[0].g[22] = 0; break; // patch 22 is fitted but gives no gain
        case 4: in.lightNames.clear(); in.colorInfo.clear(); break;
        }
        Logged log;
        const AwbCalibrationResult res = run(in, log);
        // A refusal sets ok to false, copies the message into error and logs it as the last line.
        QVERIFY(!res.ok);
        QCOMPARE(res.error, line);
        QCOMPARE(log.lines.last(), line);
    }

    void ignoredLightLeavesTheFitAlone()
    {
        AwbCalibrationInput in = threeLights();
        in.lightNames << "CWF" << "HZ";
        // CWF at (0.3, -0.205) lies on the same line as the other three, v = -0.85 u + 0.05. For
        // example, TL84 gives -0.085 + 0.05 = -0.035. HZ at (0.9, 0.6) lies far from that line.
        in.colorInfo << chartAt(0.3, -0.205) << chartAt(0.9, 0.6);
        in.xyIgnoreLight = "HZ";
        Logged log;
        const AwbCalibrationResult first = run(in, log);
        // Moves the ignored HZ chart elsewhere; all twelve fit parameters must stay bit-for-bit
        // the same.
        in.colorInfo[4] = chartAt(-0.7, -0.9, 500);
        const AwbCalibrationResult second = run(in, log);
        QVERIFY(first.ok && second.ok);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(first.rgb2TcsPara[i], second.rgb2TcsPara[i]);
        // The grey rows lie on a straight locus: the fit recovers the weights.
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(first.rgb2TcsPara[i] - float(kTrueWeights[i])) < 1e-3f);
        // The reference light (TL84) sits at the XY origin.
        const float *xy = first.patchXy.constData() + (1 * 24 + 20) * 2;
        // patchXy is indexed (light * 24 + patch) * 2, so this reads patch 20 of TL84.
        QVERIFY(std::abs(xy[0]) < 0.02f && std::abs(xy[1]) < 0.02f);
    }

    void realSpectraGiveAStraighterLocus()
    {
        // Lights in order of colour temperature: A 2856 K, F11 4000 K, F2 4230 K, D50, D65.
        const char *files[5] = {"CIE-A", "CIE-F11", "CIE-F2", "CIE-D50", "CIE-D65"};
        QVector<ColorInfo> charts;
        for (const char *name : files) {
            const QString path = QStringLiteral(TONVIX_DATA "/colord/illuminant/%1.sp").arg(QLatin1String(name));
            const SpectralGreys::Spectrum spectrum = SpectralGreys::readIlluminant(path);
            QVERIFY2(spectrum.valid(), qPrintable(path + " is missing or unreadable"));
            // Each light's grey chart gets a different brightness scale (0.6, 0.7, …), so the fit
            // cannot rely on equal exposure.
            charts << SpectralGreys::greyChart(spectrum, 0.6 + 0.1 * charts.size());
        }
        float weights[3], matrix[9];
        // Light 3 (D50) acts as the reference, as the later check that its mean x is near zero
        // shows.
        calibrateRgb2xyMatrix(charts, 5, 3, -1, weights, matrix);

        // Patches 18 to 22 of each light give 25 samples, five per light in light order. Samples
        // 15 to 19 are D50's.
        XyLocusInput in;
        for (const ColorInfo &info : charts)
            for (int p = 18; p <= 22; ++p) {
                in.r.push_back(info.r[p]);
                in.g.push_back(info.g[p]);
                in.b.push_back(info.b[p]);
            }
        in.reference = {15, 16, 17, 18, 19};
        const std::array<double, 3> fitted{weights[0], weights[1], weights[2]};
        double thetaFit = 0, thetaFlat = 0;
        // xyLocusCost also returns the locus angle for each weight set, which measure uses below.
        const double costFit = xyLocusCost(in, fitted, &thetaFit);
        const double costFlat = xyLocusCost(in, {1.0 / 3, 1.0 / 3, 1.0 / 3}, &thetaFlat);
        QVERIFY2(costFit < costFlat, qPrintable(QString("%1 vs %2").arg(costFit).arg(costFlat)));

        // RMS of y and mean x per light, each weight set with its own angle.
        auto measure = [&](const std::array<double, 3> &w, double theta, double *rms, double meanX[5]) {
            // Recomputes the log chroma of each sample, subtracts the mean of the reference
            // light's five samples, and rotates by theta. y is the spread across the locus, and x
            // is the position along it, averaged per light (i / 5).
            double sumY2 = 0, refU = 0, refV = 0;
            std::vector<double> u, v;
            for (size_t i = 0; i < in.r.size(); ++i) {
                const double y = w[0] * in.r[i] + w[1] * in.g[i] + w[2] * in.b[i];
                u.push_back(std::log2(in.r[i] / y));
                v.push_back(std::log2(in.b[i] / y));
                if (i >= 15 && i < 20) {
                    refU += u.back() / 5;
                    refV += v.back() / 5;
                }
            }
            for (int l = 0; l < 5; ++l)
                meanX[l] = 0;
            for (size_t i = 0; i < u.size(); ++i) {
                const double du = u[i] - refU, dv = v[i] - refV;
                const double yy = -std::sin(theta) * du + std::cos(theta) * dv;
                sumY2 += yy * yy;
                meanX[i / 5] += (std::cos(theta) * du + std::sin(theta) * dv) / 5;
            }
            *rms = std::sqrt(sumY2 / double(u.size()));
        };
        double rmsFit, rmsFlat, xFit[5], xFlat[5];
        measure(fitted, thetaFit, &rmsFit, xFit);
        measure({1.0 / 3, 1.0 / 3, 1.0 / 3}, thetaFlat, &rmsFlat, xFlat);
        QVERIFY2(rmsFit < rmsFlat, qPrintable(QString("%1 vs %2").arg(rmsFit).arg(rmsFlat)));
        // Warmer lights lie further along x (red grows with falling temperature).
        for (int l = 1; l < 5; ++l)
            QVERIFY2(xFit[l] < xFit[l - 1], qPrintable(QString("light %1: %2 after %3").arg(l).arg(xFit[l]).arg(xFit[l - 1])));
        // The matrix is the one the fit reports: reference at the origin.
        QVERIFY(std::abs(xFit[3]) < 1e-5);
        // The matrix's first row is (cos θ, sin θ), at the same angle the locus cost found.
        QVERIFY(std::abs(std::atan2(matrix[1], matrix[0]) - thetaFit) < 1e-5);
    }

    void calibrateChecks_data()
    {
        QTest::addColumn<bool>("iq");
        QTest::addColumn<QStringList>("charts");
        QTest::addColumn<QStringList>("lights");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<QString>("line");
        const QStringList three{"A", "TL84", "D65"};
        QTest::newRow("no IQ") << false << three << three << "TL84" << "" << "->Info(AWB): Please load an IQ file at first.";
        QTest::newRow("no colour info")
            << true << QStringList() << three << "TL84" << "" << "->Info(AWB): Color chart information does not exist.";
        QTest::newRow("fewer charts")
            << true << QStringList{"A", "TL84"} << three << "TL84" << ""
            << "->Info(AWB): Color chart information does not match: no chart of D65.";
        QTest::newRow("same count, other names")
            << true << QStringList{"A", "TL84", "CWF"} << three << "TL84" << ""
            << "->Info(AWB): Color chart information does not match: no chart of D65; a chart of CWF, which is no "
               "page light.";
        QTest::newRow("reference not loaded")
            << true << three << three << "U30" << "" << "->ERROR(AWB): XY reference light U30 is not a usable page light.";
        QTest::newRow("reference ignored")
            << true << three << three << "A" << "A" << "->ERROR(AWB): XY reference light A is not a usable page light.";
        QTest::newRow("runs") << true << three << three << "TL84" << "HZ" << "";
    }
    void calibrateChecks()
    {
        QFETCH(bool, iq);
        QFETCH(QStringList, charts);
        QFETCH(QStringList, lights);
        QFETCH(QString, ref);
        QFETCH(QString, ignore);
        QFETCH(QString, line);
        QMap<QString, ColorInfo> info;
        // Every chart holds the same content; only the names and their count matter to the checks.
        for (const QString &name : charts)
            info.insert(name, chartAt(0, 0.05));
        QCOMPARE(awbCalibrationRefusal(iq, info, lights, ref, ignore), line);
        // Once the run is allowed, one chart must come back for each page light. In the "runs" row
        // the ignored HZ is not a page light and causes no refusal.
        if (line.isEmpty())
            QCOMPARE(awbChartsInPageOrder(info, lights).size(), lights.size());
    }

    // Thresholds come from the block for a light it stores. Any other light gets the defaults
    // listed below.
    void thresholdsFromTheBlockOrDefaults()
    {
        AwbV21CalibPara block{};
        block.lightNum = 1;
        std::strcpy(block.lightSources[0].name, "D65");
        block.lightSources[0].rtYuvRegion.thcurve_u[2] = 77;
        block.lightSources[0].rtYuvRegion.thcure_th[0] = 0.3f;
        float u[6], th[6];
        const AwbStoredLights stored = awbStoredLightsOfBlock(block);
        awbThresholdsForLight(stored, "D65", u, th);
        QCOMPARE(u[2], 77.0f);
        QCOMPARE(th[0], 0.3f);
        awbThresholdsForLight(stored, "A", u, th);
        const float defaultU[6] = {50, 54, 70, 78, 110, 142}, defaultTh[6] = {0.1f, 0.2f, 0.2f, 0.76f, 1, 4};
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(u[k], defaultU[k]);
            QCOMPARE(th[k], defaultTh[k]);
        }
    }

    void rotationRowsAreOrthonormal_data()
    {
        QTest::addColumn<float>("nu");
        QTest::addColumn<float>("nv");
        QTest::addColumn<float>("ny");
        QTest::newRow("tilted grey plane") << 0.12f << -0.31f << 0.94f;
        QTest::newRow("plane along Y") << 0.0f << 0.0f << 1.0f;
        QTest::newRow("normal along U") << 1.0f << 0.0f << 0.0f;
    }
    void rotationRowsAreOrthonormal()
    {
        QFETCH(float, nu);
        QFETCH(float, nv);
        QFETCH(float, ny);
        const float len = std::sqrt(nu * nu + nv * nv + ny * ny);
        const float n[3] = {nu / len, nv / len, ny / len};
        float r[9];
        // Includes normals along Y and along U, so the axis the rotation builds from must still
        // give orthonormal rows.
        greyPlaneRotation(n, r);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const float dot = r[a * 3] * r[b * 3] + r[a * 3 + 1] * r[b * 3 + 1] + r[a * 3 + 2] * r[b * 3 + 2];
                QVERIFY2(std::abs(dot - (a == b ? 1.0f : 0.0f)) < 1e-6f, qPrintable(QString::number(dot)));
            }
        // Row N is the unit plane normal.
        for (int j = 0; j < 3; ++j)
            QVERIFY(std::abs(r[6 + j] - n[j]) < 1e-6f);
    }

    void planeNormalIsFound()
    {
        // n = (1, -2, 2) / 3, through points with n . p = -offset.
        const float n[3] = {1.0f / 3, -2.0f / 3, 2.0f / 3};
        float a[12], b[12], c[12];
        // The points are built so that n·p = 20, which makes the expected offset -20. The modulo
        // terms keep the points from lying on one line.
        for (int i = 0; i < 12; ++i) {
            a[i] = float(10 + 3 * i + (i % 3) * 7);
            b[i] = float(40 - 2 * i + (i % 4) * 5);
            c[i] = (20.0f - n[0] * a[i] - n[1] * b[i]) / n[2];
        }
        float normal[3], offset = 0;
        fitPlane3d(a, b, c, 12, normal, &offset);
        // The fit may return either sign of the normal, so the comparison is aligned on the third
        // component.
        const float sign = normal[2] > 0 ? 1.0f : -1.0f;
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(sign * normal[i] - n[i]) < 1e-4f);
        QVERIFY(std::abs(sign * offset + 20.0f) < 1e-2f);
    }

    void svdMatchesOpenCv()
    {
        // Centred grey points: one long direction, as the grey lines and planes have.
        const double a[18] = {10, 1, 0.2, -8, 0.5, 0.1, 6, -1.5, 0.3, -4, 2, -0.2, 3, 0.2, 0.1, -7, -1, 0.4};
        double u[18], sigma[3], v[9];
        // The input is a 6x3 row-major matrix. U is 6x3 and V is 3x3, with singular vectors in V's
        // columns.
        QVERIFY(svdByQrIteration(a, 6, u, sigma, v));
        cv::Mat w, cu, vt;
        // OpenCV returns singular values in w and the rows of Vᵀ. Its Mat constructor takes a
        // non-const pointer, hence the cast.
        cv::SVD::compute(cv::Mat(6, 3, CV_64F, const_cast<double *>(a)), w, cu, vt);
        for (int j = 0; j < 3; ++j) {
            QVERIFY2(std::abs(sigma[j] - w.at<double>(j)) < 1e-5,
                     qPrintable(QString("%1 %2").arg(sigma[j], 0, 'g', 12).arg(w.at<double>(j), 0, 'g', 12)));
            double dot = 0;
            // A singular vector is only defined up to sign, so only |dot| = 1 is required.
            for (int k = 0; k < 3; ++k)
                dot += v[k * 3 + j] * vt.at<double>(j, k);
            QVERIFY2(std::abs(std::abs(dot) - 1) < 1e-5, qPrintable(QString::number(dot, 'g', 12)));
        }
        // U S V^T gives the matrix back.
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k) {
                double sum = 0;
                for (int j = 0; j < 3; ++j)
                    sum += u[i * 3 + j] * sigma[j] * v[k * 3 + j];
                QVERIFY(std::abs(sum - a[i * 3 + k]) < 1e-6);
            }
        // Two rows are fewer than the three columns, and the call must refuse them.
        QVERIFY(!svdByQrIteration(a, 2, u, sigma, v));
    }
};

// Runs the private slots under a QCoreApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAwbCalibration)
#include "tst_awbcalibration.moc"
