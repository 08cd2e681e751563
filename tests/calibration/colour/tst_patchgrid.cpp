/*
 * Tests PatchGrid, which places the 24 patch centres of a 6 x 4 chart, moves them by dragging
 * corner handles, turns a centre into drawing and measuring rectangles, checks that a grid fits an
 * image, and averages colours under each rectangle. Centres are stored row by row at index 6 * row
 * + column. cornersOf returns indices 0, 5, 18 and 23 as top-left, top-right, bottom-left and
 * bottom-right. ChartRenderer builds single-channel Bayer raws with known patch values, so
 * measureLight is checked exactly, including a round trip through writeRaw, readRawFile and
 * subtractBlackLevel.
 */
#include "ChartRenderer.h"
#include "PatchGrid.h"
#include "RawInput.h"

#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// Where the bilinear interpolation of four corners puts patch (r, c).
QPointF bilinear(const QVector<QPointF> &corners, int r, int c)
{
    // The fractions r / 3.0 and c / 5.0 run from 0 to 1 across the four rows and six columns. The
    // corners come in the order top-left, top-right, bottom-left, bottom-right.
    const QPointF left = corners[0] + (corners[2] - corners[0]) * (r / 3.0);
    const QPointF right = corners[1] + (corners[3] - corners[1]) * (r / 3.0);
    return left + (right - left) * (c / 5.0);
}

// Each coordinate is compared on its own, not by distance.
bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace

class TestPatchGrid : public QObject
{
    Q_OBJECT

private slots:
    void initialGrid_data();
    void initialGrid();
    void dragTopLeftCorner();
    void dragKeepsBilinearGrid_data();
    void dragKeepsBilinearGrid();
    void dragIgnoresBadInput();
    void rectangles_data();
    void rectangles();
    void gridCheck_data();
    void gridCheck();
    void measureUniformArea();
    void measureClipsToImage();
    void measureRenderedChart_data();
    void measureRenderedChart();
    void measureAfterDraggingOntoChart();
    void rawFileRoundTrip();
    void measureLightRefuses_data();
    void measureLightRefuses();
    void workBufferIsReused();
};

void TestPatchGrid::initialGrid_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QVector<double>>("columns");
    QTest::addColumn<QVector<double>>("rows");
    // For 1000 x 750 the first column is 1000 / 4 = 250 and the first row is 750 / 4 = 187 in
    // integer division. Steps of 100 and 125 then reach 750 and 562.
    QTest::newRow("1000 x 750") << 1000 << 750 << QVector<double>{250, 350, 450, 550, 650, 750}
                                << QVector<double>{187, 312, 437, 562};
    // dx = 100: the right column is 750, not (3 * 1003) / 4 = 752.
    QTest::newRow("1003 wide") << 1003 << 750 << QVector<double>{250, 350, 450, 550, 650, 750}
                               << QVector<double>{187, 312, 437, 562};
    // Doubling both sides doubles every coordinate: 500 + 5 * 200 = 1500 and 375 + 3 * 250 = 1125.
    QTest::newRow("2000 x 1500") << 2000 << 1500 << QVector<double>{500, 700, 900, 1100, 1300, 1500}
                                 << QVector<double>{375, 625, 875, 1125};
}

void TestPatchGrid::initialGrid()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QVector<double>, columns);
    QFETCH(QVector<double>, rows);
    const QVector<QPointF> centres = PatchGrid::initialCentres(width, height);
    QCOMPARE(centres.size(), 24);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(centres[i], QPointF(columns[i % 6], rows[i / 6]));
    QCOMPARE(PatchGrid::cornersOf(centres),
             (QVector<QPointF>{{columns[0], rows[0]}, {columns[5], rows[0]}, {columns[0], rows[3]}, {columns[5], rows[3]}}));
}

void TestPatchGrid::dragTopLeftCorner()
{
    QVector<QPointF> centres = PatchGrid::initialCentres(1000, 750);
    const QVector<QPointF> before = centres;
    // The starting corners are (250, 187), (750, 187), (250, 562) and (750, 562). Only corner 0
    // moves.
    PatchGrid::dragCorner(centres, 0, QPointF(100, 100));
    QCOMPARE(centres[0], QPointF(100, 100));
    // The left edge now runs from (100, 100) to the unmoved bottom-left (250, 562). One third of
    // the way down is (150, 254) and two thirds is (200, 408).
    QVERIFY(near(centres[6], QPointF(150, 254)));
    QVERIFY(near(centres[12], QPointF(200, 408)));
    // Along the top edge towards (750, 187), one fifth of the way is (100 + 650 / 5, 100 + 87 / 5)
    // = (230, 117.4).
    QVERIFY(near(centres[1], QPointF(230, 117.4)));
    for (int patch : {5, 11, 17, 23})
        QCOMPARE(centres[patch], before[patch]); // the right column stays
    QCOMPARE(PatchGrid::cornersOf(centres)[0], QPointF(100, 100));
}

