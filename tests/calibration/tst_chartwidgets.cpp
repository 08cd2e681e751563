// The white-point chart and its view, and the chart-corner view of the chart finder.
#include "Chart.h"
#include "ChartView.h"
#include "FindChartView.h"
#include "RegionSeries.h"

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace QtCharts;
using ChartGeometry::Corners;

namespace {

QAreaSeries *box(Chart *chart, double x0, double x1, double y0, double y1)
{
    // An area between two horizontal lines from x0 to x1, the upper at y1 and the lower at y0, on
    // the chart's axes; its corners are 0 (x0, y1), 1 (x1, y1), 2 (x0, y0) and 3 (x1, y0), as the
    // drag tests index them.
    auto *upper = new QLineSeries();
    auto *lower = new QLineSeries();
    upper->append(x0, y1);
    upper->append(x1, y1);
    lower->append(x0, y0);
    lower->append(x1, y0);
    auto *area = new QAreaSeries(upper, lower);
    chart->addSeries(area);
    chart->attachAxes(area);
    return area;
}

// The widget position of a value in the chart's plot area (the inverse of the charts'
// pixel rule, landing inside the pixel).
QPoint pixelOf(Chart *chart, QPointF v)
{
    const QRectF a = chart->plotArea();
    // Linear map from axis values to the plot area, with y flipped because widget rows grow
    // downward. On the Xy axes of -3 to 3, x = 0 lands halfway across the plot area; ceil moves
    // the point inside the pixel.
    const double px = a.left() + (v.x() - chart->axisXMin()) * a.width() / (chart->axisXMax() - chart->axisXMin());
    const double py = a.top() + (chart->axisYMax() - v.y()) * a.height() / (chart->axisYMax() - chart->axisYMin());
    return QPoint(int(std::ceil(px)), int(std::ceil(py)));
}

struct Xy
{
    Chart *chart = new Chart();
    ChartView view{chart};
    RegionSeries *big = nullptr;
    RegionSeries *middle = nullptr;
    RegionSeries *small = nullptr;
    Xy()
    {
        chart->initAxes(-3, 3, "X", "Y");
        chart->setXyDomain(true);
        QAreaSeries *b = box(chart, -2, 2, -2, 2);
        QAreaSeries *m = box(chart, -1, 1, -1, 1);
        QAreaSeries *s = box(chart, -0.5, 0.5, -0.5, 0.5);
        // Three nested squares of half-size 2, 1 and 0.5. The second and third arguments name the
        // region around each one and the region inside it, null at the ends;
        // xyDragKeepsNestingAndRectangle shows a drag held between the two.
        big = new RegionSeries(b, nullptr, m);
        middle = new RegionSeries(m, b, s);
        small = new RegionSeries(s, m, nullptr);
        chart->appendRegion(big);
        chart->appendRegion(middle);
        chart->appendRegion(small);
        // The view is sized and shown so that plotArea and pickRadius have real geometry.
        view.resize(600, 600);
        view.show();
    }
    // appendRegion takes plain pointers; the chart does not own the regions (capacitiesAreRefused
    // keeps them in unique_ptrs), so they are deleted here.
    ~Xy()
    {
        delete big;
        delete middle;
        delete small;
    }
};

} // namespace

class TestChartWidgets : public QObject
{
    Q_OBJECT

private slots:
    void capacitiesAreRefused();
    void zoomPanAndReset();
    void wheelDoesNothingWhileGrabbing();
    void xyDragKeepsNestingAndRectangle();
    void uvDragMovesOneCorner();
    void excludeCornersOnlyInEditMode();
    void findChartViewGrabs();
};

void TestChartWidgets::capacitiesAreRefused()
{
    Chart chart;
    std::vector<std::unique_ptr<RegionSeries>> regions;
    for (int i = 0; i < Chart::kMaxRegions; ++i) {
        regions.push_back(std::make_unique<RegionSeries>(nullptr, nullptr, nullptr));
        QVERIFY(chart.appendRegion(regions.back().get()));
    }
    RegionSeries extra(nullptr, nullptr, nullptr);
    QVERIFY(!chart.appendRegion(&extra));
    // The region capacity is 96: the first kMaxRegions appends succeed, and one more is refused
    // without being counted.
    QCOMPARE(chart.regionCount(), 96);
    for (int i = 0; i < Chart::kMaxScatterSeries; ++i)
        QVERIFY(chart.appendScatterSeries(nullptr));
    QVERIFY(!chart.appendScatterSeries(nullptr));
    // Exclude-range slot 6 is accepted while 7 and -1 are refused.
    QVERIFY(!chart.setExcludeRange(7, &extra));
    QVERIFY(!chart.setExcludeRange(-1, &extra));
    QVERIFY(chart.setExcludeRange(6, &extra));
}

