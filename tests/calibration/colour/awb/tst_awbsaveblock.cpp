/*
 * Checks the routines that turn an AWB calibration page into an AwbV21CalibPara block. These
 * routines fit the R/Gr to B/Gr line through the lights, convert UV polygons, XY rectangles and
 * exclude ranges into block fields, assemble the whole block from an AwbSaveInput, parse table
 * cells and set the resolution entry. Each test starts from a value-initialised block, fills only
 * what the routine under test reads, and compares the result with values worked out by hand. Some
 * tests first plant stray values in output fields, so a field the routine fails to overwrite shows
 * up.
 */
#include "AwbRunRecord.h"
#include "AwbSaveBlock.h"

#include <QTest>

#include <cmath>
#include <cstring>

namespace {

// Appends at index lightNum and then increments it, so successive calls fill slots 0, 1, 2 in call
// order. The name is zero-filled and then copied with at most size-1 characters, so it stays
// terminated. Gain index 0 takes the R/Gr value and index 3 the B/Gr value, with the two middle
// entries held at 1.
void addLight(AwbV21CalibPara &block, const char *name, float rg, float bg)
{
    AwbLightSource &light = block.lightSources[block.lightNum++];
    std::memset(light.name, 0, sizeof light.name);
    std::strncpy(light.name, name, sizeof light.name - 1);
    light.standardGainValue[0] = rg;
    light.standardGainValue[1] = 1;
    light.standardGainValue[2] = 1;
    light.standardGainValue[3] = bg;
}

// For example, rect(-9.5, 0.75, 8.25, -1.5) yields (-9.5,8.25), (0.75,8.25), (-9.5,-1.5),
// (0.75,-1.5). The bounds need not be ordered, and several tests pass y0 > y1.
QVector<QPointF> rect(double x0, double x1, double y0, double y1)
{
    // Corner order of the charts: upper left, upper right, lower left, lower right.
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x0, y1), QPointF(x1, y1)};
}

} // namespace

class TestAwbSaveBlock : public QObject
{
    Q_OBJECT

private slots:
    // The expected coefficients a, b, c satisfy a·R/Gr + b·B/Gr = c at A: -0.780869·1.2 +
    // -0.624695·2.4 = -2.436311. The same holds at D65: -0.780869·2.0 + -0.624695·1.4 = -2.436311.
    // Also a² + b² comes to 1.
    void aD65Line()
    {
        AwbV21CalibPara block{};
        addLight(block, "TL84", 1.6, 1.9);
        addLight(block, "A", 1.2, 2.4);
        addLight(block, "D65", 2.0, 1.4);
        fitLineRgBg(block);
        QVERIFY(std::abs(block.lineRgBg[0] - -0.780869f) < 1e-6f);
        QVERIFY(std::abs(block.lineRgBg[1] - -0.624695f) < 1e-6f);
        QVERIFY(std::abs(block.lineRgBg[2] - -2.436311f) < 1e-5f);
        // The projection line maps R/Gr of A to 2856 K and of D65 to 6500 K.
        const float *p = block.lineRgProjCCT;
        // Solves p0·x + p1·T = p2 for the temperature T.
        auto temperature = [p](float x) { return (p[2] - p[0] * x) / p[1]; };
        QVERIFY(std::abs(temperature(1.2f) - 2856) < 0.5f);
        QVERIFY(std::abs(temperature(2.0f) - 6500) < 0.5f);
    }