void TestPatchGrid::dragKeepsBilinearGrid_data()
{
    QTest::addColumn<int>("corner");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("top-left") << 0 << QPointF(120.25, 90.5);
    QTest::newRow("top-right") << 1 << QPointF(870, 140);
    QTest::newRow("bottom-left") << 2 << QPointF(180, 690.75);
    QTest::newRow("bottom-right") << 3 << QPointF(910.5, 600);
}

void TestPatchGrid::dragKeepsBilinearGrid()
{
    QFETCH(int, corner);
    QFETCH(QPointF, to);
    QVector<QPointF> centres = PatchGrid::initialCentres(1000, 750);
    // After another corner was moved too, the grid is still the interpolation of its corners.
    PatchGrid::dragCorner(centres, (corner + 1) % 4, PatchGrid::cornersOf(centres)[(corner + 1) % 4] + QPointF(13, -7));
    // The grid has already lost its rectangular shape, so this drag starts from a general
    // quadrilateral.
    PatchGrid::dragCorner(centres, corner, to);
    const QVector<QPointF> corners = PatchGrid::cornersOf(centres);
    QCOMPARE(corners[corner], to);
    // Every centre must equal bilinear() of the current four corners within 1e-9.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            QVERIFY2(near(centres[6 * r + c], bilinear(corners, r, c), 1e-9), qPrintable(QString("patch %1").arg(6 * r + c)));
}

void TestPatchGrid::dragIgnoresBadInput()
{
    QVector<QPointF> centres = PatchGrid::initialCentres(1000, 750);
    const QVector<QPointF> before = centres;
    // Corner indices outside 0..3 must leave every centre unchanged.
    PatchGrid::dragCorner(centres, 4, QPointF(1, 1));
    PatchGrid::dragCorner(centres, -1, QPointF(1, 1));
    QCOMPARE(centres, before);
    // With 23 centres, dragCorner changes nothing and cornersOf returns an empty list.
    QVector<QPointF> shorter = before.mid(0, 23);
    PatchGrid::dragCorner(shorter, 0, QPointF(1, 1));
    QCOMPARE(shorter, before.mid(0, 23));
    QVERIFY(PatchGrid::cornersOf(shorter).isEmpty());
}

void TestPatchGrid::rectangles_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QRectF>("drawn");
    QTest::addColumn<QRect>("measured");
    // In these rows the drawn rectangle starts at the centre minus w / 2 and h / 2, in integer
    // division, and measures w + 20 by h + 20. For w 41 that gives 250 - 20 = 230 and a width of
    // 61.
    QTest::newRow("40 x 40") << QPointF(250, 187) << 40 << 40 << QRectF(230, 167, 60, 60) << QRect(230, 167, 60, 60);
    QTest::newRow("w 41") << QPointF(250, 187) << 41 << 40 << QRectF(230, 167, 61, 60) << QRect(230, 167, 61, 60);
    // The measuring rectangle rounds a half-pixel origin to even, so 80.5 becomes 80 while 81.5
    // becomes 82. Its size stays the drawn size.
    QTest::newRow("x 100.5: 80.5 to even") << QPointF(100.5, 187) << 40 << 40 << QRectF(80.5, 167, 60, 60)
                                           << QRect(80, 167, 60, 60);
    QTest::newRow("x 101.5: 81.5 to even") << QPointF(101.5, 187) << 40 << 40 << QRectF(81.5, 167, 60, 60)
                                           << QRect(82, 167, 60, 60);
    // With h 50 the origin is 117.4 - 25 = 92.4 drawn, which rounds to 92 for measuring, and the
    // height is 70.
    QTest::newRow("y 117.4") << QPointF(230, 117.4) << 40 << 50 << QRectF(210, 92.4, 60, 70) << QRect(210, 92, 60, 70);
    // The rectangle is not clipped here, so a centre left of the image keeps a negative origin:
    // -50.5 rounds to -50.
    QTest::newRow("left of the image") << QPointF(-30.5, 10) << 40 << 40 << QRectF(-50.5, -10, 60, 60)
                                       << QRect(-50, -10, 60, 60);
}

