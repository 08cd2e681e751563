/*
 * Tests the AWB region and light-source helpers that connect a calibration page with an IQ block
 * of type AwbV21CalibPara. Patch points are read from AwbPatchTables, and xy rectangles are
 * derived from each light's neutral-patch means. UV regions, thresholds and working parameters are
 * drawn from the block's lights through a page-to-block index map. The arrangement tests check how
 * a save rewrites the block's light list in place. They use a copy of the block, or an
 * AwbStoredLights built from it, as the record of what was stored. Most blocks come from blockOf,
 * whose per-light values encode the light's index so each result shows which light it came from.
 */
#include "AwbCalibration.h"
#include "AwbRegions.h"

#include <QTest>

#include <cstring>
#include <memory>

namespace {

// Zeroes the whole name field, then copies at most its size minus one characters. The name is
// therefore always NUL-terminated, and longer names are cut.
void setName(AwbV21CalibPara &b, int j, const char *name)
{
    std::memset(b.lightSources[j].name, 0, sizeof b.lightSources[j].name);
    std::strncpy(b.lightSources[j].name, name, sizeof b.lightSources[j].name - 1);
}

// A block of the named lights; light j has the UV polygon u = 10j + {0, 1, 2, 3},
// v = 100 + 10j + {0, 1, 2, 3}, gain R = j + 1 and YUV point 0 = j.
std::unique_ptr<AwbV21CalibPara> blockOf(const QStringList &names)
{
    // Zeroes every field and padding byte, so counts, unnamed lights and the byte-wise entry
    // comparisons later on start from a known state.
    auto b = std::make_unique<AwbV21CalibPara>();
    std::memset(b.get(), 0, sizeof *b);
    b->lightNum = uint8_t(names.size());
    for (int j = 0; j < names.size(); ++j) {
        setName(*b, j, names[j].toLatin1().constData());
        AwbLightSource &s = b->lightSources[j];
        for (int c = 0; c < 4; ++c) {
            s.uvRegion.u[c] = float(10 * j + c);
            s.uvRegion.v[c] = float(100 + 10 * j + c);
        }
        // The fifth point closes the polygon on the first.
        s.uvRegion.u[4] = s.uvRegion.u[0];
        s.uvRegion.v[4] = s.uvRegion.v[0];
        s.standardGainValue[0] = float(j + 1);
        s.rtYuvRegion.thcurve_u[0] = float(j);
        // normal holds {x0, x1, y0, y1}, as regionsFromBlock reads it back. Light j's rectangle
        // spans x 0.1j..0.1j + 0.05 and y 0.2..0.3.
        const float n[4] = {0.1f * j, 0.1f * j + 0.05f, 0.2f, 0.3f};
        std::memcpy(s.xyRegion.normal, n, sizeof n);
    }
    return b;
}

void setNeutralXy(AwbPatchTables &t, int light, float x, float y)
{
    // Patches 18..22 are the neutral patches whose mean the xy regions are built from.
    for (int k = 18; k <= 22; ++k) {
        t.xy[light][k][0] = x;
        t.xy[light][k][1] = y;
    }
    t.xy[light][23][0] = 5.0f; // the darkest neutral patch is left out
}

// Checks a four-corner rectangle in the order (x0, yA), (x1, yA), (x0, yB), (x1, yB) within 1e-5.
// yA and yB are given in the order the corners store them, not sorted.
void compareRect(const QVector<QPointF> &c, double x0, double x1, double yA, double yB)
{
    QCOMPARE(c.size(), 4);
    const double eps = 1e-5;
    QVERIFY2(std::abs(c[0].x() - x0) < eps && std::abs(c[2].x() - x0) < eps, qPrintable(QString::number(c[0].x())));
    QVERIFY2(std::abs(c[1].x() - x1) < eps && std::abs(c[3].x() - x1) < eps, qPrintable(QString::number(c[1].x())));
    QVERIFY(std::abs(c[0].y() - yA) < eps && std::abs(c[1].y() - yA) < eps);
    QVERIFY(std::abs(c[2].y() - yB) < eps && std::abs(c[3].y() - yB) < eps);
}

} // namespace