void TestChartWidgets::zoomPanAndReset()
{
    auto *chart = new Chart();
    ChartView view(chart);
    chart->initAxes(0, 255, "U", "V");
    view.resize(500, 500);
    view.show();
    QVERIFY(qAbs(chart->pickRadius() - 7.21) < 0.005);
    QSignalSpy labels(&view, &ChartView::signalUpdateLebelPos);
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(100, 100), view.mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &e);
    };
    // Zooming out beyond the initial range is refused.
    wheel(-120); // toward the user: refused
    QCOMPARE(chart->axisXMax() - chart->axisXMin(), 255.0);
    wheel(120);
    QVERIFY(qAbs(chart->axisXMax() - chart->axisXMin() - 0.7 * 255) < 1e-6);
    QVERIFY(qAbs(chart->pickRadius() - 0.7 * 7.2125) < 0.01);
    wheel(-120);
    QVERIFY(qAbs(chart->axisXMax() - chart->axisXMin() - 0.91 * 255) < 1e-6);
    wheel(-120);
    QVERIFY(qAbs(chart->axisXMax() - chart->axisXMin() - 0.91 * 255) < 1e-6);
    // Each of the four wheel events emits the label signal, refused ones included; the pans below
    // are issued on the chart itself and add none, so the reset makes it five.
    QCOMPARE(labels.count(), 4);
    // Panning far to the right stops at the initial range.
    chart->pan(QPointF(1000, 0));
    QCOMPARE(chart->axisXMax(), 255.0);
    chart->pan(QPointF(0, 1000)); // y shift is the negated delta: down to the initial minimum
    QCOMPARE(chart->axisYMin(), 0.0);
    // A right press resets both axes and the pick radius to their initial values.
    QTest::mousePress(view.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(chart->axisXMin(), 0.0);
    QCOMPARE(chart->axisXMax(), 255.0);
    QVERIFY(qAbs(chart->pickRadius() - 7.21) < 0.005);
    QCOMPARE(labels.count(), 5);
}

