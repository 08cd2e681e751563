// The colour reference in its three forms, the L*a*b* text file and the a*b* plane.
#include "LabReference.h"

#include <QTest>

#include <cmath>

// Lets QTest data columns hold cv::Vec3f values, as the rgb and lab columns below need.
Q_DECLARE_METATYPE(cv::Vec3f)

namespace {

// L*a*b* of sRGB colours by the CIE formulas (D65), to this tolerance.
constexpr float kLabTolerance = 0.05f;

// Builds a 1x1 three-channel float image filled with the three values, the one-pixel input the
// conversion functions take in these tests.
cv::Mat onePixel(float a, float b, float c)
{
    return cv::Mat(1, 1, CV_32FC3, cv::Scalar(a, b, c));
}

// 24 patches whose L*, a*, b* differ from patch to patch, with three decimals.
cv::Mat sampleLab()
{
    // Patch i has L* = 20.125 + 3i, a* = -30.5 + 2.25i, b* = 40.75 - 3.5i; patch 1, for example,
    // is (23.125, -28.25, 37.25). Every value is exact in three decimals, so writing and reading
    // it as text loses nothing.
    cv::Mat lab(24, 1, CV_32FC3);
    for (int i = 0; i < 24; ++i)
        lab.at<cv::Vec3f>(i, 0) = cv::Vec3f(20.125f + 3 * i, -30.5f + 2.25f * i, 40.75f - 3.5f * i);
    return lab;
}

// Writes the 24 patches with three decimals each, joining a patch's three numbers with within and
// the patches with between, so the same values can be laid out with different whitespace.
QString numbersText(const cv::Mat &lab, const QString &within, const QString &between)
{
    QStringList groups;
    for (int i = 0; i < 24; ++i) {
        const cv::Vec3f v = lab.at<cv::Vec3f>(i, 0);
        QStringList numbers;
        for (int c = 0; c < 3; ++c)
            numbers << QString::number(double(v[c]), 'f', 3);
        groups << numbers.join(within);
    }
    return groups.join(between);
}

} // namespace

class TestLabReference : public QObject
{
    Q_OBJECT

private slots:
    void labOfKnownColours_data();
    void labOfKnownColours();
    void labBackToColours();
    void roundedColoursHalvesToEven();
    void formsFromLabKeepTheValues();
    void textTokens_data();
    void textTokens();
    void exportReadsBack();
    void planeColours();
};

void TestLabReference::labOfKnownColours_data()
{
    QTest::addColumn<cv::Vec3f>("rgb");
    QTest::addColumn<cv::Vec3f>("lab");
    // CIE 1976 from the sRGB curve and the D65 white, computed in double precision.
    QTest::newRow("grey 200") << cv::Vec3f(200, 200, 200) << cv::Vec3f(80.604f, 0.0f, 0.0f);
    QTest::newRow("dark skin") << cv::Vec3f(114, 81, 67) << cv::Vec3f(37.605f, 11.832f, 13.700f);
    QTest::newRow("yellow") << cv::Vec3f(237, 198, 20) << cv::Vec3f(80.987f, -0.760f, 79.989f);
    QTest::newRow("black") << cv::Vec3f(0, 0, 0) << cv::Vec3f(0, 0, 0);
    QTest::newRow("white") << cv::Vec3f(255, 255, 255) << cv::Vec3f(100, 0, 0);
}

void TestLabReference::labOfKnownColours()
{
    QFETCH(cv::Vec3f, rgb);
    QFETCH(cv::Vec3f, lab);
    // patchLab takes colours on the 0-255 scale and must meet the table within kLabTolerance in
    // each channel. fromRgb on the same pixel must give exactly the same L*a*b*, so both paths
    // agree bit for bit.
    const cv::Vec3f got = LabReference::patchLab(rgb);
    for (int c = 0; c < 3; ++c)
        QVERIFY2(std::abs(got[c] - lab[c]) < kLabTolerance, qPrintable(QString::number(got[c])));
    const cv::Mat forms = LabReference::fromRgb(cv::Mat(1, 1, CV_32FC3, cv::Scalar(rgb[0], rgb[1], rgb[2]))).lab;
    QCOMPARE(forms.at<cv::Vec3f>(0, 0), got);
}

