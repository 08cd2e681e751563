// Geometry of the white-point charts: value mapping, corner picking, drag limits, pan
// and zoom.
#include "ChartGeometry.h"

#include <QTest>

using namespace ChartGeometry;

// Each private slot runs as one QtTest case; a slot ending in _data only fills rows that the slot
// of the same name reads back with QFETCH, once per row.
class TestChartGeometry : public QObject
{
    Q_OBJECT

private slots:
    void pixelToValueTruncates();
    void pickRadii_data();
    void pickRadii();
    void nearestCornerLastOfTiesWins();
    void nothingWithinTheRadius();
    void nestedDragLimits_data();
    void nestedDragLimits();
    void rectanglesStayRectangles();
    void panStaysInTheInitialRange_data();
    void panStaysInTheInitialRange();
    void zoomSequence();
    void zoomInStopsBeforeAFiftieth();
};

void TestChartGeometry::pixelToValueTruncates()
{
    const QRectF area(10, 20, 200, 100);
    // The point lies 50.9 right of the area's left edge and 25.7 below its top. 100 units over 200
    // pixels is 2 pixels a unit, and 2 units over 100 pixels is 50, so x is 25 and y, counted down
    // from the top value 1, is 0.5.
    const QPointF v = pixelToValue(QPointF(60.9, 45.7), area, {0, 100}, {-1, 1});
    QCOMPARE(v.x(), 0 + 50 / (200.0 / 100)); // trunc(50.9) = 50
    QCOMPARE(v.y(), 1 - 25 / (100.0 / 2));   // trunc(25.7) = 25
}

void TestChartGeometry::pickRadii_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("radius");
    // Both expected radii are 2% of the diagonal of a span-by-span square: 255 × √2 × 0.02 ≈ 7.21
    // and 6 × √2 × 0.02 ≈ 0.170.
    QTest::newRow("UV") << 255.0 << 7.21;
    QTest::newRow("XY") << 6.0 << 0.17;
}

void TestChartGeometry::pickRadii()
{
    QFETCH(double, span);
    QFETCH(double, radius);
    QVERIFY(qAbs(pickRadius(span, span) - radius) < 0.005);
}

void TestChartGeometry::nearestCornerLastOfTiesWins()
{
    const Corners a{QPointF(0, 1), QPointF(2, 1), QPointF(0, 0), QPointF(2, 0)};
    const Corners b{QPointF(1, 2), QPointF(3, 2), QPointF(1, 0.5), QPointF(3, 0.5)};
    // (1, 0.75): corner a[0] at distance sqrt(1 + 0.0625), b[2] at 0.25: b wins.
    Pick p = pickCorner({&a, nullptr, &b}, QPointF(1, 0.75), 2.0);
    // The region is the index in the list with the null slot counted. Edge 1, point 0 names b[2],
    // since a corner's index is 2 × edge + point, as the moves below also show.
    QCOMPARE(p.region, 2);
    QCOMPARE(p.edge, 1);
    QCOMPARE(p.point, 0);
    // (1, 1): a[0] and a[1] both at distance 1, b[2] at 0.5 -> b; move b away to see the tie.
    const Corners far{QPointF(50, 50), QPointF(51, 50), QPointF(50, 49), QPointF(51, 49)};
    // Within the radius 1.5 lie a[0] and a[1] at 1, and a[2] and a[3] at √2 ≈ 1.41, while every
    // corner of far lies about 70 away.
    p = pickCorner({&a, &far}, QPointF(1, 1), 1.5);
    QCOMPARE(p.region, 0);
    QCOMPARE(p.point, 1); // the later of the two equally near corners
    QCOMPARE(p.position, QPointF(2, 1));
}

void TestChartGeometry::nothingWithinTheRadius()
{
    const Corners a{QPointF(0, 1), QPointF(2, 1), QPointF(0, 0), QPointF(2, 0)};
    // The nearest corner, a[1] at (2, 1), lies √(64 + 81) ≈ 12 away, past the radius of 1; a
    // region of -1 reports that nothing was picked.
    QCOMPARE(pickCorner({&a}, QPointF(10, 10), 1.0).region, -1);
}

void TestChartGeometry::nestedDragLimits_data()
{
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("point");
    QTest::addColumn<QPointF>("wanted");
    QTest::addColumn<QPointF>("limited");
    // outer box x -2..2, y -2..2; inner box x -0.5..0.5, y -0.5..0.5
    QTest::newRow("upper 0 pulled past the outer") << 0 << 0 << QPointF(-5, 5) << QPointF(-2, 2);
    // Corner 0 of the upper edge may not enter the inner box, so moving it to the centre stops it
    // at the inner box's own upper-left corner.
    QTest::newRow("upper 0 pushed into the inner") << 0 << 0 << QPointF(0, 0) << QPointF(-0.5, 0.5);
    QTest::newRow("lower 1 pushed into the inner") << 1 << 1 << QPointF(0, 0) << QPointF(0.5, -0.5);
    QTest::newRow("free") << 1 << 0 << QPointF(-1, -1) << QPointF(-1, -1);
}

