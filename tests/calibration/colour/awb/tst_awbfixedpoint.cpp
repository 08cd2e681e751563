/*
 * Checks the fixed-point helpers of the AWB calibration. These are signed float-to-fixed
 * converters with 10 or 12 fractional bits, an unsigned 12-bit-fraction converter, a table
 * logarithm scaled by 4096, and BGR-to-YUV and BGR-to-xy conversions over a grid of lights and
 * patches. It also covers the conversion of twelve floats into Rgb2TcsParaFixed and the float
 * sRGB-to-XYZ-to-Lab chain. Converters that print range warnings run inside standardOutputOf, so a
 * test compares both the returned value and the exact text written to standard output. Each
 * data-driven slot reads its rows with QFETCH in the order its _data function adds columns.
 */
#include "AwbFixedPoint.h"

#include "StandardOutput.h"

#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Builds the exact warning text a converter prints when its input falls outside [low, high).
// Values appear as printf-style %f with six decimals and the line ends in a newline, so any
// difference in either makes the output comparison fail.
QByteArray warning(const char *name, const char *value, const char *low, const char *high)
{
    return QByteArray(name) + " : Out of range, input value is " + value
           + ", while the range is [" + low + "," + high + ")\n";
}

} // namespace

class TestAwbFixedPoint : public QObject
{
    Q_OBJECT

private slots:
    void signedConverters_data();
    void signedConverters();
    void unsignedConverter_data();
    void unsignedConverter();
    void tableLogarithm_data();
    void tableLogarithm();
    void tableLogarithmFollowsLog2();
    void yuv_data();
    void yuv();
    void yuvKeepsStorageOrder();
    void otherBitDepthsAreRefused_data();
    void otherBitDepthsAreRefused();
    void xy_data();
    void xy();
    void parametersToFixed();
    void labChain_data();
    void labChain();
};

void TestAwbFixedPoint::signedConverters_data()
{
    QTest::addColumn<int>("format"); // 10 or 12 fractional bits
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("output");
    // With 10 fractional bits the scale is 1024, so 1.5 × 1024 = 1536. The two half-unit rows use
    // 2^-11, exactly half of one step, and expect ±1, so halves round away from zero in both
    // signs.
    QTest::newRow("1.5") << 10 << 1.5f << 1536 << QByteArray();
    QTest::newRow("-1.5") << 10 << -1.5f << -1536 << QByteArray();
    QTest::newRow("half a unit") << 10 << 0.00048828125f << 1 << QByteArray();
    QTest::newRow("minus half a unit") << 10 << -0.00048828125f << -1 << QByteArray();
    QTest::newRow("zero") << 10 << 0.0f << 0 << QByteArray();
    // -4 sits on the closed lower bound and prints nothing. 4 hits the open upper bound: the
    // warning is printed, but the scaled value 4096 is still returned rather than saturated.
    QTest::newRow("-4 is in range") << 10 << -4.0f << -4096 << QByteArray();
    QTest::newRow("4 warns, is kept")
        << 10 << 4.0f << 4096
        << warning("UtlFloatToFix_S0310", "4.000000", "-4.000000", "4.000000");
    QTest::newRow("-4.5 warns, is kept")
        << 10 << -4.5f << -4608
        << warning("UtlFloatToFix_S0310", "-4.500000", "-4.000000", "4.000000");
    // With 12 fractional bits the scale is 4096, so -0.3 × 4096 = -1228.8 rounds to -1229; the
    // printed range is still [-4, 4).
    QTest::newRow("S0312 1.5") << 12 << 1.5f << 6144 << QByteArray();
    QTest::newRow("S0312 -0.3") << 12 << -0.3f << -1229 << QByteArray();
    QTest::newRow("S0312 5 warns")
        << 12 << 5.0f << 20480
        << warning("UtlFloatToFix_S0312", "5.000000", "-4.000000", "4.000000");
}