void TestLabReference::labBackToColours()
{
    cv::Vec3f rgb, hsv;
    // L* 80.604 with a* = b* = 0 is the grey 200 from the table, so it must round back to exactly
    // 200.
    LabReference::patchFromLab(cv::Vec3f(80.604f, 0, 0), rgb, hsv);
    QCOMPARE(rgb, cv::Vec3f(200, 200, 200));
    QVERIFY(hsv[1] < 1e-4f); // grey, up to the conversion's rounding
    // Hue and saturation come from the unrounded colour.
    LabReference::patchFromLab(cv::Vec3f(50, 40, 30), rgb, hsv);
    // labToRgb gives the colour on a 0-1 scale: patchFromLab's rgb must equal that colour times
    // 255 rounded, while its hsv comes from the colour before rounding.
    const cv::Mat unit = LabReference::labToRgb(onePixel(50, 40, 30));
    const cv::Vec3f expected = LabReference::rgbToHsv(unit).at<cv::Vec3f>(0, 0);
    QCOMPARE(hsv, expected);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(rgb[c], float(cvRound(unit.at<cv::Vec3f>(0, 0)[c] * 255.0f)));
}

void TestLabReference::roundedColoursHalvesToEven()
{
    // 100.5 goes to 100 and 101.5 to 102, so halves go to the even neighbour; 7.49 goes down to 7.
    const cv::Mat rounded = LabReference::roundedColours(onePixel(100.5f, 101.5f, 7.49f));
    QCOMPARE(rounded.type(), CV_32FC3);
    QCOMPARE(rounded.at<cv::Vec3f>(0, 0), cv::Vec3f(100, 102, 7));
    // Results are also clamped to 0..255: -3 becomes 0, 300 becomes 255, and 254.6 rounds up to
    // 255.
    QCOMPARE(LabReference::roundedColours(onePixel(-3, 300, 254.6f)).at<cv::Vec3f>(0, 0), cv::Vec3f(0, 255, 255));
}

void TestLabReference::formsFromLabKeepTheValues()
{
    const cv::Mat lab = sampleLab();
    const LabReference::Forms f = LabReference::fromLab(lab);
    // fromLab keeps its L*a*b* input unchanged (zero norm of the difference), and its rgb form
    // holds whole numbers only.
    QCOMPARE(cv::norm(f.lab, lab), 0.0);
    for (int i = 0; i < 24; ++i) {
        const cv::Vec3f rgb = f.rgb.at<cv::Vec3f>(i, 0);
        for (int c = 0; c < 3; ++c)
            QCOMPARE(rgb[c], std::round(rgb[c]));
    }
    // Hue and saturation do not depend on the scale of the colours.
    const cv::Mat unitHsv = LabReference::rgbToHsv(f.rgb / 255.0);
    for (int i = 0; i < 24; ++i) {
        QVERIFY(std::abs(f.hsv.at<cv::Vec3f>(i, 0)[0] - unitHsv.at<cv::Vec3f>(i, 0)[0]) < 1e-3f);
        QVERIFY(std::abs(f.hsv.at<cv::Vec3f>(i, 0)[1] - unitHsv.at<cv::Vec3f>(i, 0)[1]) < 1e-5f);
    }
}

void TestLabReference::textTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    const cv::Mat lab = sampleLab();
    QStringList onePerLine;
    for (int i = 0; i < 24; ++i)
        for (int c = 0; c < 3; ++c)
            onePerLine << QString::number(double(lab.at<cv::Vec3f>(i, 0)[c]), 'f', 3);
    // 24 patches of 3 numbers give 72 tokens; only exactly 72 are accepted, as the 71 and 73 rows
    // check.
    QTest::newRow("one per line") << onePerLine.join('\n') << true;
    QTest::newRow("one line") << numbersText(lab, " ", " ") << true;
    QTest::newRow("tabs") << numbersText(lab, "\t", "\t\t") << true;
    QTest::newRow("empty and blank lines") << "\n\n" + numbersText(lab, "  ", "\n \t \n\n") + "\n   \n" << true;
    QTest::newRow("71 numbers") << QStringList(onePerLine.mid(0, 71)).join('\n') << false;
    QTest::newRow("73 numbers") << (onePerLine + QStringList{"1"}).join('\n') << false;
    // values that are no finite float
    for (const char *bad : {"nan", "inf", "-inf", "1e39", "-1e39", "1e999"}) {
        QStringList withBad = onePerLine;
        // Token 40 is patch 13's a* (40 = 13·3 + 1), the value textTokens reads back at row 13,
        // channel 1.
        withBad[40] = QLatin1String(bad);
        QTest::addRow("importedNonFiniteValue %s", bad) << withBad.join('\n') << false;
    }
    QStringList largest = onePerLine;
    // 3.4e38 still fits in a float, unlike 1e39, so it is accepted and kept as is.
    largest[40] = QStringLiteral("3.4e38");
    QTest::newRow("largest float kept") << largest.join('\n') << true;
    QStringList word = onePerLine;
    word[40] = QStringLiteral("abc"); // reads 0 as before
    QTest::newRow("word reads 0") << word.join('\n') << true;
}