class TestAwbRegions : public QObject
{
    Q_OBJECT
private slots:
    void uvPointsAreHighBytes();
    void xyPointsAppend();
    void xyRegionsFromMeans_data();
    void xyRegionsFromMeans();
    void xyRegionsEqualMeansKeepOrder();
    void xyRegionsRefuseOutsideRange();
    void uvRegionsByName();
    void uvRegionsDefaultForUnknownLight();
    void uvRegionsKeepExistingCorners();
    void blockIndexes_data();
    void blockIndexes();
    void workingParamsByName();
    void regionsFromBlock();
    void excludeRanges_data();
    void excludeRanges();
    void copyNames_data();
    void copyNames();
    void lightPairedByWholeStoredName();
    void storedLightBeyondTheBlockTakenWhole();
    void firstFrameLightAfterSave_data();
    void firstFrameLightAfterSave();
    void estimationLightsOfRemovedLightsDropped();
    void lightNameUsable_data();
    void lightNameUsable();
    void storedLightSavedRenamed_data();
    void storedLightSavedRenamed();
};

void TestAwbRegions::uvPointsAreHighBytes()
{
    auto t = std::make_unique<AwbPatchTables>();
    // Only the high byte of each 16-bit UV value becomes a coordinate: 0x80ff gives 0x80 and
    // 0x1234 gives 0x12.
    t->uv[1][5][0] = 0x80ff;
    t->uv[1][5][1] = 0x1234;
    QList<QPointF> points[AwbPage::kMaxLights];
    points[1].append(QPointF(-1, -1));
    // Points are appended to whatever each list already holds. Light 1 starts with one point, so
    // patch 5 lands at index 6 and the list reaches 25. Lists beyond the light count of 2 stay
    // empty.
    collectPatchPointsUV(*t, 2, points);
    QCOMPARE(points[0].size(), 24);
    QCOMPARE(points[1].size(), 25); // appended
    QCOMPARE(points[1][6], QPointF(0x80, 0x12));
    QCOMPARE(points[2].size(), 0);
}

void TestAwbRegions::xyPointsAppend()
{
    auto t = std::make_unique<AwbPatchTables>();
    t->xy[0][23][0] = 0.25f;
    t->xy[0][23][1] = -1.5f;
    QList<QPointF> points[AwbPage::kMaxLights];
    // xy values are taken as they are, with no scaling, 24 patches per light.
    collectPatchPointsXY(*t, 1, points);
    QCOMPARE(points[0].size(), 24);
    QCOMPARE(points[0][23], QPointF(0.25, -1.5));
    QCOMPARE(points[1].size(), 0);
}

void TestAwbRegions::xyRegionsFromMeans_data()
{
    // Sorted by mean x, the lights are 0.1, 0.3 and 0.7. Inner edges are the midpoints 0.2 and
    // 0.5. An outer edge mirrors the half-gap to its only neighbour, so 0.1 - 0.1 = 0.0 and 0.7 +
    // 0.2 = 0.9. Small edges use 70% of each half-gap, for example 0.3 - 0.07 = 0.23 and 0.3 +
    // 0.14 = 0.44.
    QTest::addColumn<int>("light");
    QTest::addColumn<double>("nx0");
    QTest::addColumn<double>("nx1");
    QTest::addColumn<double>("sx0");
    QTest::addColumn<double>("sx1");
    // Lights given out of x order: 0.3, 0.7, 0.1.
    QTest::newRow("x 0.1") << 2 << 0.0 << 0.2 << 0.03 << 0.17;
    QTest::newRow("x 0.3") << 0 << 0.2 << 0.5 << 0.23 << 0.44;
    QTest::newRow("x 0.7") << 1 << 0.5 << 0.9 << 0.56 << 0.84;
}

void TestAwbRegions::xyRegionsFromMeans()
{
    QFETCH(int, light);
    QFETCH(double, nx0);
    QFETCH(double, nx1);
    QFETCH(double, sx0);
    QFETCH(double, sx1);
    auto t = std::make_unique<AwbPatchTables>();
    setNeutralXy(*t, 0, 0.3f, 0.2f);
    setNeutralXy(*t, 1, 0.7f, 0.2f);
    setNeutralXy(*t, 2, 0.1f, 0.2f);
    QVector<QPointF> big[AwbPage::kMaxLights], normal[AwbPage::kMaxLights], small[AwbPage::kMaxLights];
    QVERIFY(xyRegionsFromPatches(*t, 3, big, normal, small));
    // Every neutral y mean is 0.2. Normal and small rectangles span y ± 0.08, and big ones span ±
    // 0.11 with the same x edges as normal.
    compareRect(normal[light], nx0, nx1, 0.28, 0.12);
    compareRect(big[light], nx0, nx1, 0.31, 0.09);
    compareRect(small[light], sx0, sx1, 0.28, 0.12);
    // Only the first three lights get rectangles.
    QCOMPARE(normal[3].size(), 0);
}

