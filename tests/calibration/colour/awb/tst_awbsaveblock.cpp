#include "AwbSaveBlock.h"

#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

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
        auto temperature = [p](float x) { return (p[2] - p[0] * x) / p[1]; };
        QVERIFY(std::abs(temperature(1.2f) - 2856) < 0.5f);
        QVERIFY(std::abs(temperature(2.0f) - 6500) < 0.5f);
    }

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
        addLight(block, second.toLatin1().constData(), QTest::currentDataTag() == QByteArray("same R/Gr") ? 1.2f : 2.0f,
                 1.4f);
        fitLineRgBg(block);
        const float fallback[3] = {0.70710677f, -0.70710677f, 0};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(block.lineRgBg[i], fallback[i]);
        if (QTest::currentDataTag() != QByteArray("same R/Gr"))
            for (int i = 0; i < 3; ++i)
                QCOMPARE(block.lineRgProjCCT[i], fallback[i]);
    }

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
        AwbUvRegion untouched{};
        untouched.u[0] = 7;
        QVERIFY(!uvPolygonToBlock({QPointF(1, 1)}, untouched));
        QCOMPARE(untouched.u[0], 7.0f);
    }

    void xyRectangleIsClamped()
    {
        float out[4] = {};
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
        QTest::newRow("UV halves round away from zero")
            << 0 << 10.25 << 10.75 << 120.0 << 100.5 << 0 << 1 << QVector<int>{21, 22, 240, 201};
        QTest::newRow("XY in S0310") << 1 << -0.5 << 1.25 << 0.5 << -2.0 << 1 << 1 << QVector<int>{-512, 1280, 512, -2048};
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
        range.mode = 3;
        range.region[2] = 99;
        excludeRangeToBlock(type, rect(x0, x1, y0, y1), range);
        QCOMPARE(int(range.domain), domain);
        QCOMPARE(int(range.mode), mode);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(int(range.region[i]), region[i]);
    }

    void resolutionEntry()
    {
        AwbV21CalibPara block{};
        block.windowMode = 1;
        block.resolutionList.count = 2;
        std::strcpy(block.resolutionList.name[0], "2688x1520");
        std::strcpy(block.resolutionList.name[1], "1920x1080");
        setResolutionEntry(block, 1920, 1080);
        QCOMPARE(QByteArray(block.resolutionList.name[1]), QByteArray("1920x1080"));
        const int16_t window[4] = {0, 0, 1920, 1080};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(block.resolutionList.window[1][i], window[i]);
        QCOMPARE(block.resolutionList.window[0][2], int16_t(0));
        QCOMPARE(block.windowMode, 0);

        // No entry of that name: entry 0 takes it.
        setResolutionEntry(block, 1280, 720);
        QCOMPARE(QByteArray(block.resolutionList.name[0]), QByteArray("1280x720"));
        QCOMPARE(block.resolutionList.window[0][3], int16_t(720));

        // An empty list stays empty; a count beyond the list is not followed.
        AwbV21CalibPara empty{};
        setResolutionEntry(empty, 1920, 1080);
        QCOMPARE(empty.resolutionList.name[0][0], '\0');
        empty.resolutionList.count = 1000;
        setResolutionEntry(empty, 1920, 1080);
        QCOMPARE(QByteArray(empty.resolutionList.name[0]), QByteArray("1920x1080"));
    }
};

QTEST_GUILESS_MAIN(TestAwbSaveBlock)
#include "tst_awbsaveblock.moc"