void TestLabReference::textTokens()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // Prefilled with 7 so that a refused text can be seen to leave the matrix untouched.
    cv::Mat lab(24, 1, CV_32FC3, cv::Scalar(7, 7, 7));
    const cv::Mat before = lab.clone();
    QCOMPARE(LabReference::labFromTokens(LabReference::textTokens(text), lab), accepted);
    if (!accepted) {
        QCOMPARE(cv::norm(lab, before), 0.0);
        return;
    }
    // These two rows change one value, so only that value is checked.
    if (QTest::currentDataTag() == QLatin1String("largest float kept")) {
        QCOMPARE(lab.at<cv::Vec3f>(13, 0)[1], 3.4e38f);
        return;
    }
    if (QTest::currentDataTag() == QLatin1String("word reads 0")) {
        QCOMPARE(lab.at<cv::Vec3f>(13, 0)[1], 0.0f);
        return;
    }
    // Every other accepted layout must read back the sample values within 1e-4.
    QVERIFY(cv::norm(lab, sampleLab(), cv::NORM_INF) < 1e-4);
}

void TestLabReference::exportReadsBack()
{
    cv::Mat lab = sampleLab();
    lab.at<cv::Vec3f>(3, 0)[1] = 1.23456f;
    lab.at<cv::Vec3f>(4, 0)[2] = -0.0001f;
    // labText writes each patch as three tab-separated numbers with three decimals, each patch
    // after two newlines: 24 · 2 = 48 newlines, none at the end.
    const QByteArray text = LabReference::labText(lab);
    QVERIFY(text.startsWith("\n\n20.125\t-30.500\t40.750\n\n23.125\t-28.250\t37.250\n\n"));
    // 1.23456 is written as 1.235, and -0.0001 as -0.000 with its sign kept.
    QVERIFY(text.contains("\t1.235\t"));
    QVERIFY(text.contains("\t-0.000"));
    QVERIFY(!text.endsWith('\n'));
    QCOMPARE(text.count('\n'), 48);
    cv::Mat back;
    // labFromTokens fills the empty back matrix on success.
    QVERIFY(LabReference::labFromTokens(LabReference::textTokens(QString::fromLatin1(text)), back));
    // Reading back differs by at most 0.0005, the rounding to three decimals.
    QVERIFY(cv::norm(back, lab, cv::NORM_INF) <= 0.0005);
    // A token that is no number reads 0.
    QStringList tokens = LabReference::textTokens(QString::fromLatin1(text));
    // Token 4 is patch 1's a* (4 = 1·3 + 1).
    tokens[4] = QStringLiteral("x");
    QVERIFY(LabReference::labFromTokens(tokens, back));
    QCOMPARE(back.at<cv::Vec3f>(1, 0)[1], 0.0f);
}

void TestLabReference::planeColours()
{
    const cv::Mat plane = LabReference::abPlane();
    // Column c holds a* = c - 80 and row r holds b* = 120 - r, so 181 columns span a* -80..100 and
    // 201 rows span b* 120..-80.
    QCOMPARE(plane.rows, 201);
    QCOMPARE(plane.cols, 181);
    QCOMPARE(plane.type(), CV_32FC3);
    // Row 120, column 80 is a* = b* = 0: the grey of L* 90.
    cv::Mat bytes;
    // The plane holds 0-1 floats; scaling by 255 gives bytes.
    plane.convertTo(bytes, CV_8UC3, 255.0);
    QCOMPARE(bytes.at<cv::Vec3b>(120, 80), cv::Vec3b(226, 226, 226));
    // Column c holds a* = c - 80, row r b* = 120 - r (B, G, R order).
    const struct { int row, col; } points[] = {{110, 75}, {130, 90}, {105, 85}};
    for (const auto &p : points) {
        const cv::Vec3f bgr = plane.at<cv::Vec3f>(p.row, p.col);
        // The plane is in B, G, R order, so the channels are reversed and scaled to 0-255 before
        // patchLab.
        const cv::Vec3f lab = LabReference::patchLab(cv::Vec3f(bgr[2], bgr[1], bgr[0]) * 255.0f);
        QVERIFY2(std::abs(lab[0] - 90.0f) < 0.1f, qPrintable(QString::number(lab[0])));
        QVERIFY2(std::abs(lab[1] - float(p.col - 80)) < 0.1f, qPrintable(QString::number(lab[1])));
        QVERIFY2(std::abs(lab[2] - float(120 - p.row)) < 0.1f, qPrintable(QString::number(lab[2])));
    }
}

// Runs without an application object, since no test here needs an event loop.
QTEST_APPLESS_MAIN(TestLabReference)
#include "tst_labreference.moc"