void TestAwbRegions::xyRegionsEqualMeansKeepOrder()
{
    auto t = std::make_unique<AwbPatchTables>();
    setNeutralXy(*t, 0, 0.1f, 0.0f);
    setNeutralXy(*t, 1, 0.1f, 1.0f);
    setNeutralXy(*t, 2, 0.5f, 0.0f);
    QVector<QPointF> big[AwbPage::kMaxLights], normal[AwbPage::kMaxLights], small[AwbPage::kMaxLights];
    QVERIFY(xyRegionsFromPatches(*t, 3, big, normal, small));
    // Light 0 sorts first: both half-widths from the zero gap.
    compareRect(normal[0], 0.1, 0.1, 0.08, -0.08);
    compareRect(small[0], 0.1, 0.1, 0.08, -0.08);
    // Light 1 shares x 0.1 with light 0, so its left half-gap is 0 and its right one is half of
    // 0.4, giving 0.1..0.3.
    compareRect(normal[1], 0.1, 0.3, 1.08, 0.92);

    // One light: 0.1 on both sides.
    QVector<QPointF> b1[AwbPage::kMaxLights], n1[AwbPage::kMaxLights], s1[AwbPage::kMaxLights];
    // Reuses the tables with only light 0 counted. With no neighbour the half-width is 0.1, and
    // the small one is 0.07.
    QVERIFY(xyRegionsFromPatches(*t, 1, b1, n1, s1));
    compareRect(n1[0], 0.0, 0.2, 0.08, -0.08);
    compareRect(s1[0], 0.03, 0.17, 0.08, -0.08);
}

void TestAwbRegions::xyRegionsRefuseOutsideRange()
{
    auto t = std::make_unique<AwbPatchTables>();
    QVector<QPointF> big[AwbPage::kMaxLights], normal[AwbPage::kMaxLights], small[AwbPage::kMaxLights];
    // Light counts 0 and 8 are refused and leave every output list empty.
    QVERIFY(!xyRegionsFromPatches(*t, 0, big, normal, small));
    QVERIFY(!xyRegionsFromPatches(*t, 8, big, normal, small));
    for (int i = 0; i < 8; ++i)
        QVERIFY(big[i].isEmpty() && normal[i].isEmpty() && small[i].isEmpty());
}

void TestAwbRegions::uvRegionsByName()
{
    auto b = blockOf({"A", "D50", "D65"});
    QList<QPointF> points[AwbPage::kMaxLights];
    QVector<QPointF> regions[AwbPage::kMaxLights];
    // Page lights are paired with block lights by name in page order, whatever the block's own
    // order.
    const QStringList warnings = uvRegionsFromIq(awbStoredLightsOfBlock(*b), {"D65", "A"}, 2, points, regions);
    QVERIFY(warnings.isEmpty());
    // Page light 0 is block light 2: u 20..23, v 120..123, lower line 3, 2.
    QCOMPARE(regions[0], (QVector<QPointF>{{20, 120}, {21, 121}, {23, 123}, {22, 122}}));
    // A is block light 0, and its polygon points 0, 1, 3, 2 become the four corners.
    QCOMPARE(regions[1], (QVector<QPointF>{{0, 100}, {1, 101}, {3, 103}, {2, 102}}));
}

void TestAwbRegions::uvRegionsDefaultForUnknownLight()
{
    auto b = blockOf({"A"});
    QList<QPointF> points[AwbPage::kMaxLights];
    // Light 1's patches 18..22 give u from 118 (patch 18) to 250 (patch 20) and v from 2 (patch
    // 19) to 60. Patch 0's u of 100 would lower the minimum if other patches were used.
    for (int k = 0; k < 24; ++k)
        points[1].append(QPointF(k == 20 ? 250 : 100 + k, k == 19 ? 2 : 60));
    QVector<QPointF> regions[AwbPage::kMaxLights];
    const QStringList warnings = uvRegionsFromIq(awbStoredLightsOfBlock(*b), {"A", "TL84"}, 2, points, regions);
    // A page light missing from the block gets one warning line and a default region built from
    // its own patches; a light found by name adds no line.
    QCOMPARE(warnings, QStringList{"->WARNING(AWB): TL84 has no UV region in the IQ file; a default region is drawn."});
    // Grown by 8, the box is u 110..258 and v -6..68. Clamping to 0..255 gives the corners below,
    // in compareRect order.
    QCOMPARE(regions[0].size(), 4);
    // Patches 18..22: u 118..250, v 2..60; grown by 8 and clamped.
    QCOMPARE(regions[1], (QVector<QPointF>{{110, 0}, {255, 0}, {110, 68}, {255, 68}}));
}