void TestPatchGrid::rectangles()
{
    QFETCH(QPointF, centre);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QRectF, drawn);
    QFETCH(QRect, measured);
    QCOMPARE(PatchGrid::drawingRect(centre, w, h), drawn);
    const cv::Rect r = PatchGrid::measuringRect(centre, w, h);
    QCOMPARE(QRect(r.x, r.y, r.width, r.height), measured);
}

void TestPatchGrid::gridCheck_data()
{
    QTest::addColumn<QPointF>("centre"); // replaces centre 7 of the 1000 x 750 grid
    QTest::addColumn<int>("w");
    QTest::addColumn<bool>("fits");
    // With w 40, a centre fits while it stays at least 40 from the edge. The row at 1000 - 960 =
    // 40 fits, and the row at 960.5 does not.
    QTest::newRow("x 960") << QPointF(960, 312) << 40 << true;
    QTest::newRow("x 960.5") << QPointF(960.5, 312) << 40 << false;
    QTest::newRow("x 40") << QPointF(40, 312) << 40 << true;
    QTest::newRow("x 39.9") << QPointF(39.9, 312) << 40 << false;
    QTest::newRow("y 710") << QPointF(350, 710) << 40 << true;
    QTest::newRow("y 710.5") << QPointF(350, 710.5) << 40 << false;
    // The rectangle starts at 959.5 - 20 = 939.5, which rounds to 940, and 940 + 60 = 1000 exactly
    // reaches the right edge.
    QTest::newRow("x 959.5 rounds its rectangle to 940") << QPointF(959.5, 312) << 40 << true;
    // Below 40 the distance rule alone lets the rectangle leave the image.
    QTest::newRow("w 10, rectangle past the right edge") << QPointF(990, 312) << 10 << false;
    // At 970 the w 10 rectangle runs from 965 to 995 and stays inside. At 990 it would run from
    // 985 to 1015.
    QTest::newRow("w 10, rectangle inside") << QPointF(970, 312) << 10 << true;
}

void TestPatchGrid::gridCheck()
{
    QFETCH(QPointF, centre);
    QFETCH(int, w);
    QFETCH(bool, fits);
    QVector<QPointF> centres = PatchGrid::initialCentres(1000, 750);
    // Only centre 7 moves. The other 23 keep the positions from initialCentres, which fit.
    centres[7] = centre;
    // The patch height is fixed at 40, so only the moved centre decides the result.
    QCOMPARE(PatchGrid::gridFits(centres, w, 40, 1000, 750), fits);
}

void TestPatchGrid::measureUniformArea()
{
    // The channels are in BGR order: blue 10, green 20, red 30. That is why info.r must read 30.
    cv::Mat bgr(300, 400, CV_16UC3, cv::Scalar(10, 20, 30));
    cv::Mat marked(bgr.size(), CV_8UC3, cv::Scalar(1, 2, 3));
    ColorInfo info;
    // The optional last argument receives green marks over each measured area. Pixels elsewhere
    // keep their (1, 2, 3).
    QVERIFY(PatchGrid::measureChart(bgr, PatchGrid::initialCentres(400, 300), 40, 40, info, &marked));
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(info.r[i], 30.0f);
        QCOMPARE(info.g[i], 20.0f);
        QCOMPARE(info.b[i], 10.0f);
    }
    // Green exactly over the measured rectangles.
    cv::Mat expected(bgr.size(), CV_8UC3, cv::Scalar(1, 2, 3));
    // Each measuring rectangle, clipped to the image, must be pure green, and no other pixel may
    // change.
    for (const QPointF &c : PatchGrid::initialCentres(400, 300))
        expected(PatchGrid::measuringRect(c, 40, 40) & cv::Rect(0, 0, 400, 300)).setTo(cv::Scalar(0, 255, 0));
    QCOMPARE(cv::norm(marked, expected, cv::NORM_INF), 0.0);
}