void TestChartWidgets::wheelDoesNothingWhileGrabbing()
{
    Xy xy;
    // A radius of about 0.17 for the 6-wide range in the 600-pixel view, so the click at (-1.05,
    // 1.02) lands within reach of the corner at (-1, 1).
    QVERIFY(qAbs(xy.chart->pickRadius() - 0.17) < 0.005);
    xy.chart->clickPoint(QPointF(-1.05, 1.02));
    QVERIFY(xy.chart->pointGrabbed());
    QWheelEvent e(QPointF(100, 100), xy.view.mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(xy.view.viewport(), &e);
    // While a point is grabbed, the wheel leaves the axes as they are.
    QCOMPARE(xy.chart->axisXMax(), 3.0);
}

void TestChartWidgets::xyDragKeepsNestingAndRectangle()
{
    Xy xy;
    // Grab the middle region's upper point 0 (-1, 1) and drag it into the small one.
    xy.chart->clickPoint(QPointF(-1.02, 1.01));
    QVERIFY(xy.chart->pointGrabbed());
    // The dragged corner stops at the small region's corner (-0.5, 0.5); corners 1 and 2 follow it
    // so the region stays a rectangle.
    xy.chart->dragPoint(pixelOf(xy.chart, QPointF(0, 0)));
    Corners c = RegionSeries::cornersOf(xy.middle->main);
    QCOMPARE(c[0].x(), -0.5);
    QCOMPARE(c[0].y(), 0.5);
    QCOMPARE(c[1].y(), c[0].y()); // same edge, same y
    QCOMPARE(c[2].x(), c[0].x()); // same point below, same x
    // Out past the big region.
    xy.chart->dragPoint(pixelOf(xy.chart, QPointF(-2.8, 2.8)));
    c = RegionSeries::cornersOf(xy.middle->main);
    QCOMPARE(c[0], QPointF(-2, 2));
    QCOMPARE(c[3], QPointF(1, -1)); // the opposite corner stays
}

void TestChartWidgets::uvDragMovesOneCorner()
{
    auto *chart = new Chart();
    ChartView view(chart);
    chart->initAxes(0, 255, "U", "V");
    QAreaSeries *area = box(chart, 100, 120, 100, 120);
    RegionSeries region(area, nullptr, nullptr);
    chart->appendRegion(&region);
    view.resize(600, 600);
    view.show();
    // The click lands near corner 3 (120, 100). In the UV domain only that corner moves, clamped
    // at the axis maximum, while corners 1 and 2 keep their places.
    chart->clickPoint(QPointF(121, 101));
    QVERIFY(chart->pointGrabbed());
    chart->dragPoint(pixelOf(chart, QPointF(300, 300))); // clamped to the axes
    const Corners c = RegionSeries::cornersOf(area);
    QCOMPARE(c[3], QPointF(255, 255));
    QCOMPARE(c[1], QPointF(120, 120));
    QCOMPARE(c[2], QPointF(100, 100));
}

void TestChartWidgets::excludeCornersOnlyInEditMode()
{
    Xy xy;
    QAreaSeries *area = box(xy.chart, 1, 1.5, 1, 1.5);
    RegionSeries exclude(area, nullptr, nullptr);
    QVERIFY(xy.chart->setExcludeRange(2, &exclude));
    // Outside edit mode the exclude corner (1.5, 1.5), which is corner 1, cannot be grabbed; in
    // edit mode it can, and the regions grab nothing.
    xy.chart->clickPointExclude(QPointF(1.5, 1.5));
    QVERIFY(!xy.chart->excludePointGrabbed());
    xy.chart->setExcludeEditMode(true);
    xy.chart->clickPoint(QPointF(-1, 1)); // regions grab nothing in edit mode
    QVERIFY(!xy.chart->pointGrabbed());
    xy.chart->clickPointExclude(QPointF(1.5, 1.5));
    QVERIFY(xy.chart->excludePointGrabbed());
    QVERIFY(!xy.chart->mousePressed());
    xy.chart->dragPoint(pixelOf(xy.chart, QPointF(2, 2)));
    QVector<QPointF> points(4);
    QVERIFY(xy.chart->getExcludeRangePoints(2, &points));
    // Within a pixel of (2, 2), and still a rectangle.
    QVERIFY(qAbs(points[1].x() - 2) < 0.02 && qAbs(points[1].y() - 2) < 0.02);
    QCOMPARE(points[0].y(), points[1].y());
    QCOMPARE(points[3].x(), points[1].x());
    // The opposite corner (1, 1) stays put while corner 1 moves to about (2, 2); the tolerance of
    // 0.02 allows for the one-pixel step of about 0.01.
    QCOMPARE(points[2], QPointF(1, 1));
    xy.chart->removeExcludeRange(2);
    QVERIFY(!xy.chart->excludeRange(2));
}

void TestChartWidgets::findChartViewGrabs()
{
    QGraphicsScene scene(0, 0, 400, 400);
    FindChartView view;
    view.setScene(&scene);
    view.resize(400, 400);
    view.show();
    QSignalSpy moves(&view, &FindChartView::mouseMovePoint);
    const auto at = [&](QPointF scenePoint) { return view.mapFromScene(scenePoint); };
    view.setPoints({QPointF(100, 100), QPointF(120, 100)});
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(100, 100)));
    // Fewer than four points: a press grabs nothing.
    QVERIFY(!view.grabbed()); // not four points
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(100, 100)));
    view.setPoints({QPointF(300, 300), QPointF(110, 100), QPointF(100, 110), QPointF(50, 50)});
    // The press at (105, 105) is about 7.07 from both points 1 and 2.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(105, 105)));
    QVERIFY(view.grabbed());
    QCOMPARE(view.grabbedIndex(), 1); // both within 30: the lower index
    QMouseEvent move(QEvent::MouseMove, at(QPointF(150, 160)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    // One move emits one signal, with the grabbed index as argument 1; the point follows the mouse
    // within the rounding of the scene-to-view map.
    QCOMPARE(moves.count(), 1);
    QCOMPARE(moves.first().at(1).toInt(), 1);
    QVERIFY(qAbs(view.points()[1].x() - 150) < 2);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at(QPointF(150, 160)));
    QVERIFY(!view.grabbed());
    QTest::mousePress(view.viewport(), Qt::RightButton, Qt::NoModifier, at(QPointF(300, 300)));
    QVERIFY(!view.grabbed()); // only the left button grabs
}

QTEST_MAIN(TestChartWidgets)
#include "tst_chartwidgets.moc"