void TestAwbRegions::uvRegionsKeepExistingCorners()
{
    auto b = blockOf({"A"});
    QList<QPointF> points[AwbPage::kMaxLights];
    QVector<QPointF> regions[AwbPage::kMaxLights];
    // A region that already has corners is left as it is, with no warning.
    regions[0] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    QVERIFY(uvRegionsFromIq(awbStoredLightsOfBlock(*b), {"A"}, 1, points, regions).isEmpty());
    QCOMPARE(regions[0], (QVector<QPointF>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
}

void TestAwbRegions::blockIndexes_data()
{
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QVector<int>>("expected");
    QTest::addColumn<QString>("error");
    // The block lights are A, D50 and D65, so by name D65 and A map to 2 and 0. Any failure
    // returns an empty map and writes one error line.
    QTest::newRow("by name") << QStringList{"D65", "A"} << true << QVector<int>{2, 0} << QString();
    QTest::newRow("unknown name") << QStringList{"D65", "CWF"} << true << QVector<int>{}
                                  << "->ERROR(AWB): Light source CWF is not in the IQ file.";
    QTest::newRow("by index") << QStringList{"x", "y"} << false << QVector<int>{0, 1} << QString();
    QTest::newRow("more than the block") << QStringList{"a", "b", "c", "d"} << false << QVector<int>{}
                                         << "->ERROR(AWB): The IQ file holds fewer light sources than the page.";
    // Eight lights are refused even though each name exists in the block.
    QTest::newRow("eight lights") << QStringList{"A", "A", "A", "A", "A", "A", "A", "A"} << true << QVector<int>{}
                                  << "->ERROR(AWB): At most 7 light sources can be calibrated.";
}

void TestAwbRegions::blockIndexes()
{
    QFETCH(QStringList, page);
    QFETCH(bool, byName);
    QFETCH(QVector<int>, expected);
    QFETCH(QString, error);
    auto b = blockOf({"A", "D50", "D65"});
    QString line;
    // The line is written only on failure and stays empty otherwise.
    QCOMPARE(awbBlockIndexesForPage(*b, page, page.size(), byName, &line), expected);
    QCOMPARE(line, error);
}

void TestAwbRegions::workingParamsByName()
{
    auto b = blockOf({"A", "D65"});
    b->defaultNightGain[2] = 1.5f;
    b->targetGain[3] = 2.5f;
    b->colorBlockNum = 2;
    b->colorBlock[1] = {7, 0.5f, 0.25f};
    b->lsUsedForEstimationNum = 1;
    std::strcpy(b->lsUsedForEstimation[0].name, "TL84");
    b->lsUsedForEstimation[0].RGain = 1.25f;
    b->pseudoLuminanceWeight[1] = 0.5f;
    b->rotationMat[8] = -0.75f;
    b->rgb2RotationYuvMat[15] = 3.0f;
    b->lightSources[1].defaultDayGainLow[3] = 4.0f;

    QString error;
    // The map is {1, 0}: page light 0 is D65 and page light 1 is A.
    const QVector<int> map = awbBlockIndexesForPage(*b, {"D65", "A"}, 2, true, &error);
    auto p = std::make_unique<AwbWorkingParams>();
    p->awbStandardGains[0][2] = 9.0f; // beyond the page lights: untouched
    // Per-light values are copied for each page light through the map. awbStandardGains[c][i] is
    // component c of page light i's gain, so row 0 holds the R gains 2 (D65) and 1 (A). Block-wide
    // values are copied as they are. The pseudo-luminance weights precede the rotation entries in
    // rgb2TcsPara, so rotationMat[8] lands at index 11.
    loadAwbWorkingParams(*b, map, *p);
    QCOMPARE(p->awbStandardGains[0][0], 2.0f); // D65's gain in row 0
    QCOMPARE(p->awbStandardGains[0][1], 1.0f);
    QCOMPARE(p->awbStandardGains[0][2], 9.0f);
    QCOMPARE(p->rtYuvRegions[0].thcurve_u[0], 1.0f);
    QCOMPARE(p->awbDayGainLow[0][3], 4.0f);
    QCOMPARE(p->awbNightGain[2], 1.5f);
    QCOMPARE(p->awbTargetGain[3], 2.5f);
    QCOMPARE(p->singleColorBlocks.count, 2);
    // A colorBlock entry is read with index as its first field and meanH as its third.
    QCOMPARE(p->singleColorBlocks.index[1], 7);
    QCOMPARE(p->singleColorBlocks.meanH[1], 0.25f);
    QCOMPARE(p->singleColorLights.count, 1);
    QCOMPARE(QString(p->singleColorLights.name[0]), QString("TL84"));
    QCOMPARE(p->singleColorLights.RGain[0], 1.25f);
    QCOMPARE(p->rgb2TcsPara[1], 0.5f);
    QCOMPARE(p->rgb2TcsPara[11], -0.75f);
    QCOMPARE(p->rgb2RotationYuvMat[15], 3.0f);
}

void TestAwbRegions::regionsFromBlock()
{
    auto b = blockOf({"A", "D65"});
    const float big[4] = {0.1f, 0.9f, -0.5f, 0.5f};
    std::memcpy(b->lightSources[0].xyRegion.big, big, sizeof big);
    b->lightSources[0].xyRegion.small[1] = 0.25f;
    QVector<QPointF> uv[AwbPage::kMaxLights], bp[AwbPage::kMaxLights], np[AwbPage::kMaxLights], sp[AwbPage::kMaxLights];
    // With map {1, 0}, page light 0 draws block light 1 (D65) and page light 1 draws block light 0
    // (A). Page slots past the map stay empty.
    loadAwbRegionsFromBlock(*b, {1, 0}, uv, bp, np, sp);
    QCOMPARE(uv[1], (QVector<QPointF>{{0, 100}, {1, 101}, {3, 103}, {2, 102}}));
    QCOMPARE(uv[0][0], QPointF(10, 110));
    // big {0.1, 0.9, -0.5, 0.5} is read as x0, x1, yA, yB. A small of {0, 0.25, 0, 0} gives a
    // zero-height rectangle.
    compareRect(bp[1], 0.1, 0.9, -0.5, 0.5);
    compareRect(np[0], 0.1, 0.15, 0.2, 0.3);
    compareRect(sp[1], 0.0, 0.25, 0.0, 0.0);
    QCOMPARE(uv[2].size(), 0);
}

void TestAwbRegions::excludeRanges_data()
{
    QTest::addColumn<int>("domain");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<int>>("region");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<QPointF>>("corners");
    // UV ranges are halved, so {100, 120, 60, 80} gives x 50..60 and y 30..40. xy ranges are
    // divided by 1024: -1024 gives -1, 512 gives 0.5, 256 gives 0.25 and 2048 gives 2.
    QTest::newRow("uv") << 0 << 1 << QVector<int>{100, 120, 60, 80} << 0
                        << QVector<QPointF>{{50, 30}, {60, 30}, {50, 40}, {60, 40}};
    QTest::newRow("xy other mode") << 1 << 3 << QVector<int>{-1024, 512, 256, 2048} << 1
                                   << QVector<QPointF>{{-1, 0.25}, {0.5, 0.25}, {-1, 2}, {0.5, 2}};
    // Mode 0 or an all-zero region gives type -1 and leaves the entry's points as they were.
    QTest::newRow("mode 0") << 0 << 0 << QVector<int>{100, 120, 60, 80} << -1 << QVector<QPointF>{{9, 9}};
    QTest::newRow("zero region") << 1 << 1 << QVector<int>{0, 0, 0, 0} << -1 << QVector<QPointF>{{9, 9}};
}

void TestAwbRegions::excludeRanges()
{
    QFETCH(int, domain);
    QFETCH(int, mode);
    QFETCH(QVector<int>, region);
    QFETCH(int, type);
    QFETCH(QVector<QPointF>, corners);
    auto b = blockOf({"A"});
    b->extraWpRange[3].domain = uint8_t(domain);
    b->extraWpRange[3].mode = uint8_t(mode);
    for (int i = 0; i < 4; ++i)
        b->extraWpRange[3].region[i] = region[i];
    // Types start at 5 so the checks show each entry is written. Entry 0 of the zeroed block has
    // mode 0 and must read -1.
    int types[7] = {5, 5, 5, 5, 5, 5, 5};
    QVector<QPointF> points[7];
    points[3] = {{9, 9}};
    loadExcludeRangesFromBlock(*b, types, points);
    QCOMPARE(types[3], type);
    QCOMPARE(points[3], corners);
    QCOMPARE(types[0], -1);
}

void TestAwbRegions::copyNames_data()
{
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("block"); // the block's lights after it
    QTest::addColumn<QStringList>("yuv");
    // The warning given for each page light whose name is not in the block.
    const QString newX = "->WARNING(AWB): The IQ file holds no light source %1: it is saved with the door type "
                         "CALIB_AWB_DOOR_TYPE_AMBIGUITY.";
    // An info line with the new count comes first wherever the block's light count changes. In the
    // single-light rows the count stays 3: the page light takes the first slot and the other slots
    // keep stored lights in their order.
    QTest::newRow("3 new into 3") << QStringList{"X", "Y", "Z"} << QStringList{newX.arg("X"), newX.arg("Y"), newX.arg("Z")}
                                  << QStringList{"X", "Y", "Z"} << QStringList{"X", "Y", "Z"};
    QTest::newRow("4 into 3") << QStringList{"X", "Y", "Z", "W"}
                              << QStringList{"->Info(AWB): Change AWB light number to 4", newX.arg("X"), newX.arg("Y"),
                                             newX.arg("Z"), newX.arg("W")}
                              << QStringList{"X", "Y", "Z", "W"} << QStringList{"X", "Y", "Z", "W"};
    QTest::newRow("1 new into 3") << QStringList{"X"} << QStringList{newX.arg("X")} << QStringList{"X", "A", "D50"}
                                  << QStringList{"A", "D50", "X"};
    QTest::newRow("1 stored into 3") << QStringList{"D65"} << QStringList() << QStringList{"D65", "A", "D50"}
                                     << QStringList{"A", "D50", "D65"};
    QTest::newRow("2 into 3") << QStringList{"X", "Y"}
                              << QStringList{"->Info(AWB): Change AWB light number to 2", newX.arg("X"), newX.arg("Y")}
                              << QStringList{"X", "Y"} << QStringList{"X", "Y"};
    // The file's lights out of its order, one left out.
    QTest::newRow("stored lights reordered") << QStringList{"D65", "A"}
                                             << QStringList{"->Info(AWB): Change AWB light number to 2"}
                                             << QStringList{"D65", "A"} << QStringList{"A", "D65"};
    QTest::newRow("stored and new") << QStringList{"D50", "U30", "A"}
                                    << QStringList{newX.arg("U30")} << QStringList{"D50", "U30", "A"}
                                    << QStringList{"A", "D50", "U30"};
}

// Each page light takes the block light of its own name, whole: door type, regions and
// gains, whichever its place; a new one is empty with the ambiguity door type.
void TestAwbRegions::copyNames()
{
    QFETCH(QStringList, page);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, block);
    QFETCH(QStringList, yuv);
    auto b = blockOf({"A", "D50", "D65"});
    // Door types 1..3, disP1P2 40..42 and high day gains 7..9 mark each stored light, and each
    // light is listed for YUV detection.
    const uint8_t doors[3] = {1, 2, 3};
    for (int j = 0; j < 3; ++j) {
        b->lightSources[j].doorType = doors[j];
        b->lightSources[j].rtYuvRegion.disP1P2 = uint8_t(40 + j);
        b->lightSources[j].defaultDayGainHigh[2] = float(7 + j);
        std::strcpy(b->lsUsedForYuvDet[j], b->lightSources[j].name);
    }
    b->lsUsedForYuvDetNum = 3;
    // The copy is the reference. Arrangement rewrites b in place, while the stored lights and the
    // expected entries come from the state before it.
    const auto original = *b;
    QCOMPARE(arrangeAwbBlockLights(page, page.size(), awbStoredLightsOfBlock(original), *b), lines);
    QCOMPARE(awbBlockLightNames(*b), block);
    for (int i = 0; i < block.size(); ++i) {
        const AwbLightSource &now = b->lightSources[i];
        // Each light named in the original must be byte-identical to its original entry, whatever
        // slot it moved to. A new light must have the new-light door type and zeroed gain and
        // thresholds.
        const int was = awbBlockLightIndex(original, block[i]);
        if (was < 0) {
            QCOMPARE(int(now.doorType), int(kAwbNewLightDoorType));
            QCOMPARE(now.standardGainValue[0], 0.0f);
            QCOMPARE(int(now.rtYuvRegion.disP1P2), 0);
            continue;
        }
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&now), sizeof now),
                 QByteArray(reinterpret_cast<const char *>(&original.lightSources[was]), sizeof now));
    }
    QStringList yuvNow;
    for (int k = 0; k < b->lsUsedForYuvDetNum; ++k)
        yuvNow << QString(b->lsUsedForYuvDet[k]);
    // lsUsedForYuvDet keeps the stored names still in the block in their former order, and appends
    // new lights after them.
    QCOMPARE(yuvNow, yuv);
}