void TestAwbFixedPoint::signedConverters()
{
    QFETCH(int, format);
    QFETCH(float, value);
    QFETCH(int, expected);
    QFETCH(QByteArray, output);
    int result = 0;
    const QByteArray printed = standardOutputOf([&] {
        // Any format other than 10 selects the 12-bit converter, so the data rows must use only 10
        // or 12.
        result = format == 10 ? UtlFloatToFix_S0310(value) : UtlFloatToFix_S0312(value);
    });
    QCOMPARE(result, expected);
    QCOMPARE(printed, output);
}

void TestAwbFixedPoint::unsignedConverter_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("output");
    // Unsigned with 12 fractional bits: 0.5 × 4096 = 2048. Only the low 12 bits are kept, so
    // 0.99995 × 4096 ≈ 4095.8 rounds to 4096 and comes back as 0. No warning is printed because
    // the input is still below 1.
    QTest::newRow("0.5") << 0.5f << 2048 << QByteArray();
    QTest::newRow("0.25") << 0.25f << 1024 << QByteArray();
    QTest::newRow("just below 1 rounds to 4096 = 0") << 0.99995f << 0 << QByteArray();
    QTest::newRow("1.0 wraps to 0")
        << 1.0f << 0 << warning("UtlFloatToFix_U0012", "1.000000", "0.000000", "1.000000");
    // 3073 is 4096 - 1023, the low 12 bits of -1023 as the row name states; the warning is printed
    // and the wrapped value returned.
    QTest::newRow("-0.25 keeps the low bits of -1023")
        << -0.25f << 3073 << warning("UtlFloatToFix_U0012", "-0.250000", "0.000000", "1.000000");
}

void TestAwbFixedPoint::unsignedConverter()
{
    QFETCH(float, value);
    QFETCH(int, expected);
    QFETCH(QByteArray, output);
    uint16_t result = 0;
    const QByteArray printed = standardOutputOf([&] { result = UtlFloatToFix_U0012(value); });
    QCOMPARE(int(result), expected);
    QCOMPARE(printed, output);
}

void TestAwbFixedPoint::tableLogarithm_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    // Results are 4096 × log2(value) as uint16_t: log2(3) × 4096 ≈ 6492, and 512 gives 9 × 4096 =
    // 36864. Input 0 yields 61474, which is 65536 - 4062, a negative extrapolated value wrapped
    // into 16 bits. 2048 lies beyond 1023 and gives 45058 rather than the exact 45056.
    QTest::newRow("0 (extrapolated, wraps)") << 0 << 61474;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 4096;
    QTest::newRow("3") << 3 << 6492;
    QTest::newRow("64") << 64 << 24576;
    QTest::newRow("100") << 100 << 27213;
    QTest::newRow("512") << 512 << 36864;
    QTest::newRow("1023") << 1023 << 40956;
    QTest::newRow("2048 (extrapolated)") << 2048 << 45058;
}

void TestAwbFixedPoint::tableLogarithm()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(int(log2Fixed(static_cast<uint16_t>(value))), expected);
}

void TestAwbFixedPoint::tableLogarithmFollowsLog2()
{
    // Over all of 1..1023, each result must lie within 4 units (about 0.001 in log2) of the exact
    // value and never fall below the one before it. Starting previous at -1 lets log2Fixed(1) = 0
    // pass.
    int previous = -1;
    for (int a = 1; a <= 1023; ++a) {
        const int l = log2Fixed(static_cast<uint16_t>(a));
        QVERIFY2(std::fabs(l - 4096.0 * std::log2(double(a))) <= 4.0, qPrintable(QString::number(a)));
        QVERIFY(l >= previous);
        previous = l;
    }
}

