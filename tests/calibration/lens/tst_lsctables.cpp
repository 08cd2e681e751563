// Lens-shading grid, tables, gain planes and the correction on small known cases.
#include "LscCalibrator.h"
#include "LscGainMap.h"

#include <QTest>

#include <vector>

namespace {

// A 17 x 17 table of 16-bit entries, all equal to value.
cv::Mat constantTable(int value)
{
    return cv::Mat(17, 17, CV_16UC1, cv::Scalar(value));
}

// Builds one plane per Bayer channel at half the raw size. Integer halving rounds odd sizes down.
void constantPlanes(cv::Mat planes[4], int width, int height, int value)
{
    for (int c = 0; c < 4; ++c)
        planes[c] = cv::Mat(height / 2, width / 2, CV_16UC1, cv::Scalar(value));
}

std::vector<int> toVector(const int *p, int n)
{
    return std::vector<int>(p, p + n);
}

} // namespace

class TestLscTables : public QObject
{
    Q_OBJECT

private slots:
    void gridOf1080()
    {
        int p[17];
        // Each expected position equals 1080 * k / 16 - 1, truncated, except the first, which is
        // 0. For example, 67.5 * 3 - 1 = 201.5 gives 201, and 67.5 * 16 - 1 = 1079 is the last
        // row.
        lscGridPositions(1080, p);
        const std::vector<int> expected = {0,   66,  134, 201, 269, 336, 404,  471, 539,
                                           606, 674, 741, 809, 876, 944, 1011, 1079};
        QCOMPARE(toVector(p, 17), expected);
    }

    void sectorsOf1920x1080()
    {
        int x[16], y[16];
        lscSectorSizes(1920, 1080, x, y);
        int sx = 0, sy = 0;
        for (int k = 0; k < 16; ++k) {
            QCOMPARE(x[k], 120);
            // 1080 / 16 = 67.5, so the row sectors alternate 67 and 68 and still sum to 1080.
            QCOMPARE(y[k], k % 2 == 0 ? 67 : 68);
            sx += x[k];
            sy += y[k];
        }
        QCOMPARE(sx, 1920);
        QCOMPARE(sy, 1080);
    }