void TestAwbRegions::lightPairedByWholeStoredName()
{
    // The block's field holds 19 characters of the stored name: a page light of that cut
    // is not the stored light.
    const QString longName = QStringLiteral("Fluorescent_TL84_shop");
    // The block's field keeps the first 19 characters, while stored.names[1] carries all 21, so
    // pairing goes by the whole stored name.
    auto b = blockOf({"A", longName.left(19)});
    b->lightSources[1].doorType = 3;
    AwbStoredLights stored = awbStoredLightsOfBlock(*b);
    stored.names[1] = longName;
    const QStringList lines = arrangeAwbBlockLights({longName.left(19), "A"}, 2, stored, *b);
    // The cut name pairs with nothing. It gets one warning naming it, and slot 0 becomes a new
    // light even though the block held an entry of that text.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(longName.left(19)), qPrintable(lines[0]));
    QCOMPARE(int(b->lightSources[0].doorType), int(kAwbNewLightDoorType));
}

// The block holds seven of the file's light sources: a page light that is the file's
// eighth takes that light source whole (its UV region and thresholds are where a run
// starts from), and a first frame that named it names the nearest kept light once it is
// taken out.
void TestAwbRegions::storedLightBeyondTheBlockTakenWhole()
{
    const QStringList seven{"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"};
    auto b = blockOf(seven);
    AwbStoredLights stored = awbStoredLightsOfBlock(*b);
    // An AwbStoredLights built from a block lists its lights by name in block order, with their
    // entries alongside.
    QCOMPARE(stored.names, seven);
    AwbLightSource u35{};
    std::strcpy(u35.name, "U35");
    for (int c = 0; c < 5; ++c) {
        u35.uvRegion.u[c] = float(70 + c % 4);
        u35.uvRegion.v[c] = float(170 + c % 4);
    }
    u35.doorType = 3;
    u35.standardGainValue[0] = 8;
    u35.rtYuvRegion.thcurve_u[1] = 42;
    u35.standardGainValue[1] = u35.standardGainValue[2] = 1;
    u35.standardGainValue[3] = 1.5f;
    // U35 is an eighth stored light that the block does not hold; c % 4 makes its fifth polygon
    // point repeat the first.
    stored.names.append("U35");
    stored.entries.append(u35);

    QList<QPointF> points[AwbPage::kMaxLights];
    QVector<QPointF> regions[AwbPage::kMaxLights];
    // Regions and thresholds come from the stored entries, not only the block, so U35 gets its own
    // corners in the 0, 1, 3, 2 order.
    QVERIFY(uvRegionsFromIq(stored, {"A", "U35"}, 2, points, regions).isEmpty());
    QCOMPARE(regions[1], (QVector<QPointF>{{70, 170}, {71, 171}, {73, 173}, {72, 172}}));
    float u[6], th[6];
    awbThresholdsForLight(stored, "U35", u, th);
    QCOMPARE(u[1], 42.0f);

    const auto before = *b;
    QCOMPARE(arrangeAwbBlockLights({"A", "U35"}, 2, stored, *b),
             QStringList{"->Info(AWB): Change AWB light number to 2"});
    QCOMPARE(awbBlockLightNames(*b), (QStringList{"A", "U35"}));
    // The block's slot 1 takes the U35 entry byte for byte.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&b->lightSources[1]), sizeof u35),
             QByteArray(reinterpret_cast<const char *>(&u35), sizeof u35));

    // U35 taken out again: a first frame naming it moves to the kept light of the nearest gains.
    for (int j = 0; j < 7; ++j) {
        // R gains from blockOf run 1..7, and B is 3.0 except for D65's 1.6. Against U35's (8, 1,
        // 1, 1.5), D65 at (4, 1, 1, 1.6) is nearest among the kept lights A, CWF and D65.
        float *g = stored.entries[j].standardGainValue;
        g[1] = g[2] = 1;
        g[3] = j == 3 ? 1.6f : 3.0f;
    }
    // after starts from the block as it was before U35 was saved into it.
    auto after = std::make_unique<AwbV21CalibPara>(before);
    arrangeAwbBlockLights({"A", "CWF", "D65"}, 3, stored, *after);
    QCOMPARE(awbFirstFrameLightAfterSave("U35", stored, *after), QString("D65"));
}