void TestAwbFixedPoint::yuv_data()
{
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<QVector<int>>("bgr");
    QTest::addColumn<QVector<int>>("expected");
    // Outputs are (Y, U, V), with chroma centred on half the full scale: 32768 at 16 bits and 512
    // at 10 bits. A grey input therefore gives Y equal to the input and both chroma at the centre.
    QTest::newRow("neutral") << 16 << QVector<int>{40000, 40000, 40000}
                             << QVector<int>{40000, 32768, 32768};
    // Pure blue gives Y from a weight of 15/128 with +64 rounding before the shift, U at its top
    // value 65535, and V below the centre.
    QTest::newRow("blue alone") << 16 << QVector<int>{65535, 0, 0}
                                << QVector<int>{(15 * 65535 + 64) >> 7, 65535, 27648};
    QTest::newRow("white") << 16 << QVector<int>{65535, 65535, 65535}
                           << QVector<int>{65535, 32768, 32768};
    // (B, G, R) = (3000, 2000, 1000): Y 233064 >> 7, U 32768 + 672, V 32768 + (-73936 >> 7)
    // where the shift rounds toward minus infinity.
    QTest::newRow("shifts floor") << 16 << QVector<int>{3000, 2000, 1000}
                                  << QVector<int>{1820, 33440, 32190};
    QTest::newRow("10 bits") << 10 << QVector<int>{1023, 0, 0}
                             << QVector<int>{(15 * 1023 + 64) >> 7, 1023, 512 - 80};
    QTest::newRow("black") << 16 << QVector<int>{0, 0, 0} << QVector<int>{0, 32768, 32768};
}

void TestAwbFixedPoint::yuv()
{
    QFETCH(int, bitDepth);
    QFETCH(QVector<int>, bgr);
    QFETCH(QVector<int>, expected);
    const uint16_t in[3] = {uint16_t(bgr[0]), uint16_t(bgr[1]), uint16_t(bgr[2])};
    // Outputs start at 1 so a value left unwritten would show. The uv pair must repeat yuv[1] and
    // yuv[2] of the same patch.
    uint16_t yuv[3] = {1, 1, 1}, uv[2] = {1, 1};
    QVERIFY(rgbToYuvFixed(in, yuv, uv, 1, 1, bitDepth));
    QCOMPARE(int(yuv[0]), expected[0]);
    QCOMPARE(int(yuv[1]), expected[1]);
    QCOMPARE(int(yuv[2]), expected[2]);
    QCOMPARE(int(uv[0]), expected[1]);
    QCOMPARE(int(uv[1]), expected[2]);
}

void TestAwbFixedPoint::yuvKeepsStorageOrder()
{
    // Two lights of three patches: one triple per patch at the same position,
    // one UV pair per patch consecutively.
    uint16_t bgr[18];
    // Patches 0..5 are grey at 1000, 2000, ..., 6000, stored as B, G, R triples, so bgr[12] is the
    // blue of patch 4.
    for (int i = 0; i < 6; ++i) {
        bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = uint16_t(1000 * (i + 1));
    }
    bgr[3 * 4] = 9000; // patch 4 bluer
    uint16_t yuv[18] = {}, uv[12] = {};
    QVERIFY(rgbToYuvFixed(bgr, yuv, uv, 2, 3, 16));
    // Each grey patch keeps Y equal to its level and centred chroma at its own position. This
    // shows the two lights' patches follow one another in both outputs.
    for (int i = 0; i < 6; ++i) {
        if (i == 4)
            continue;
        QCOMPARE(int(yuv[3 * i]), 1000 * (i + 1));
        QCOMPARE(int(uv[2 * i]), 32768);
        QCOMPARE(int(uv[2 * i + 1]), 32768);
    }
    // Patch 4's UV pair sits at uv[8] and uv[9] and must match its triple's chroma at yuv[13] and
    // yuv[14]. The extra blue moves U above the centre.
    QVERIFY(uv[8] > 32768);
    QCOMPARE(uv[8], yuv[13]);
    QCOMPARE(uv[9], yuv[14]);
}

void TestAwbFixedPoint::otherBitDepthsAreRefused_data()
{
    QTest::addColumn<int>("bitDepth");
    QTest::newRow("9") << 9;
    QTest::newRow("17") << 17;
    QTest::newRow("0") << 0;
}