void TestChartGeometry::nestedDragLimits()
{
    QFETCH(int, edge);
    QFETCH(int, point);
    QFETCH(QPointF, wanted);
    QFETCH(QPointF, limited);
    const Box outer = boxOf({QPointF(-2, 2), QPointF(2, 2), QPointF(-2, -2), QPointF(2, -2)});
    const Box inner = boxOf({QPointF(-0.5, 0.5), QPointF(0.5, 0.5), QPointF(-0.5, -0.5), QPointF(0.5, -0.5)});
    // The axis ranges of -3 to 3 are wider than the outer box, so only the boxes limit in these
    // rows.
    QCOMPARE(limitRegionCorner(wanted, edge, point, &outer, &inner, {-3, 3}, {-3, 3}), limited);
    // Without neighbours the axis ranges limit.
    QCOMPARE(limitRegionCorner(QPointF(400, -9), edge, point, nullptr, nullptr, {0, 255}, {0, 255}), QPointF(255, 0));
}

void TestChartGeometry::rectanglesStayRectangles()
{
    Corners c{QPointF(0, 1), QPointF(2, 1), QPointF(0, 0), QPointF(2, 0)};
    // With true, the other corners are adjusted so the four still form an axis-aligned rectangle,
    // and the corner opposite the moved one stays put.
    moveCorner(c, 0, 1, QPointF(3, 1.5), true);
    QCOMPARE(c[1], QPointF(3, 1.5));
    QCOMPARE(c[0], QPointF(0, 1.5)); // same edge takes the y
    QCOMPARE(c[3], QPointF(3, 0));   // same point of the other edge takes the x
    QCOMPARE(c[2], QPointF(0, 0));
    Corners uv{QPointF(0, 1), QPointF(2, 1), QPointF(0, 0), QPointF(2, 0)};
    moveCorner(uv, 1, 0, QPointF(-1, -1), false);
    QCOMPARE(uv[2], QPointF(-1, -1));
    QCOMPARE(uv[0], QPointF(0, 1));
    QCOMPARE(uv[3], QPointF(2, 0));
}

void TestChartGeometry::panStaysInTheInitialRange_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<double>("applied");
    QTest::newRow("inside") << 10.0 << 10.0;
    // The view spans 45 to 200 within the initial 0 to 255, so a shift may go at most 55 up and 45
    // down.
    QTest::newRow("past the top") << 200.0 << 55.0;
    QTest::newRow("past the bottom") << -200.0 << -45.0;
}

void TestChartGeometry::panStaysInTheInitialRange()
{
    QFETCH(double, shift);
    QFETCH(double, applied);
    QCOMPARE(panShift(shift, {45, 200}, {0, 255}), applied);
}

void TestChartGeometry::zoomSequence()
{
    const Range initial{0, 255};
    Range x = initial, y = initial;
    QVERIFY(!zoomAccepted(0.3, x, y, initial, initial)); // 1.3 x the initial span
    QVERIFY(zoomAccepted(-0.3, x, y, initial, initial));
    x = zoomed(x, -0.3);
    y = zoomed(y, -0.3);
    QVERIFY(qAbs(x.span() - 0.7 * 255) < 1e-9);
    QVERIFY(qAbs((x.min + x.max) / 2 - 127.5) < 1e-9); // around the centre
    // After one step in, 0.7 × 1.3 = 0.91 of the initial span fits within it. A second factor of
    // 1.3 would give 1.183 and is refused below.
    QVERIFY(zoomAccepted(0.3, x, y, initial, initial));
    x = zoomed(x, 0.3);
    y = zoomed(y, 0.3);
    QVERIFY(qAbs(x.span() - 0.91 * 255) < 1e-9);
    QVERIFY(!zoomAccepted(0.3, x, y, initial, initial));
}

void TestChartGeometry::zoomInStopsBeforeAFiftieth()
{
    const Range initial{-3, 3};
    Range x = initial;
    int steps = 0;
    // The one range serves as both axes. Each step keeps 0.7 of the span: 6 × 0.7^10 ≈ 0.169 is
    // still above a fiftieth of 6, which is 0.12, while 0.169 × 0.7 ≈ 0.118 is not. The checks
    // below require the loop to stop exactly there.
    while (zoomAccepted(-0.3, x, x, initial, initial)) {
        x = zoomed(x, -0.3);
        ++steps;
    }
    QVERIFY(steps > 5);
    QVERIFY(x.span() > initial.span() / 50);
    QVERIFY(x.span() * 0.7 <= initial.span() / 50);
}

QTEST_APPLESS_MAIN(TestChartGeometry)
#include "tst_chartgeometry.moc"