void TestAwbRegions::firstFrameLightAfterSave_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("now");
    QTest::newRow("kept") << "D50" << QStringList{"A", "D50"} << "D50";
    // D50 at (1.8, 1.6) is 0.15 from D65 (1.95, 1.45) on both R and B, against 0.3 and 0.4 for
    // CWF, so D65 is named.
    QTest::newRow("removed: the nearest gains") << "D50" << QStringList{"A", "D65", "CWF"} << "D65";
    // A name that no stored light has, and an empty name, come back unchanged.
    QTest::newRow("no light of the file") << "U30" << QStringList{"A", "D65"} << "U30";
    QTest::newRow("empty") << "" << QStringList{"A", "D65"} << "";
}

void TestAwbRegions::firstFrameLightAfterSave()
{
    QFETCH(QString, named);
    QFETCH(QStringList, kept);
    QFETCH(QString, now);
    // Gains (R, 1, 1, B) of A, CWF, D50, D65.
    const float gains[4][2] = {{1.15f, 2.47f}, {1.5f, 2.0f}, {1.8f, 1.6f}, {1.95f, 1.45f}};
    const QStringList names{"A", "CWF", "D50", "D65"};
    auto before = blockOf(names);
    for (int j = 0; j < 4; ++j) {
        float *g = before->lightSources[j].standardGainValue;
        g[0] = gains[j][0];
        g[1] = g[2] = 1;
        g[3] = gains[j][1];
    }
    // after is copied from before and rearranged to the kept lights. The answer compares the named
    // light's stored gains with those of the kept lights.
    auto after = std::make_unique<AwbV21CalibPara>(*before);
    const AwbStoredLights stored = awbStoredLightsOfBlock(*before);
    arrangeAwbBlockLights(kept, kept.size(), stored, *after);
    QCOMPARE(awbFirstFrameLightAfterSave(named, stored, *after), now);
}