void TestAwbFixedPoint::otherBitDepthsAreRefused()
{
    QFETCH(int, bitDepth);
    const uint16_t bgr[3] = {100, 200, 300};
    // Outputs are preset to 7, so the checks prove that a refused bit depth writes nothing to
    // them.
    uint16_t yuv[3] = {7, 7, 7}, uv[2] = {7, 7};
    int32_t xy[2] = {7, 7};
    QVERIFY(!rgbToYuvFixed(bgr, yuv, uv, 1, 1, bitDepth));
    QVERIFY(!rgbToXyFixed(Rgb2TcsParaFixed(), bgr, xy, 1, 1, bitDepth));
    QCOMPARE(int(yuv[0]), 7);
    QCOMPARE(int(uv[1]), 7);
    QCOMPARE(xy[0], 7);
}

void TestAwbFixedPoint::xy_data()
{
    QTest::addColumn<QVector<int>>("para"); // w0 w1 w2 m0..m5
    QTest::addColumn<QVector<int>>("bgr");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // Neutral: dR = dB = 0, x = (m2 + 2) >> 2, y = (m5 + 2) >> 2 (arithmetic).
    QTest::newRow("neutral") << QVector<int>{1024, 2048, 1024, 4096, 0, 1001, 0, 4096, -3003}
                             << QVector<int>{40000, 40000, 40000} << 250 << -751;
    // Same rule as the neutral row: (4002 + 2) >> 2 = 1001 and (22 + 2) >> 2 = 6. The first row
    // gives (1001 + 2) >> 2 = 250 and (-3003 + 2) >> 2 = -751 because the shift floors.
    QTest::newRow("neutral, other weights")
        << QVector<int>{1366, 1365, 1365, 123, 456, 4002, -789, 1011, 22}
        << QVector<int>{1023 << 6, 1023 << 6, 1023 << 6} << 1001 << 6;
    // R10 512, G10 256, B10 128: Y' 288, logs 36864, 33464, 28672: dR 3400, dB -4792.
    QTest::newRow("coloured") << QVector<int>{1024, 2048, 1024, 4096, 0, 0, 0, 4096, 0}
                              << QVector<int>{128 << 6, 256 << 6, 512 << 6} << 850 << -1198;
    // Weights 0: Y' 0, its logarithm 61474; dR = 40956 - 61474.
    QTest::newRow("clipped low") << QVector<int>{0, 0, 0, 32767, 0, 0, 0, 0, 0}
                                 << QVector<int>{0, 0, 1023 << 6} << -16384 << 0;
    // Outputs saturate to -16384..16383. The low row's dR of -20518 times m0 = 32767 falls below
    // that range, and with m0 = -32768 the same dR lands above it. y stays 0 because m3..m5 are 0.
    QTest::newRow("clipped high") << QVector<int>{0, 0, 0, -32768, 0, 0, 0, 0, 0}
                                  << QVector<int>{0, 0, 1023 << 6} << 16383 << 0;
}

void TestAwbFixedPoint::xy()
{
    QFETCH(QVector<int>, para);
    QFETCH(QVector<int>, bgr);
    QFETCH(int, x);
    QFETCH(int, y);
    // Each int is stored through uint16_t, so negative matrix entries such as -3003 travel as
    // their 16-bit two's complement.
    Rgb2TcsParaFixed p;
    p.w0 = uint16_t(para[0]);
    p.w1 = uint16_t(para[1]);
    p.w2 = uint16_t(para[2]);
    p.m0 = uint16_t(para[3]);
    p.m1 = uint16_t(para[4]);
    p.m2 = uint16_t(para[5]);
    p.m3 = uint16_t(para[6]);
    p.m4 = uint16_t(para[7]);
    p.m5 = uint16_t(para[8]);
    p.m6 = p.m7 = p.m8 = 0x7777; // carried, not used
    const uint16_t in[3] = {uint16_t(bgr[0]), uint16_t(bgr[1]), uint16_t(bgr[2])};
    int32_t out[2] = {};
    // At bit depth 16, the coloured and clipped rows write 10-bit values shifted left by 6. Their
    // comments trace them as the 10-bit values 1023, 512, 256 and 128.
    QVERIFY(rgbToXyFixed(p, in, out, 1, 1, 16));
    QCOMPARE(out[0], x);
    QCOMPARE(out[1], y);
}