    void degenerateLengths_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("firstSize");
        QTest::addColumn<int>("otherSizes");
        // A length of 0 gives sixteen empty sectors.
        QTest::newRow("0") << 0 << 0 << 0;
        // A length of 15 gives an empty first sector and fifteen of 1.
        QTest::newRow("15") << 15 << 0 << 1;
    }
    void degenerateLengths()
    {
        QFETCH(int, length);
        QFETCH(int, firstSize);
        QFETCH(int, otherSizes);
        int x[16], y[16];
        lscSectorSizes(length, length, x, y);
        QCOMPARE(x[0], firstSize);
        for (int k = 1; k < 16; ++k)
            QCOMPARE(x[k], otherSizes);
        // Positions follow the same length * k / 16 - 1 pattern, so length 0 gives 0 first and
        // then -1.
        if (length == 0) {
            int p[17];
            lscGridPositions(0, p);
            QCOMPARE(p[0], 0);
            for (int k = 1; k < 17; ++k)
                QCOMPARE(p[k], -1);
        }
    }

    void planeColumnsOf1920()
    {
        LscCalibrator cal;
        cal.init(Lsc::kGainLimit8x, 1920, 1080, 100);
        QCOMPARE(cal.gridX[0], 0);
        // The grid is placed on the half-size channel planes (960 x 540), giving 60 * k - 1 and
        // 539 at the end. The sectors stay on the full raw.
        QCOMPARE(cal.gridX[1], 59);
        QCOMPARE(cal.gridX[2], 119);
        QCOMPARE(cal.gridX[16], 959);
        QCOMPARE(cal.gridY[16], 539);
        QCOMPARE(cal.xSect[0], 120);
        QCOMPARE(cal.ySect[1], 68);
        // init fills in the grid and sectors only; tables appear only after computeTables.
        for (const cv::Mat &t : cal.tables)
            QVERIFY(t.empty());
    }

    void gradients_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("gradient");
        // 32768 / 67 = 489.07 gives 489, 32768 / 68 = 481.9 gives 482, and 32768 / 120 gives 273.
        // Sizes 0 to 4 hit the cap of 8191.
        QTest::newRow("67 rows") << 67 << 489;
        QTest::newRow("68 rows") << 68 << 482;
        QTest::newRow("120 columns") << 120 << 273;
        QTest::newRow("5") << 5 << 6554;
        for (int s = 0; s <= 4; ++s)
            QTest::newRow(qPrintable(QStringLiteral("size %1").arg(s))) << s << 8191;
    }
    void gradients()
    {
        QFETCH(int, size);
        QFETCH(int, gradient);
        QCOMPARE(int(lscPlaneGradient(size)), gradient);
    }

    void flatFieldGivesUnity_data()
    {
        QTest::addColumn<int>("vignetting");
        QTest::newRow("100") << 100;
        QTest::newRow("70") << 70;
        QTest::newRow("0") << 0;
    }
    void flatFieldGivesUnity()
    {
        QFETCH(int, vignetting);
        LscCalibrator cal;
        cal.init(Lsc::kGainLimit8x, 64, 48, vignetting);
        cv::Mat planes[4];
        // A constant plane has no shading, so every vignetting setting must leave every entry at
        // unity.
        constantPlanes(planes, 64, 48, 30000);
        QVERIFY(cal.computeTables(planes));
        for (const cv::Mat &t : cal.tables) {
            QCOMPARE(t.type(), CV_16UC1);
            QCOMPARE(cv::countNonZero(t != 1024), 0);
        }
    }

    // A sample of 0 gives 1024; an excess beyond the limit is cut to the limit.
    void zeroSampleAndGainLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("4x") << Lsc::kGainLimit4x;
        QTest::newRow("8x") << Lsc::kGainLimit8x;
    }
    void zeroSampleAndGainLimit()
    {
        QFETCH(int, limit);
        LscCalibrator cal;
        cal.init(limit, 64, 64, 100);
        cv::Mat planes[4];
        // Every other sample is 40000, so the centre over a sample gives the gain: 40000 / 20000 =
        // 2, which gives 2048.
        constantPlanes(planes, 64, 64, 40000);
        planes[0].at<uint16_t>(cal.gridY[3], cal.gridX[5]) = 0;    // sample 0
        planes[0].at<uint16_t>(cal.gridY[0], cal.gridX[0]) = 4000; // 10 x 1024 - 1024 over
        planes[0].at<uint16_t>(cal.gridY[0], cal.gridX[1]) = 20000; // exactly 2 x
        QVERIFY(cal.computeTables(planes));
        const cv::Mat &t = cal.tables[0];
        QCOMPARE(int(t.at<uint16_t>(3, 5)), 1024);
        // 40000 / 4000 = 10 lies beyond both limits, so the entry equals the limit constant
        // itself.
        QCOMPARE(int(t.at<uint16_t>(0, 0)), limit);
        QCOMPARE(int(t.at<uint16_t>(0, 1)), 2048);
        QCOMPARE(int(t.at<uint16_t>(8, 8)), 1024);
    }

    void normalisationRoundsInSinglePrecision()
    {
        // A float table normalised to its largest entry. Each entry becomes largest / entry * 1024
        // - 1024 in single precision, saturated into 16 bits, so the largest entry maps to 0.
        cv::Mat t(17, 17, CV_32FC1, cv::Scalar(3.0f));
        t.at<float>(0, 0) = 0.0f;
        t.at<float>(1, 1) = 7.0f; // the largest
        lscNormalizeTable(t);
        QCOMPARE(t.type(), CV_16UC1);
        QCOMPARE(int(t.at<uint16_t>(1, 1)), 0);
        QCOMPARE(int(t.at<uint16_t>(0, 0)), 0); // -1024 saturates
        // 7 / 3 * 1024 - 1024 = 1365.33
        QCOMPARE(int(t.at<uint16_t>(2, 2)), 1365);
    }

    void falloffKeepsCentreAndScalesCorners()
    {
        cv::Mat t = constantTable(1000);
        // 70 keeps the centre as it is and scales the corners to 70 %. Points in between fall
        // between the two values, symmetric left to right.
        applyVignettingFalloff(t, 70.0f, 1920, 1080);
        QCOMPARE(int(t.at<uint16_t>(8, 8)), 1000);
        for (const auto &corner : {cv::Point(0, 0), cv::Point(16, 0), cv::Point(0, 16), cv::Point(16, 16)})
            QCOMPARE(int(t.at<uint16_t>(corner)), 700);
        QVERIFY(t.at<uint16_t>(0, 8) > 700 && t.at<uint16_t>(0, 8) < 1000);
        QCOMPARE(t.at<uint16_t>(8, 0), t.at<uint16_t>(8, 16));
    }

    void calibratorRefusesSmallRawsAndOtherPlanes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("planeWidth");
        QTest::addColumn<int>("planeHeight");
        // 30 and 31 are below the size the calibrator accepts. The third row has a valid raw but
        // planes 30 columns wide instead of 32.
        QTest::newRow("width 30") << 30 << 64 << 15 << 32;
        QTest::newRow("height 31") << 64 << 31 << 32 << 15;
        QTest::newRow("planes of another size") << 64 << 64 << 30 << 32;
    }
    void calibratorRefusesSmallRawsAndOtherPlanes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, planeWidth);
        QFETCH(int, planeHeight);
        LscCalibrator cal;
        cal.init(Lsc::kGainLimit8x, width, height, 100);
        cv::Mat planes[4];
        for (cv::Mat &p : planes)
            p = cv::Mat(planeHeight, planeWidth, CV_16UC1, cv::Scalar(100));
        // A refusal leaves the tables empty.
        QVERIFY(!cal.computeTables(planes));
        for (const cv::Mat &t : cal.tables)
            QVERIFY(t.empty());
    }

    // The sector's top-left pixel holds 4 T; a sector of constant corners is constant.
    void gainPlaneCorners()
    {
        cv::Mat table = constantTable(1024);
        // Entry (1, 1) is the top-left corner of sector (1, 1), whose first pixel is at row y[0],
        // column x[0].
        table.at<uint16_t>(1, 1) = 2048;
        int x[16], y[16];
        lscSectorSizes(64, 48, x, y);
        std::vector<uint16_t> plane(64 * 48, 0);
        QVERIFY(lscTableToGainPlane(table, plane.data(), 64, 48, x, y));
        const int x1 = x[0], y1 = y[0];
        // The first pixel of a sector holds exactly 4 T of its top-left entry, with no
        // interpolation.
        QCOMPARE(int(plane[size_t(y1) * 64 + size_t(x1)]), 4 * 2048);
        QCOMPARE(int(plane[0]), 4 * 1024);
        QCOMPARE(int(plane[size_t(47) * 64 + 63]), 4 * 1024);
        // Between the corners the gain rises monotonically toward the peak.
        for (int c = 1; c <= x1; ++c)
            QVERIFY(plane[size_t(y1) * 64 + size_t(c)] >= plane[size_t(y1) * 64 + size_t(c - 1)]);
    }

    void unityTablesQuantise_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("8") << 8;
        QTest::newRow("10") << 10;
        QTest::newRow("12") << 12;
        QTest::newRow("16") << 16;
    }
    // Unity tables give a gain of 4096, so the output is the input with its low 16 - depth bits
    // cleared. At depth 10 the mask is 0xFFC0.
    void unityTablesQuantise()
    {
        QFETCH(int, depth);
        const cv::Mat tables[4] = {constantTable(1024), constantTable(1024), constantTable(1024),
                                   constantTable(1024)};
        int x[16], y[16];
        lscSectorSizes(64, 40, x, y);
        cv::Mat raw(40, 64, CV_16UC1);
        cv::randu(raw, 0, 65536);
        cv::Mat out;
        QVERIFY(applyLscToRaw(raw, &out, tables, x, y, 64, 40, 0, depth));
        const uint16_t mask = uint16_t(0xFFFF << (16 - depth));
        for (int r = 0; r < raw.rows; ++r)
            for (int c = 0; c < raw.cols; ++c)
                QCOMPARE(out.at<uint16_t>(r, c), uint16_t(raw.at<uint16_t>(r, c) & mask));
    }

    void largestTablesClip_data()
    {
        unityTablesQuantise_data();
    }
    void largestTablesClip()
    {
        QFETCH(int, depth);
        const cv::Mat tables[4] = {constantTable(8191), constantTable(8191), constantTable(8191),
                                   constantTable(8191)};
        int x[16], y[16];
        lscSectorSizes(64, 40, x, y);
        cv::Mat raw(40, 64, CV_16UC1);
        cv::randu(raw, 0, 65536);
        cv::Mat out;
        // Uses pattern 2; with equal tables the pattern does not change the gain.
        QVERIFY(applyLscToRaw(raw, &out, tables, x, y, 64, 40, 2, depth));
        const int shift = 16 - depth;
        const uint32_t maxValue = (1u << depth) - 1;
        for (int r = 0; r < raw.rows; ++r)
            for (int c = 0; c < raw.cols; ++c) {
                const uint32_t s = raw.at<uint16_t>(r, c) >> shift;
                // gain 4 * 8191 / 4096, rounded, clipped at the bit depth
                const uint32_t v = std::min((s * 4u * 8191u + 2048u) >> 12, maxValue);
                QCOMPARE(uint32_t(out.at<uint16_t>(r, c)), v << shift);
            }
    }

    void refusals_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("negative sector") << 0;
        QTest::newRow("sectors short of the width") << 1;
        QTest::newRow("sectors beyond the height") << 2;
        QTest::newRow("raw of another size") << 3;
        QTest::newRow("table of another shape") << 4;
        QTest::newRow("bit depth 0") << 5;
        QTest::newRow("bit depth 17") << 6;
    }
    void refusals()
    {
        QFETCH(int, fault);
        int x[16], y[16];
        lscSectorSizes(64, 40, x, y);
        cv::Mat tables[4] = {constantTable(2000), constantTable(2000), constantTable(2000), constantTable(2000)};
        cv::Mat raw(40, 64, CV_16UC1, cv::Scalar(1000));
        int depth = 10;
        switch (fault) {
        // Negating x[3] and adding twice its old value to x[4] keeps the sum at 64, so only the
        // negative size is wrong.
        case 0: x[4] += 2 * x[3]; x[3] = -x[3]; break; // adds up, but one size is negative
        // The columns now add up to 63.
        case 1: x[15] -= 1; break;
        // The rows now add up to 42 instead of 40.
        case 2: y[0] += 2; break;
        // A raw 62 columns wide, against the declared 64.
        case 3: raw = cv::Mat(40, 62, CV_16UC1, cv::Scalar(1000)); break;
        // Table 2 now has 16 rows instead of 17.
        case 4: tables[2] = cv::Mat(16, 17, CV_16UC1, cv::Scalar(1024)); break;
        // Depths 0 and 17 lie outside 1 to 16.
        case 5: depth = 0; break;
        case 6: depth = 17; break;
        }
        // A 3 x 3 output of 7s, so a refused call can be seen to leave its buffer, size and pixels
        // alone.
        cv::Mat out(3, 3, CV_16UC1, cv::Scalar(7));
        const uchar *before = out.data;
        QVERIFY(!applyLscToRaw(raw, &out, tables, x, y, 64, 40, 0, depth));
        QCOMPARE(out.data, before);
        QCOMPARE(out.rows, 3);
        QCOMPARE(int(out.at<uint16_t>(1, 1)), 7);
        // The input of an in-place call stays as it was.
        cv::Mat same = raw.clone();
        QVERIFY(!applyLscToRaw(same, &same, tables, x, y, 64, 40, 0, depth));
        QCOMPARE(cv::countNonZero(same != raw), 0);
    }
};

QTEST_APPLESS_MAIN(TestLscTables)
#include "tst_lsctables.moc"