void TestAwbRegions::estimationLightsOfRemovedLightsDropped()
{
    auto b = blockOf({"A", "D65"});
    const char *estimation[3] = {"A", "D50", "D65"};
    for (int k = 0; k < 3; ++k) {
        std::strcpy(b->lsUsedForEstimation[k].name, estimation[k]);
        b->lsUsedForEstimation[k].RGain = float(k + 1);
    }
    b->lsUsedForEstimationNum = 3;
    // Estimation lights whose names are not in the block are removed and returned. Later ones move
    // down and keep their RGain, so D65 with 3.0 becomes entry 1.
    QCOMPARE(dropAwbEstimationLightsNotInBlock(*b), QStringList{"D50"});
    QCOMPARE(int(b->lsUsedForEstimationNum), 2);
    QCOMPARE(QString(b->lsUsedForEstimation[1].name), QString("D65"));
    QCOMPARE(b->lsUsedForEstimation[1].RGain, 3.0f);
}

void TestAwbRegions::lightNameUsable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("short") << "D65" << true;
    // A name is usable with 1 to 19 characters, all within Latin-1.
    QTest::newRow("19") << QString(19, 'A') << true;
    QTest::newRow("20") << QString(20, 'A') << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not latin-1") << QString::fromUtf8("D\u4e2d") << false;
}