void TestAwbFixedPoint::parametersToFixed()
{
    // The first three floats become w0..w2 and the other nine become m0..m8 in the S0312 format,
    // scaled by 4096 and stored as uint16_t. For example, 0.1 × 4096 = 409.6 rounds to 410, and
    // negatives read back as 65536 minus their magnitude.
    const float in[12] = {0.25f, 0.5f, 0.25f, 1.0f, -1.0f, 4.5f, -0.5f, 0.0f, 2.0f, 0.1f, 3.0f, -4.0f};
    Rgb2TcsParaFixed p;
    const QByteArray printed = standardOutputOf([&] { convertRgb2TcsParaToFixed(in, p); });
    QCOMPARE(int(p.w0), 1024);
    QCOMPARE(int(p.w1), 2048);
    QCOMPARE(int(p.w2), 1024);
    QCOMPARE(int(p.m0), 4096);
    QCOMPARE(int(p.m1), 65536 - 4096);
    QCOMPARE(int(p.m2), 18432);
    QCOMPARE(int(p.m3), 65536 - 2048);
    QCOMPARE(int(p.m4), 0);
    QCOMPARE(int(p.m5), 8192);
    QCOMPARE(int(p.m6), 410);
    QCOMPARE(int(p.m7), 12288);
    QCOMPARE(int(p.m8), 65536 - 16384);
    // Only 4.5 lies outside [-4, 4), so exactly one warning is printed and 4.5 is still kept as
    // 18432; -4.0 is on the closed bound.
    QCOMPARE(printed, warning("UtlFloatToFix_S0312", "4.500000", "-4.000000", "4.000000"));
}

void TestAwbFixedPoint::labChain_data()
{
    QTest::addColumn<QVector<float>>("rgb");
    QTest::addColumn<QVector<float>>("lab");
    QTest::addColumn<float>("tolerance");
    // Expected Lab values are compared within a per-row tolerance; black must map to 0 in all
    // three components within 1e-5.
    QTest::newRow("grey") << QVector<float>{0.5f, 0.5f, 0.5f}
                          << QVector<float>{76.069f, 0.014f, -0.010f} << 2e-3f;
    QTest::newRow("brown") << QVector<float>{0.2f, 0.1f, 0.05f}
                           << QVector<float>{40.840f, 10.80f, 20.52f} << 2e-3f;
    QTest::newRow("black") << QVector<float>{0.0f, 0.0f, 0.0f}
                           << QVector<float>{0.0f, 0.0f, 0.0f} << 1e-5f;
}

void TestAwbFixedPoint::labChain()
{
    QFETCH(QVector<float>, rgb);
    QFETCH(QVector<float>, lab);
    QFETCH(float, tolerance);
    float xyz[3], out[3];
    // srgbToXyz and xyzToLab each take a colour count, here 1, and work on three floats per
    // colour.
    srgbToXyz(rgb.constData(), xyz, 1);
    xyzToLab(xyz, out, 1);
    for (int k = 0; k < 3; ++k)
        QVERIFY2(std::fabs(out[k] - lab[k]) <= tolerance,
                 qPrintable(QString("%1: %2").arg(k).arg(double(out[k]), 0, 'f', 5)));

    // The white point itself gives L 100, a = b = 0.
    const float white[3] = {0.9504f, 1.0f, 1.0888f};
    xyzToLab(white, out, 1);
    QVERIFY(std::fabs(out[0] - 100.0f) < 1e-4f);
    QVERIFY(std::fabs(out[1]) < 1e-4f && std::fabs(out[2]) < 1e-4f);
}

QTEST_APPLESS_MAIN(TestAwbFixedPoint)
#include "tst_awbfixedpoint.moc"
