// Lens-shading calibration of synthetic flat fields without noise, whose shading and
// channel gains are known: 1920 x 1080, 10 bits, BGGR, black level 64, samples
// 64 + 800 g_c (1 - 0.5 r^2) with r the distance from the centre over the half-diagonal.
#include "LscRawCalibration.h"
#include "RawInput.h"
#include "SyntheticRaws.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the value channelOf returns, and multiplied into the 800 of the synthetic signal.
const double kGains[4] = {0.5, 1.0, 1.0, 0.8}; // R, Gr, Gb, B

// falloff sets how much of the signal above black is lost at r = 1. With 0.5, a green corner is 64
// + 400 = 464, stored as 464 << 6 = 29696.
cv::Mat flatField(double falloff = 0.5)
{
    cv::Mat raw(1080, 1920, CV_16UC1);
    // The centre is the midpoint of the pixel grid, and half is about 1100.8, so r reaches 1 only
    // at the four corner pixels.
    const double cx = 959.5, cy = 539.5, half = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < raw.rows; ++y)
        for (int x = 0; x < raw.cols; ++x) {
            const double r = std::hypot(x - cx, y - cy) / half;
            const double v = 64 + 800 * kGains[SyntheticRaws::channelOf(0, y, x)] * (1.0 - falloff * r * r);
            // Rounding to an integer and shifting left by 6 places the 10-bit value at the top of
            // the 16-bit sample.
            raw.at<uint16_t>(y, x) = uint16_t(std::lround(v) << 6);
        }
    return raw;
}

// Only the black levels are set, at 64 << 6 to match the shifted samples. Everything else keeps
// the defaults of LscRawParams.
LscRawParams params()
{
    LscRawParams p;
    for (int &b : p.blackLevels)
        b = 64 << 6;
    return p;
}

// Reads entry (i, j) of table c from the result.
int entry(const LscRawResult &r, int c, int i, int j)
{
    return r.tables.tables[c].at<uint16_t>(i, j);
}

} // namespace

class TestLscFlatField : public QObject
{
    Q_OBJECT

private:
    // Built once in initTestCase and shared by the slots that use the default falloff of 0.5.
    cv::Mat mField;

private slots:
    void initTestCase() { mField = flatField(); }

    void medianFullCorrection()
    {
        LscRawResult r;
        QString error;
        QVERIFY(calibrateLscRaw(mField, params(), &r, &error));
        for (int c = 0; c < 4; ++c) {
            // Unity is 1024. A corner has half the signal above black, so its ideal gain of 2
            // gives 2048, with some tolerance.
            QCOMPARE(entry(r, c, 8, 8), 1024);
            for (const auto &ij : {std::make_pair(0, 0), std::make_pair(0, 16), std::make_pair(16, 0),
                                   std::make_pair(16, 16)})
                QVERIFY2(std::abs(entry(r, c, ij.first, ij.second) - 2048) <= 20,
                         qPrintable(QString::number(entry(r, c, ij.first, ij.second))));
            // The top-middle grid point has r ≈ 539.5 / 1100.8 ≈ 0.49, so the gain is 1 / (1 - 0.5
            // * 0.24) ≈ 1.136, about 1164.
            QVERIFY2(entry(r, c, 0, 8) >= 1163 && entry(r, c, 0, 8) <= 1165, qPrintable(QString::number(entry(r, c, 0, 8))));
            // The left-middle grid point has r ≈ 959.5 / 1100.8 ≈ 0.87, so the gain is 1 / (1 -
            // 0.5 * 0.76) ≈ 1.613, about 1651.
            QVERIFY2(entry(r, c, 8, 0) >= 1646 && entry(r, c, 8, 0) <= 1652, qPrintable(QString::number(entry(r, c, 8, 0))));
        }
        // These are the same 1920 x 1080 sector sizes that tst_lsctables checks: 120 columns and
        // 67 or 68 rows.
        QCOMPARE(r.xSect[0], 120);
        QCOMPARE(r.ySect[1], 68);

        // After correction every channel is flat.
        cv::Mat planes[4];
        // Pattern 0 splits the corrected raw into its four channel planes.
        QVERIFY(splitBayerPlanes(r.corrected, planes, 1920, 1080, 0));
        for (int c = 0; c < 4; ++c) {
            double lo = 0, hi = 0;
            cv::minMaxLoc(planes[c], &lo, &hi);
            QVERIFY(lo > 0);
            // A maximum-to-minimum ratio below 1.025 bounds the shading left in each channel at
            // 2.5 %.
            QVERIFY2(hi / lo < 1.025, qPrintable(QStringLiteral("channel %1: %2 / %3").arg(c).arg(hi).arg(lo)));
        }

        // Centre gains: G/R and G/B of the synthetic within 1 %.
        QCOMPARE(r.wbGains.type(), CV_32FC1);
        // Column 0 holds G/R and column 1 holds G/B. With channel gains of 0.5 and 0.8 these
        // should be 2 and 1.25.
        QVERIFY(std::abs(r.wbGains.at<float>(0, 0) / (1.0 / 0.5) - 1.0) < 0.01);
        QVERIFY(std::abs(r.wbGains.at<float>(0, 1) / (1.0 / 0.8) - 1.0) < 0.01);
        QCOMPARE(r.preview.type(), CV_16UC3);
        QCOMPARE(r.preview.size(), cv::Size(1920, 1080));

        // Applying the white-balance gains to the preview should leave the centre grey, with R, G
        // and B within 2 of each other.
        const QImage display = lscBalancedDisplayImage(r.preview, r.wbGains);
        QCOMPARE(display.size(), QSize(1920, 1080));
        const QRgb centre = display.pixel(960, 540);
        QVERIFY(std::abs(qRed(centre) - qGreen(centre)) <= 2);  // R and G balanced
        QVERIFY(std::abs(qBlue(centre) - qGreen(centre)) <= 2); // B and G balanced
    }