void TestPatchGrid::measureClipsToImage()
{
    // Left half 100, right half 300: the means show which pixels were read.
    cv::Mat bgr(300, 300, CV_16UC3, cv::Scalar(100, 100, 100));
    bgr(cv::Rect(150, 0, 150, 300)).setTo(cv::Scalar(300, 300, 300));
    QVector<QPointF> centres = PatchGrid::initialCentres(300, 300);
    centres[0] = QPointF(-100, -100);  // wholly outside
    centres[1] = QPointF(270, 150);    // columns 250..309: 250..299 inside
    centres[2] = QPointF(140, 150);    // columns 120..179: 30 at 100, 30 at 300
    centres[3] = QPointF(1e12, 1e12);  // far away
    cv::Mat marked(bgr.size(), CV_8UC3, cv::Scalar::all(0));
    ColorInfo info;
    QVERIFY(PatchGrid::measureChart(bgr, centres, 40, 40, info, &marked));
    // A rectangle wholly outside the image yields 0 for that patch instead of failing the whole
    // measurement.
    QCOMPARE(info.r[0], 0.0f);
    QCOMPARE(info.r[1], 300.0f);
    QCOMPARE(info.r[2], 200.0f);
    // A centre at 1e12, far beyond any int coordinate, also yields 0.
    QCOMPARE(info.r[3], 0.0f);
    // The last column inside the image is marked, so marking clips the same way measuring does.
    QCOMPARE(marked.at<cv::Vec3b>(150, 299), cv::Vec3b(0, 255, 0));
}

void TestPatchGrid::measureRenderedChart_data()
{
    QTest::addColumn<int>("bayerPattern");
    // One row for each Bayer layout 0 to 3.
    for (int pattern = 0; pattern < 4; ++pattern)
        QTest::addRow("pattern %d", pattern) << pattern;
}

void TestPatchGrid::measureRenderedChart()
{
    QFETCH(int, bayerPattern);
    ChartRenderer::Chart chart;
    chart.bayerPattern = bayerPattern;
    chart.halfSize = 45; // the 60 x 60 measuring rectangle reaches 39 right of the centre
    chart.patches = ChartRenderer::distinctPatches();
    const cv::Mat raw = ChartRenderer::render(chart);
    cv::Mat work, marked;
    ColorInfo info;
    // The rendered raw holds the exact patch values, so every mean must match with no tolerance,
    // whatever the Bayer layout.
    QVERIFY(PatchGrid::measureLight(raw, bayerPattern, ChartRenderer::centres(chart), 40, 40, work, info, &marked));
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(double(info.r[i]), chart.patches[size_t(i)][0]);
        QCOMPARE(double(info.g[i]), chart.patches[size_t(i)][1]);
        QCOMPARE(double(info.b[i]), chart.patches[size_t(i)][2]);
    }
    // The marks come back as 8-bit colour, even though the raw is a single 16-bit channel.
    QCOMPARE(marked.type(), CV_8UC3);
    // Row 375, column 500 lies inside a measured rectangle, so it is green.
    QCOMPARE(marked.at<cv::Vec3b>(375, 500), cv::Vec3b(0, 255, 0));
    // Background, 4096 / 256 = 16, outside the patches.
    QCOMPARE(marked.at<cv::Vec3b>(10, 10), cv::Vec3b(16, 16, 16));
}

void TestPatchGrid::measureAfterDraggingOntoChart()
{
    // A chart lying askew; the four handles are dragged onto its corner patches.
    ChartRenderer::Chart chart;
    chart.bayerPattern = 3;
    chart.halfSize = 45;
    chart.corners = {QPointF(430, 300), QPointF(1560, 360), QPointF(400, 1150), QPointF(1530, 1210)};
    chart.patches = ChartRenderer::distinctPatches();
    const cv::Mat raw = ChartRenderer::render(chart);
    QVector<QPointF> centres = PatchGrid::initialCentres(chart.width, chart.height);
    // Dragging each handle onto the chart's corner patch carries every other centre along by
    // bilinear interpolation, as dragKeepsBilinearGrid checks.
    for (int corner = 0; corner < 4; ++corner)
        PatchGrid::dragCorner(centres, corner, chart.corners[size_t(corner)]);
    // The dragged grid must still pass gridFits before measuring.
    QVERIFY(PatchGrid::gridFits(centres, 40, 40, chart.width, chart.height));
    cv::Mat work;
    ColorInfo info;
    QVERIFY(PatchGrid::measureLight(raw, chart.bayerPattern, centres, 40, 40, work, info));
    // Only red and blue are compared for the askew chart.
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(double(info.r[i]), chart.patches[size_t(i)][0]);
        QCOMPARE(double(info.b[i]), chart.patches[size_t(i)][2]);
    }
}