void TestAwbRegions::lightNameUsable()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(awbLightNameUsable(name), usable);
}

void TestAwbRegions::storedLightSavedRenamed_data()
{
    QTest::addColumn<QStringList>("stored"); // the IQ file's lights as it names them
    QTest::addColumn<QStringList>("page");   // the lights the Save writes
    QTest::addColumn<QStringList>("renamed");
    // thirty has 30 characters and cut is its first 19. asField is how omega and psi read once
    // their non-Latin-1 character becomes '?'.
    const QString thirty = QStringLiteral("Fluorescent_TL84_shop_extra_30");
    const QString cut = thirty.left(19);
    const QString omega = QStringLiteral("Lumi\u00e8re_\u03a9mega_A");
    const QString psi = QStringLiteral("Lumi\u00e8re_\u03a8mega_A");
    const QString asField = QStringLiteral("Lumi\u00e8re_?mega_A");
    // A stored light is reported only when the page saved it under a different text; thirty is not
    // on this page, so it is not reported.
    QTest::newRow("whole names") << QStringList{"A", "CWF", thirty} << QStringList{"A", "CWF"} << QStringList();
    QTest::newRow("longer than the field") << QStringList{"A", thirty} << QStringList{"A", cut} << QStringList{thirty};
    QTest::newRow("not Latin-1") << QStringList{omega, "A"} << QStringList{asField, "A"} << QStringList{omega};
    // Two stored names that both reduce to asField are each reported.
    QTest::newRow("two of one text") << QStringList{omega, psi} << QStringList{asField, asField}
                                     << QStringList{omega, psi};
    // When the cut text is a stored light of its own, the first page light of that text is that
    // light. A second page light of the same text is thirty, saved renamed.
    QTest::newRow("the cut's own light") << QStringList{cut, thirty} << QStringList{cut} << QStringList();
    QTest::newRow("the cut's own light and the longer one") << QStringList{cut, thirty} << QStringList{cut, cut}
                                                            << QStringList{thirty};
    QTest::newRow("19 characters") << QStringList{cut} << QStringList{cut} << QStringList();
}

// A light of the IQ file whose name the block's 19-character field cuts (or whose
// characters beyond Latin-1 it keeps as "?") was drawn from the IQ file and saved under
// that text, without a word.
void TestAwbRegions::storedLightSavedRenamed()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, page);
    QFETCH(QStringList, renamed);
    QCOMPARE(awbStoredLightsRenamed(stored, page), renamed);
}

QTEST_GUILESS_MAIN(TestAwbRegions)
#include "tst_awbregions.moc"