    void vignetting70()
    {
        LscRawParams p = params();
        // A vignetting of 70 lowers the corner gains from the full correction's 2048 into a narrow
        // band, while the centre stays at 1024 in every channel.
        p.vignetting = 70;
        LscRawResult r;
        QString error;
        QVERIFY(calibrateLscRaw(mField, p, &r, &error));
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(entry(r, c, 8, 8), 1024);
            for (const auto &ij : {std::make_pair(0, 0), std::make_pair(0, 16), std::make_pair(16, 0),
                                   std::make_pair(16, 16)}) {
                const int e = entry(r, c, ij.first, ij.second);
                QVERIFY2(e >= 1732 && e <= 1737, qPrintable(QString::number(e)));
            }
        }
    }

    // A steep fall-off wants gains near 10; "4x" stops them at 4095.
    void gainLimit4x()
    {
        LscRawParams p = params();
        // With falloff 0.9, a corner keeps a tenth of the centre's signal above black. The gain
        // limit therefore sets the largest entry of every channel, while the centre stays at
        // unity.
        p.gainLimit = Lsc::kGainLimit4x;
        p.filter = 0; // Gaussian
        LscRawResult r;
        QString error;
        // Uses its own steeper field, not the shared mField.
        QVERIFY(calibrateLscRaw(flatField(0.9), p, &r, &error));
        for (int c = 0; c < 4; ++c) {
            double hi = 0;
            cv::minMaxLoc(r.tables.tables[c], nullptr, &hi);
            QCOMPARE(int(hi), 4095);
            QCOMPARE(entry(r, c, 8, 8), 1024);
        }
    }

    // The picture for the label: each sample times its gain in single precision and
    // rounded to 16 bits, then / 256 rounded to 8 bits, halves to even at both roundings,
    // and samples the gains push past 65535 held at 255.
    void displayImageRounding_data()
    {
        QTest::addColumn<float>("gr"); // G/R
        QTest::addColumn<float>("gb"); // G/B
        QTest::newRow("unity") << 1.0f << 1.0f;
        QTest::newRow("halves and doubles") << 0.5f << 2.0f;
        QTest::newRow("centre gains of the flat field") << 2.0137f << 1.2489f;
        QTest::newRow("saturating") << 8.0f << 0.25f;
    }
    void displayImageRounding()
    {
        QFETCH(float, gr);
        QFETCH(float, gb);
        cv::Mat bgr(48, 64, CV_16UC3);
        cv::RNG rng(5);
        rng.fill(bgr, cv::RNG::UNIFORM, 0, 65536);
        // Exact halves at both roundings, and the extremes.
        const uint16_t special[] = {0, 128, 384, 640, 32768, 32896, 65407, 65408, 65535};
        for (int i = 0; i < int(sizeof special / sizeof special[0]); ++i)
            bgr.at<cv::Vec3w>(0, i) = cv::Vec3w(special[i], special[i], special[i]);
        const cv::Mat gains = (cv::Mat_<float>(1, 2) << gr, gb);
        // Rounds twice with nearbyint, which in the default rounding mode sends halves to even.
        // The first result is held at 65535 before the division by 256, and the second at 255.
        const auto to8 = [](uint16_t sample, float gain) {
            const float wide = std::nearbyint(float(sample) * gain);
            const float narrow = std::nearbyint(std::min(wide, 65535.0f) / 256.0f);
            return int(std::min(narrow, 255.0f));
        };
        const QImage image = lscBalancedDisplayImage(bgr, gains);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(64, 48));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const cv::Vec3w s = bgr.at<cv::Vec3w>(y, x);
                const QRgb p = image.pixel(x, y);
                // The Mat is in BGR order, so red is channel 2 scaled by G/R, blue is channel 0
                // scaled by G/B, and green is left at gain 1.
                QVERIFY2(qRed(p) == to8(s[2], gr) && qGreen(p) == to8(s[1], 1.0f) && qBlue(p) == to8(s[0], gb),
                         qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            }
        // The unity row has no gain on green, so the special samples of row 0 can be checked
        // directly.
        if (gr == 1.0f) {
            // The halves at unity: 128 / 256 = 0.5 -> 0, 384 -> 1.5 -> 2, 640 -> 2.5 -> 2,
            // 32896 -> 128.5 -> 128, 65407 -> 255, 65408 -> 255.5 -> 255 (held).
            const int expected[] = {0, 0, 2, 2, 128, 128, 255, 255, 255};
            for (int i = 0; i < int(sizeof expected / sizeof expected[0]); ++i)
                QCOMPARE(qGreen(image.pixel(i, 0)), expected[i]);
        }
        // An empty image, empty gains, a single gain, or 8-bit samples each give a null QImage.
        QVERIFY(lscBalancedDisplayImage(cv::Mat(), gains).isNull());
        QVERIFY(lscBalancedDisplayImage(bgr, cv::Mat()).isNull());
        QVERIFY(lscBalancedDisplayImage(bgr, (cv::Mat_<float>(1, 1) << gr)).isNull());
        cv::Mat bgr8;
        bgr.convertTo(bgr8, CV_8UC3);
        QVERIFY(lscBalancedDisplayImage(bgr8, gains).isNull());
    }

    void refusals_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("black");
        QTest::addColumn<QString>("message");
        // Only the raw and params size fields, plus one black level, differ between rows. Each row
        // must trigger exactly its own message.
        QTest::newRow("30 columns") << 30 << 64 << 0
                                    << QStringLiteral("->ERROR(LSC): The raw size is too small for lens shading!");
        QTest::newRow("16 rows") << 64 << 16 << 0
                                 << QStringLiteral("->ERROR(LSC): The raw size is too small for lens shading!");
        QTest::newRow("odd width") << 65 << 64 << 0
                                   << QStringLiteral("->ERROR(LSC): The raw does not match the raw options!");
        QTest::newRow("black level -1") << 64 << 64 << -1 << QStringLiteral("->ERROR(LSC): The black level is abnormal!");
    }
    void refusals()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, black);
        QFETCH(QString, message);
        LscRawParams p = params();
        p.width = width;
        p.height = height;
        p.blackLevels[2] = black;
        LscRawResult r;
        // The gains are preset to 7, so a refused call can be seen to leave the result alone.
        r.wbGains = cv::Mat(1, 2, CV_32FC1, cv::Scalar(7));
        QString error;
        // The raw is built at the same size as p.width and p.height, so only the fault chosen by
        // the row differs.
        QVERIFY(!calibrateLscRaw(cv::Mat(height, width, CV_16UC1, cv::Scalar(30000)), p, &r, &error));
        QCOMPARE(error, message);
        // The gain of 7 is still there after the refusal.
        QCOMPARE(r.wbGains.at<float>(0, 1), 7.0f);
    }
};

QTEST_APPLESS_MAIN(TestLscFlatField)
#include "tst_lscflatfield.moc"