void TestPatchGrid::rawFileRoundTrip()
{
    // A 12-bit raw with a black level: read back, black level taken off, measured.
    ChartRenderer::Chart chart;
    chart.width = 1000;
    chart.height = 750;
    chart.corners = {QPointF(250, 187), QPointF(750, 187), QPointF(250, 562), QPointF(750, 562)};
    chart.bayerPattern = 1;
    chart.bitDepth = 12;
    // This black level, 256 * 16 = 4096, is taken off again by subtractBlackLevel below, once for
    // each of the four Bayer positions.
    chart.blackLevel = 256 * 16;
    chart.halfSize = 45;
    chart.patches = ChartRenderer::distinctPatches();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("D65.raw");
    QVERIFY(ChartRenderer::writeRaw(ChartRenderer::render(chart), chart.bitDepth, file));
    // A 12-bit raw is stored in two bytes per pixel: 1000 * 750 * 2 = 1,500,000 bytes.
    QCOMPARE(QFileInfo(file).size(), qint64(1000 * 750 * 2));
    cv::Mat raw(chart.height, chart.width, CV_16UC1);
    QVERIFY(readRawFile(file, raw.ptr<uint16_t>(), chart.width, chart.height, chart.bitDepth));
    const int black[4] = {chart.blackLevel, chart.blackLevel, chart.blackLevel, chart.blackLevel};
    // Source and destination are the same matrix, so the subtraction works in place.
    QVERIFY(subtractBlackLevel(raw, raw, black, chart.width, chart.height, chart.bayerPattern));
    cv::Mat work;
    ColorInfo info;
    QVERIFY(PatchGrid::measureLight(raw, chart.bayerPattern, ChartRenderer::centres(chart), 40, 40, work, info));
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(double(info.r[i]), chart.patches[size_t(i)][0]);
        QCOMPARE(double(info.g[i]), chart.patches[size_t(i)][1]);
        QCOMPARE(double(info.b[i]), chart.patches[size_t(i)][2]);
    }
}

void TestPatchGrid::measureLightRefuses_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("bayerPattern");
    QTest::addColumn<int>("patches");
    // Each row breaks exactly one precondition: 8-bit data, three channels, a 1 x 1 image, a Bayer
    // pattern outside 0..3, or fewer than 24 centres.
    QTest::newRow("8-bit image") << int(CV_8UC1) << 100 << 0 << 24;
    QTest::newRow("colour image") << int(CV_16UC3) << 100 << 0 << 24;
    QTest::newRow("1 x 1 image") << int(CV_16UC1) << 1 << 0 << 24;
    QTest::newRow("pattern 4") << int(CV_16UC1) << 100 << 4 << 24;
    QTest::newRow("pattern -1") << int(CV_16UC1) << 100 << -1 << 24;
    QTest::newRow("23 centres") << int(CV_16UC1) << 100 << 0 << 23;
}

void TestPatchGrid::measureLightRefuses()
{
    QFETCH(int, type);
    QFETCH(int, side);
    QFETCH(int, bayerPattern);
    QFETCH(int, patches);
    const cv::Mat raw(side, side, type, cv::Scalar::all(7));
    ColorInfo info;
    // A marker value in info shows that a refused call writes nothing to its output.
    info.r[0] = 5;
    cv::Mat work;
    QVERIFY(!PatchGrid::measureLight(raw, bayerPattern, PatchGrid::initialCentres(side, side).mid(0, patches), 40, 40,
                                     work, info));
    QCOMPARE(info.r[0], 5.0f);
}

void TestPatchGrid::workBufferIsReused()
{
    ChartRenderer::Chart chart;
    chart.width = 400;
    chart.height = 300;
    chart.corners = {QPointF(100, 75), QPointF(300, 75), QPointF(100, 225), QPointF(300, 225)};
    chart.patches = ChartRenderer::distinctPatches();
    // Small patches of half-size 10 on a 400 x 300 image keep both calls cheap.
    chart.halfSize = 10;
    const cv::Mat raw = ChartRenderer::render(chart);
    cv::Mat work;
    ColorInfo info;
    QVERIFY(PatchGrid::measureLight(raw, 0, PatchGrid::initialCentres(400, 300), 40, 40, work, info));
    // The second call has the same image size but another pattern. Its work buffer must keep the
    // same allocation, which is checked by its data pointer.
    const uchar *buffer = work.data;
    QVERIFY(PatchGrid::measureLight(raw, 2, PatchGrid::initialCentres(400, 300), 40, 40, work, info));
    QCOMPARE(work.data, buffer);
}

QTEST_MAIN(TestPatchGrid)
#include "tst_patchgrid.moc"