    // Each row should make the fit fall back. The first two rows show that the names must match
    // "A" and "D65" exactly, with case and a trailing blank both counting. The third row lacks
    // D65, and the last puts both lights at one R/Gr.
    void fallbackLine_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("lower-case a") << "a" << "D65";
        QTest::newRow("trailing space") << "A" << "D65 ";
        QTest::newRow("only A") << "A" << "CWF";
        QTest::newRow("same R/Gr") << "A" << "D65";
    }
    void fallbackLine()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        AwbV21CalibPara block{};
        addLight(block, first.toLatin1().constData(), 1.2f, 2.4f);
        // Only the "same R/Gr" row gives the second light R/Gr 1.2, equal to the first; every
        // other row uses 2.0.
        addLight(block, second.toLatin1().constData(), QTest::currentDataTag() == QByteArray("same R/Gr") ? 1.2f : 2.0f,
                 1.4f);
        fitLineRgBg(block);
        // Expected fallback coefficients, compared exactly with QCOMPARE.
        const float fallback[3] = {0.70710677f, -0.70710677f, 0};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(block.lineRgBg[i], fallback[i]);
        // In the "same R/Gr" row both names match, so lineRgProjCCT is not required to equal the
        // fallback; only lineRgBg is checked there.
        if (QTest::currentDataTag() != QByteArray("same R/Gr"))
            for (int i = 0; i < 3; ++i)
                QCOMPARE(block.lineRgProjCCT[i], fallback[i]);
    }

    // The expected output walks corners 0, 1, 3, 2 and repeats corner 0 to close the ring. It also
    // clamps u 300 to 255 and v -4 to 0.
    void uvPolygonIsClosedAndClamped()
    {
        AwbUvRegion region{};
        const QVector<QPointF> corners{{100, 120}, {300, 118}, {90, 80}, {140, -4}};
        QVERIFY(uvPolygonToBlock(corners, region));
        const float u[5] = {100, 255, 140, 90, 100}, v[5] = {120, 118, 0, 80, 120};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(region.u[i], u[i]);
            QCOMPARE(region.v[i], v[i]);
        }
        // A list of fewer than four points must return false and leave the region as it was, which
        // the 7 planted in u[0] shows.
        AwbUvRegion untouched{};
        untouched.u[0] = 7;
        QVERIFY(!uvPolygonToBlock({QPointF(1, 1)}, untouched));
        QCOMPARE(untouched.u[0], 7.0f);
    }

    void xyRectangleIsClamped()
    {
        float out[4] = {};
        // Expected output order is x0, x1, y0, y1, clamped to [-8, 8]: -9.5 becomes -8 and 8.25
        // becomes 8.
        QVERIFY(xyRectToBlock(rect(-9.5, 0.75, 8.25, -1.5), out));
        QCOMPARE(out[0], -8.0f);
        QCOMPARE(out[1], 0.75f);
        QCOMPARE(out[2], 8.0f);
        QCOMPARE(out[3], -1.5f);
    }

    void excludeRanges_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("y0");
        QTest::addColumn<double>("y1");
        QTest::addColumn<int>("domain");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVector<int>>("region");
        // UV values are doubled and rounded: 10.25·2 = 20.5 gives 21, 10.75·2 = 21.5 gives 22, 120
        // gives 240 and 100.5 gives 201.
        QTest::newRow("UV halves round away from zero")
            << 0 << 10.25 << 10.75 << 120.0 << 100.5 << 0 << 1 << QVector<int>{21, 22, 240, 201};
        // XY values are scaled by 1024: -0.5 gives -512, 1.25 gives 1280, 0.5 gives 512 and -2
        // gives -2048.
        QTest::newRow("XY in S0310") << 1 << -0.5 << 1.25 << 0.5 << -2.0 << 1 << 1 << QVector<int>{-512, 1280, 512, -2048};
        // Type -1 must clear the domain, the mode and all four region values, even though corners
        // are passed.
        QTest::newRow("empty slot") << -1 << 3.0 << 4.0 << 5.0 << 6.0 << 0 << 0 << QVector<int>{0, 0, 0, 0};
    }
    void excludeRanges()
    {
        QFETCH(int, type);
        QFETCH(double, x0);
        QFETCH(double, x1);
        QFETCH(double, y0);
        QFETCH(double, y1);
        QFETCH(int, domain);
        QFETCH(int, mode);
        QFETCH(QVector<int>, region);
        AwbExtraWpRange range{};
        // Stray mode and region values, which every row, the empty one included, must overwrite.
        range.mode = 3;
        range.region[2] = 99;
        excludeRangeToBlock(type, rect(x0, x1, y0, y1), range);
        QCOMPARE(int(range.domain), domain);
        QCOMPARE(int(range.mode), mode);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(int(range.region[i]), region[i]);
    }

    // Feeds one AwbSaveInput with three lights through assembleAwbBlock and spot-checks where each
    // input lands. The light sources are pre-added to the block in the same order as
    // in.lightNames.
    void wholeBlock()
    {
        AwbV21CalibPara block{};
        addLight(block, "A", 0, 0);
        addLight(block, "TL84", 0, 0);
        addLight(block, "D65", 0, 0);
        block.resolutionList.count = 1;
        std::strcpy(block.resolutionList.name[0], "1920x1080");

        AwbSaveInput in;
        in.lightNames = QStringList{"A", "TL84", "D65"};
        const float gains[3][2] = {{1.2f, 2.4f}, {1.6f, 1.9f}, {2.0f, 1.4f}};
        for (int j = 0; j < 3; ++j) {
            AwbRtYuvRegion line{};
            line.thcurve_u[0] = 50 + j;
            line.lineVector[5] = 100.0f + j;
            line.disP1P2 = 15;
            in.rtYuvRegions << line;
            in.standardGains << std::array<float, 4>{gains[j][0], 1, 1, gains[j][1]};
            in.dayGainLow << std::array<float, 4>{1.6f, 1, 1, 1.9f};
            in.dayGainHigh << std::array<float, 4>{2.0f, 1, 1, 1.4f};
            in.uvRegions << QVector<QPointF>{{100, 120}, {300, 118}, {90, 80}, {140, 70}};
            in.xyBig << rect(-9, 1, 0.5, -0.5);
            in.xyNormal << rect(-1, 0.75, 0.25, -0.25);
            in.xySmall << rect(-0.5, 0.5, 0.125, -0.125);
        }
        in.nightGain = {1.2f, 1, 1, 2.4f};
        in.targetGain = {2.0f, 1, 1, 1.4f};
        in.colorBlockCount = 6;
        for (int k = 0; k < 6; ++k)
            in.colorBlocks << AwbColorBlock{uint16_t(k + 1), 10.0f * k, -5.0f * k};
        in.estimationLightCount = 1;
        AwbEstimationLight est{};
        std::memset(est.name, 'x', sizeof est.name); // a name without room for its terminator
        est.RGain = 1.6f;
        est.BGain = 1.9f;
        in.estimationLights << est;
        // rgb2TcsPara[i] = 0.5·i makes each value reveal its index. pseudoLuminanceWeight[2] = 1.0
        // comes from index 2, and rotationMat[8] = 5.5 comes from index 11.
        for (int i = 0; i < 12; ++i)
            in.rgb2TcsPara[size_t(i)] = 0.5f * i;
        for (int i = 0; i < 16; ++i)
            in.rgb2RotationYuvMat[size_t(i)] = float(i) / 512;
        in.excludeRangeType[0] = 0;
        in.excludeRangePoints[0] = rect(10.25, 10.75, 120, 100);
        in.excludeRangeType[1] = 1;
        in.excludeRangePoints[1] = rect(-0.5, 0.5, 0.25, -0.25);
        in.rawWidth = 1920;
        in.rawHeight = 1080;
        block.extraWpRange[2].mode = 1; // an old range that the page emptied

        assembleAwbBlock(in, block);

        QCOMPARE(block.lightSources[0].standardGainValue[0], 1.2f);
        QCOMPARE(block.lightSources[2].standardGainValue[3], 1.4f);
        QCOMPARE(block.lightSources[1].defaultDayGainHigh[0], 2.0f);
        QCOMPARE(block.defaultNightGain[3], 2.4f);
        QCOMPARE(block.targetGain[0], 2.0f);
        // Light 1 was given thcurve_u[0] = 50 + 1.
        QCOMPARE(block.lightSources[1].rtYuvRegion.thcurve_u[0], 51.0f);
        QCOMPARE(block.lightSources[2].rtYuvRegion.lineVector[5], 102.0f);
        // The second corner's u of 300 is clamped to 255, and u[4] repeats the first corner to
        // close the polygon.
        QCOMPARE(block.lightSources[0].uvRegion.u[1], 255.0f);
        QCOMPARE(block.lightSources[0].uvRegion.u[4], 100.0f);
        // The xyBig x0 of -9 is clamped to -8.
        QCOMPARE(block.lightSources[1].xyRegion.big[0], -8.0f);
        QCOMPARE(block.lightSources[1].xyRegion.normal[1], 0.75f);
        QCOMPARE(block.lightSources[2].xyRegion.small[3], -0.125f);
        QVERIFY(block.yuvDetectionEnable);
        QCOMPARE(int(block.colorBlockNum), 6);
        QCOMPARE(block.colorBlock[5].meanH, -25.0f);
        QCOMPARE(int(block.lsUsedForEstimationNum), 1);
        // The unterminated name must come out as 19 characters and a terminator within 20 bytes.
        QCOMPARE(int(strnlen(block.lsUsedForEstimation[0].name, 20)), 19);
        QCOMPARE(block.pseudoLuminanceWeight[2], 1.0f);
        QCOMPARE(block.rotationMat[8], 5.5f);
        QCOMPARE(block.rgb2RotationYuvMat[15], 15.0f / 512);
        // The standard gains match those in aD65Line, so the same fitted line is expected.
        QVERIFY(std::abs(block.lineRgBg[0] - -0.780869f) < 1e-6f);
        QCOMPARE(block.resolutionList.window[0][2], int16_t(1920));
        // These are the doubled and rounded UV values from the "UV halves round away from zero"
        // row.
        QCOMPARE(block.extraWpRange[0].region[0], 21);
        QCOMPARE(block.extraWpRange[0].region[1], 22);
        QCOMPARE(block.extraWpRange[1].region[0], -512);
        QCOMPARE(int(block.extraWpRange[1].domain), 1);
        // Slot 2 gets no type in the input, so its planted mode must be cleared.
        QCOMPARE(int(block.extraWpRange[2].mode), 0);
    }

    // A record naming an estimation light twice (drawn from a file that did) wrote the
    // list as it was: the saved list names each light once, in its order.
    void estimationLightSavedTwice()
    {
        AwbV21CalibPara block{};
        addLight(block, "A", 0, 0);
        addLight(block, "TL84", 0, 0);
        // A stale count that the assembly must replace.
        block.lsUsedForEstimationNum = 3;
        AwbSaveInput in;
        in.lightNames = QStringList{"A", "TL84"};
        const char *names[4] = {"A", "TL84", "A", "TL84"};
        for (int k = 0; k < 4; ++k) {
            AwbEstimationLight e{};
            std::strcpy(e.name, names[k]);
            e.RGain = float(k + 1);
            in.estimationLights << e;
        }
        in.estimationLightCount = 4;
        assembleAwbBlock(in, block);
        QCOMPARE(int(block.lsUsedForEstimationNum), 2);
        QCOMPARE(QByteArray(block.lsUsedForEstimation[0].name), QByteArray("A"));
        QCOMPARE(QByteArray(block.lsUsedForEstimation[1].name), QByteArray("TL84"));
        // The first TL84 has RGain 2 (k = 1); the duplicate with RGain 4 must be dropped.
        QCOMPARE(block.lsUsedForEstimation[1].RGain, 2.0f);
    }

    // A cell is a number the block's fields hold (0 to 255), or it is refused: text
    // that is no such number used to be saved as 0, and -1e30 as it was.
    void tableCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<float>("value");
        QTest::newRow("number") << "0.76" << true << 0.76f;
        QTest::newRow("spaces") << " 110 " << true << 110.0f;
        QTest::newRow("lowest") << "0" << true << 0.0f;
        QTest::newRow("highest") << "255" << true << 255.0f;
        QTest::newRow("text") << "abc" << false << 0.0f;
        QTest::newRow("empty") << "" << false << 0.0f;
        QTest::newRow("nan") << "nan" << false << 0.0f;
        QTest::newRow("inf") << "inf" << false << 0.0f;
        QTest::newRow("below the range") << "-1e30" << false << 0.0f;
        QTest::newRow("above the range") << "255.5" << false << 0.0f;
        QTest::newRow("beyond float") << "1e39" << false << 0.0f;
    }
    void tableCells()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(float, value);
        // The -7 sentinel shows that a refused cell leaves the output untouched.
        float got = -7.0f;
        QCOMPARE(awbTableNumber(text, &got), taken);
        QCOMPARE(got, taken ? value : -7.0f);
    }

    // The charts of a run's lights as one value: what they share, or the line naming the
    // light measured otherwise than the others.
    void resolutionEntry()
    {
        AwbV21CalibPara block{};
        // A planted mode, expected to be reset to 0.
        block.windowMode = 1;
        block.resolutionList.count = 2;
        std::strcpy(block.resolutionList.name[0], "2688x1520");
        std::strcpy(block.resolutionList.name[1], "1920x1080");
        // Entry 1 already carries the name "1920x1080", so it receives the window {0, 0, 1920,
        // 1080}, and entry 0 keeps a width of 0.
        setResolutionEntry(block, 1920, 1080);
        QCOMPARE(QByteArray(block.resolutionList.name[1]), QByteArray("1920x1080"));
        const int16_t window[4] = {0, 0, 1920, 1080};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(block.resolutionList.window[1][i], window[i]);
        QCOMPARE(block.resolutionList.window[0][2], int16_t(0));
        QCOMPARE(block.windowMode, 0);

        // No entry of that name: entry 0 takes it.
        setResolutionEntry(block, 1280, 720);
        // The name is written as width, "x", height.
        QCOMPARE(QByteArray(block.resolutionList.name[0]), QByteArray("1280x720"));
        QCOMPARE(block.resolutionList.window[0][3], int16_t(720));

        // An empty list stays empty; a count beyond the list is not followed.
        AwbV21CalibPara empty{};
        // With count 0, nothing is written.
        setResolutionEntry(empty, 1920, 1080);
        QCOMPARE(empty.resolutionList.name[0][0], '\0');
        empty.resolutionList.count = 1000;
        setResolutionEntry(empty, 1920, 1080);
        // The expected result is the same fallback to entry 0 as in the 1280x720 case.
        QCOMPARE(QByteArray(empty.resolutionList.name[0]), QByteArray("1920x1080"));
    }
};

// Runs the slots with a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestAwbSaveBlock)
#include "tst_awbsaveblock.moc"
