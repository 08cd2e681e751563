/*
 * Qt Test suite for a flow layout, a double-valued slider, a double spin box, a wheel filter and a
 * chart view, driven by synthesized mouse, key and wheel events. Each slot ending in _data fills
 * rows that the slot of the same name reads back with QFETCH, so the tests of one behaviour share
 * one body. Helpers in the anonymous namespace build small pages, send events and turn signal
 * spies into plain lists. ScrollPage and turnWheel work together: a wheel event that a widget does
 * not take goes up to the scroll area, so the scroll bar value shows whether the widget kept the
 * turn. The tests expect WheelGuard::install to hand out one shared instance, so the unguarded
 * wheel test first deletes any guard that is already present.
 */
#include "CDoubleSpinBox.h"
#include "DataChartView.h"
#include "FlowLayout.h"
#include "QDoubleSlider.h"
#include "WheelGuard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <QtCharts/QLineSeries>
#include <QSignalSpy>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <limits>

// Registers these types with the meta-type system so they can be QTest data columns and QVariant
// payloads read by QFETCH.
Q_DECLARE_METATYPE(QList<QSize>)
Q_DECLARE_METATYPE(QList<QPoint>)
Q_DECLARE_METATYPE(Qt::MouseButton)
Q_DECLARE_METATYPE(Qt::MouseButtons)

namespace {

// Used as slider bounds in the clamping rows; a value that overflows int is expected to stop at
// these.
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
// In a decimals column: leave the slider at its constructed scale factor.
constexpr int kKeepDecimals = std::numeric_limits<int>::min();

// A page widget holding fixed-size cells in a FlowLayout.
struct FlowPage
{
    // page is declared before layout, so it is already built when the initializer passes &page; if
    // the fields were reordered, FlowLayout would get a widget that does not exist yet.
    FlowPage(int margin, int hSpacing, int vSpacing)
        : layout(new FlowLayout(&page, margin, hSpacing, vSpacing))
    {
    }

    // The cell is owned by page through its parent, and it is also kept in cells so placeAt and
    // the tests read positions in insertion order.
    QWidget *add(const QSize &size)
    {
        auto *cell = new QWidget(&page);
        cell->setFixedSize(size);
        layout->addWidget(cell);
        cells << cell;
        return cell;
    }

    QList<QPoint> placeAt(int width)
    {
        // The height of 2000 never limits the layout, so only the width decides where rows wrap;
        // positions are read back relative to page.
        layout->setGeometry(QRect(0, 0, width, 2000));
        QList<QPoint> out;
        for (const QWidget *cell : qAsConst(cells))
            out << cell->pos();
        return out;
    }

    QWidget page;
    FlowLayout *layout;
    QList<QWidget *> cells;
};

// Turns a brace list into a QList so that it can be streamed into a data row.
QList<QSize> sizes(std::initializer_list<QSize> list)
{
    return QList<QSize>(list);
}

// A zero or negative n gives an empty list.
QList<QSize> repeated(int n, const QSize &size)
{
    QList<QSize> out;
    for (int i = 0; i < n; ++i)
        out << size;
    return out;
}

// The style option of a slider or spin box, for finding its handle or arrows.
struct ProbeSlider : QDoubleSlider
{
    // Subclassing gives access to the protected initStyleOption, so the handle is found with the
    // running style and presses land on it on any platform.
    QRect handleRect()
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    }
};

struct ProbeSpinBox : CDoubleSpinBox
{
    // Same approach as ProbeSlider, for the arrow or frame areas of the spin box.
    QRect controlRect(QStyle::SubControl control)
    {
        QStyleOptionSpinBox opt;
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_SpinBox, &opt, control, this);
    }
};

// Built by hand so that the held-buttons mask can be chosen freely; the button field stays
// NoButton because a move does not change any button.
void sendMouseMove(QWidget *target, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
}

// Delivers a wheel turn the way the window system does (spontaneous), so that an
// event the target leaves ignored travels on to its parents.
void turnWheel(QWidget *target, int delta = -120)
{
    // Turns the wheel over the centre of the target; -120 is one notch down.
    const QPoint pos = target->rect().center();
    // Only the angle delta is set, and the pixel delta stays zero.
    QWheelEvent wheel(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Calling notify directly keeps the spontaneous flag, which QCoreApplication::sendEvent would
    // clear; application-wide event filters such as WheelGuard also run inside notify.
    qApp->notify(target, &wheel);
}

// Reads the first argument of each captured emission as a double, in the order the emissions came.
QList<double> doubles(const QSignalSpy &spy)
{
    QList<double> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toDouble();
    return out;
}

// A tall page in a short scroll area, scrolled to the top.
struct ScrollPage
{
    // A 3000-pixel content inside a 200-pixel area gives the vertical scroll bar a range. Showing
    // the area and processing events lets that range settle before any wheel turn.
    ScrollPage()
    {
        content = new QWidget;
        content->setFixedSize(300, 3000);
        area.setWidget(content);
        area.resize(320, 200);
        area.show();
        QCoreApplication::processEvents();
    }

    template<class W>
    W *add(W *widget)
    {
        // The child count is read after reparenting, so the first widget lands at y 50, the second
        // at 90 and so on, 40 pixels apart, with none overlapping.
        widget->setParent(content);
        widget->setGeometry(10, 10 + 40 * content->children().size(), 200, 30);
        widget->show();
        return widget;
    }

    // Zero means the page is still at the top.
    int scrolled() const { return area.verticalScrollBar()->value(); }

    QScrollArea area;
    QWidget *content;
};

} // namespace

// Qt Test runs these slots in the order they are declared, and each _data slot supplies the rows
// for the slot with the same name.
class TestCustomWidgets : public QObject
{
    Q_OBJECT

private slots:
    void flowPlacements_data();
    void flowPlacements();
    void flowStyleSpacing();
    void flowParentLayoutSpacing();
    void flowEmptyAndMinimumSize();
    void flowHeightForWidthDoesNotMove();
    void flowItemAccessOutOfRange();
    void flowInsertWidget_data();
    void flowInsertWidget();
    void flowMoreThanTenColumns();

    void sliderSetValue_data();
    void sliderSetValue();
    void sliderSetValueUnblocksSignals();
    void sliderDecimals_data();
    void sliderDecimals();
    void sliderRanges();
    void sliderRangeClamping();
    void sliderClickWithoutMovement();
    void sliderClickOnGroove();
    void sliderDragReportsOnceOnRelease();
    void sliderKeyRelease();
    void metaObjects();

    void spinBoxEditingFinishedOnRelease_data();
    void spinBoxEditingFinishedOnRelease();

    void wheelIgnoredBySliderAndSpinBox();
    void wheelGuard();

    void chartViewSetup();
    void chartViewSilentWithArrowCursor();
    void chartViewReportsGrabbedPoint();
    void chartViewMoveNeedsOnlyLeftButton_data();
    void chartViewMoveNeedsOnlyLeftButton();
};

// ---------------------------------------------------------------- FlowLayout

void TestCustomWidgets::flowPlacements_data()
{
    // height is the expected heightForWidth(width), which is checked before any placement happens.
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QSize>>("cellSizes");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("height");

    const QSize cell(100, 40);
    // Spacing 6 both ways: three 100-wide cells end at 312, which must lie inside the
    // area's right edge (width - 1).
    QTest::newRow("page narrower than the first cell")
        << 0 << 50 << repeated(3, cell) << QList<QPoint>{{0, 0}, {106, 0}, {212, 0}} << 0;
    // Cells sit at 0, 106 and 212; a fourth one would end at 418, past the right edge 319, so it
    // wraps to y 46 (40 plus spacing 6). Each row counts as its height plus spacing, so two rows
    // give 92.
    QTest::newRow("three fit, the fourth goes under the first")
        << 0 << 320 << repeated(4, cell)
        << QList<QPoint>{{0, 0}, {106, 0}, {212, 0}, {0, 46}} << 92;
    QTest::newRow("right edge inclusive: 313 holds three")
        << 0 << 313 << repeated(3, cell) << QList<QPoint>{{0, 0}, {106, 0}, {212, 0}} << 46;
    // The right edge is 311, which is less than 312, so the third cell wraps under the first.
    QTest::newRow("right edge inclusive: 312 holds two")
        << 0 << 312 << repeated(3, cell) << QList<QPoint>{{0, 0}, {106, 0}, {0, 46}} << 92;
    // Each cell stacks under the cell above it in the same column: the fourth sits under 40 at y
    // 46, and the fifth sits under 20 at y 26. The height is the tallest column, 46 + 30 + 6 = 82.
    QTest::newRow("shorter second cell lifts the fifth")
        << 0 << 320
        << sizes({{100, 40}, {100, 20}, {100, 40}, {100, 30}, {100, 10}})
        << QList<QPoint>{{0, 0}, {106, 0}, {212, 0}, {0, 46}, {106, 26}} << 82;
    // Two columns fit in width 220. Column 0 stacks at 0, 16 and 32; column 1 at 0, 56 and 72. The
    // height is 72 + 10 + 6 = 88.
    QTest::newRow("third row stacks per column")
        << 0 << 220
        << sizes({{100, 10}, {100, 50}, {100, 10}, {100, 10}, {100, 10}, {100, 10}})
        << QList<QPoint>{{0, 0}, {106, 0}, {0, 16}, {106, 56}, {0, 32}, {106, 72}} << 88;
    // The 150-wide fourth cell pushes the fifth to x 156 instead of the column start 106; y 46
    // comes from the row above, and the height is 46 + 20 + 6 = 72.
    QTest::newRow("x follows the flow, not the column")
        << 0 << 320
        << sizes({{100, 40}, {100, 40}, {100, 40}, {150, 20}, {100, 20}})
        << QList<QPoint>{{0, 0}, {106, 0}, {212, 0}, {0, 46}, {156, 46}} << 72;
    // Every x shifts by 10 but y starts at 0, and the height stays 92, so the margin adds nothing
    // vertically.
    QTest::newRow("left margin applied, top margin not")
        << 10 << 340 << repeated(4, cell)
        << QList<QPoint>{{10, 0}, {116, 0}, {222, 0}, {10, 46}} << 92;
    // The usable right edge is 331 - 10 = 321, which is less than the 322 where a third cell would
    // end, so it wraps.
    QTest::newRow("right margin narrows the row")
        << 10 << 332 << repeated(3, cell) << QList<QPoint>{{10, 0}, {116, 0}, {10, 46}} << 92;
}

void TestCustomWidgets::flowPlacements()
{
    QFETCH(int, margin);
    QFETCH(int, width);
    QFETCH(QList<QSize>, cellSizes);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);

    // Spacing is 6 both ways, which is what the numbers in the data rows assume.
    FlowPage f(margin, 6, 6);
    for (const QSize &size : qAsConst(cellSizes))
        f.add(size);

    QCOMPARE(f.layout->heightForWidth(width), height);
    QCOMPARE(f.placeAt(width), positions);
    // Fixed-size cells must keep their size; the layout only moves them.
    for (int i = 0; i < f.cells.size(); ++i)
        QCOMPARE(f.cells.at(i)->size(), cellSizes.at(i));
}

void TestCustomWidgets::flowStyleSpacing()
{
    // Spacing of -1 makes the layout fall back to the style's spacing.
    FlowPage f(0, -1, -1);
    for (int i = 0; i < 3; ++i)
        f.add(QSize(100, 40));

    // The expected gap is worked out the same way: first the pixel metric, then the push-button
    // layout spacing when the metric is -1.
    QStyle *style = f.page.style();
    int hGap = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &f.page);
    int vGap = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &f.page);
    if (hGap == -1)
        hGap = f.cells.first()->style()->layoutSpacing(QSizePolicy::PushButton,
                                                      QSizePolicy::PushButton, Qt::Horizontal);
    if (vGap == -1)
        vGap = f.cells.first()->style()->layoutSpacing(QSizePolicy::PushButton,
                                                      QSizePolicy::PushButton, Qt::Vertical);
    QVERIFY(hGap >= 0);
    QVERIFY(vGap >= 0);

    // Two cells per row: the third goes under the first.
    const int width = 200 + hGap + 1;
    // The width 200 + hGap + 1 puts the right edge at 200 + hGap, where the second cell ends, so
    // exactly two cells fit per row. For hGap 6 that is width 207 with positions 0 and 106.
    QCOMPARE(f.placeAt(width), (QList<QPoint>{{0, 0}, {100 + hGap, 0}, {0, 40 + vGap}}));
    QCOMPARE(f.layout->heightForWidth(width), 80 + 2 * vGap);
}

void TestCustomWidgets::flowParentLayoutSpacing()
{
    QWidget page;
    auto *outer = new QVBoxLayout(&page);
    outer->setSpacing(9);
    // With no parent widget and spacing -1, the flow layout is expected to take the outer layout's
    // spacing of 9: x 109, y 49 and height 2 * (40 + 9) = 98.
    auto *flow = new FlowLayout(nullptr, 0, -1, -1);
    outer->addLayout(flow);
    QList<QWidget *> cells;
    for (int i = 0; i < 3; ++i) {
        auto *cell = new QWidget(&page);
        cell->setFixedSize(100, 40);
        flow->addWidget(cell);
        cells << cell;
    }

    flow->setGeometry(QRect(0, 0, 210, 500));
    QCOMPARE(cells.at(1)->pos(), QPoint(109, 0));
    QCOMPARE(cells.at(2)->pos(), QPoint(0, 49));
    QCOMPARE(flow->heightForWidth(210), 98);
}

void TestCustomWidgets::flowEmptyAndMinimumSize()
{
    FlowPage bare(0, 6, 6);
    QCOMPARE(bare.layout->count(), 0);
    QCOMPARE(bare.layout->heightForWidth(500), 0);
    QCOMPARE(bare.layout->minimumSize(), QSize(-1, -1));
    QCOMPARE(bare.layout->sizeHint(), QSize(-1, -1));
    QVERIFY(bare.layout->hasHeightForWidth());
    QCOMPARE(bare.layout->expandingDirections(), Qt::Orientations());

    FlowPage framed(5, 6, 6);
    QCOMPARE(framed.layout->minimumSize(), QSize(9, 9));
    framed.add(QSize(100, 40));
    framed.add(QSize(50, 60));
    // The widest cell is 100 and the tallest is 60; adding margin 5 on each side gives 110 by 70.
    QCOMPARE(framed.layout->minimumSize(), QSize(110, 70));
    QCOMPARE(framed.layout->sizeHint(), QSize(110, 70));
}

void TestCustomWidgets::flowHeightForWidthDoesNotMove()
{
    FlowPage f(0, 6, 6);
    for (int i = 0; i < 4; ++i)
        f.add(QSize(100, 40));
    const QList<QPoint> wide = f.placeAt(1000);
    // At width 150 each cell takes its own row, so the height is 4 * 46. The following check shows
    // that asking for the height did not move the cells placed at width 1000.
    QCOMPARE(f.layout->heightForWidth(150), 4 * 46);
    QCOMPARE(f.placeAt(1000), wide);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.cells.at(i)->pos(), QPoint(106 * i, 0));
}

void TestCustomWidgets::flowItemAccessOutOfRange()
{
    FlowPage f(0, 6, 6);
    QWidget *a = f.add(QSize(10, 10));
    QWidget *b = f.add(QSize(10, 10));

    // Indices outside the list give null and leave the items untouched.
    QVERIFY(!f.layout->itemAt(-1));
    QVERIFY(!f.layout->itemAt(2));
    QVERIFY(!f.layout->takeAt(-1));
    QVERIFY(!f.layout->takeAt(f.layout->count()));
    QCOMPARE(f.layout->count(), 2);
    QCOMPARE(f.layout->itemAt(0)->widget(), a);
    QCOMPARE(f.layout->itemAt(1)->widget(), b);

    // takeAt hands the item to the caller, hence the delete below; the widget a stays a child of
    // page.
    QLayoutItem *taken = f.layout->takeAt(0);
    QVERIFY(taken);
    QCOMPARE(taken->widget(), a);
    QCOMPARE(f.layout->count(), 1);
    QCOMPARE(f.layout->itemAt(0)->widget(), b);
    delete taken;
}

void TestCustomWidgets::flowInsertWidget_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("order");

    // order lists the object names in item order; n is the inserted widget.
    QTest::newRow("front") << 0 << "nabc";
    QTest::newRow("middle") << 2 << "abnc";
    QTest::newRow("last valid index") << 3 << "abcn";
    // Any index outside 0..count, including a negative one, is expected to append at the end.
    QTest::newRow("past the end") << 4 << "abcn";
    QTest::newRow("far past the end") << 99 << "abcn";
    QTest::newRow("negative") << -1 << "abcn";
}

void TestCustomWidgets::flowInsertWidget()
{
    QFETCH(int, index);
    QFETCH(QString, order);

    FlowPage f(0, 6, 6);
    for (const char *name : {"a", "b", "c"})
        f.add(QSize(100, 40))->setObjectName(QString::fromLatin1(name));

    // Created without a parent, so the check below shows that insertWidget reparents it to page.
    auto *inserted = new QWidget;
    inserted->setObjectName(QStringLiteral("n"));
    inserted->setFixedSize(100, 40);
    f.layout->insertWidget(index, inserted);

    QCOMPARE(inserted->parentWidget(), &f.page);
    QCOMPARE(f.layout->count(), 4);
    QString seen;
    for (int i = 0; i < f.layout->count(); ++i)
        seen += f.layout->itemAt(i)->widget()->objectName();
    QCOMPARE(seen, order);

    // The rebuilt cell takes the place of the one it replaces.
    f.layout->setGeometry(QRect(0, 0, 1000, 500));
    // At width 1000 every cell fits in one row with 100 + 6 per step, so x is 106 times the cell's
    // place in order.
    QCOMPARE(inserted->pos(), QPoint(106 * order.indexOf(QLatin1Char('n')), 0));
}

void TestCustomWidgets::flowMoreThanTenColumns()
{
    // 14 cells fit in the first row of a 150-pixel page; the column table stops at 10.
    FlowPage f(0, 0, 0);
    // With no spacing, 14 cells end at 140 and a fifteenth would end at 150, past the right edge
    // 149. That gives rows of 14 and 11.
    for (int i = 0; i < 25; ++i)
        f.add(QSize(10, 10));

    const QList<QPoint> positions = f.placeAt(150);
    const int height = f.layout->heightForWidth(150);

    // Every cell must lie inside the page and overlap no earlier cell, and bottom tracks the
    // lowest pixel row in use.
    int bottom = 0;
    for (int i = 0; i < f.cells.size(); ++i) {
        const QRect r = f.cells.at(i)->geometry();
        QVERIFY2(r.left() >= 0 && r.right() < 150, qPrintable(QString::number(i)));
        QVERIFY(r.top() >= 0);
        bottom = qMax(bottom, r.bottom() + 1);
        for (int j = 0; j < i; ++j)
            QVERIFY2(!r.intersects(f.cells.at(j)->geometry()),
                     qPrintable(QStringLiteral("%1 overlaps %2").arg(i).arg(j)));
    }
    for (int i = 1; i < 14; ++i)
        QCOMPARE(positions.at(i).x(), 10 * i);
    QCOMPARE(positions.at(14), QPoint(0, 10));
    // With zero spacing, the reported height must match the lowest cell bottom exactly.
    QCOMPARE(height, bottom);
}

// ---------------------------------------------------------------- QDoubleSlider

void TestCustomWidgets::sliderSetValue_data()
{
    // start is the integer position before the call, position is the expected integer position
    // after it, and emitted lists the valueChanged arguments in order.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("start");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("block");
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<double>>("emitted");

    // At scale 100, 0.12345 becomes 12.345 and truncates to 12. The move from 50 is announced as
    // 0.12, and then the exact value given follows.
    QTest::newRow("moves: position first, then the value given")
        << 2 << 0 << 99 << 50 << 0.12345 << false << 12 << QList<double>{0.12, 0.12345};
    QTest::newRow("same position: the value given only")
        << 2 << 0 << 99 << 12 << 0.123 << false << 12 << QList<double>{0.123};
    QTest::newRow("blocked: moves silently")
        << 2 << 0 << 99 << 50 << 0.3 << true << 30 << QList<double>{};
    QTest::newRow("negative truncates toward zero")
        << 2 << -99 << 99 << 0 << -0.127 << false << -12 << QList<double>{-0.12, -0.127};
    // 1.23456 * 10000 = 12345.6 truncates to 12345, which is announced as 1.2345 before 1.23456.
    QTest::newRow("default scale 10000")
        << kKeepDecimals << 0 << 100000 << 0 << 1.23456 << false << 12345
        << QList<double>{1.2345, 1.23456};
    // 5.0 * 100 = 500 stops at the range maximum 99, yet the second emission still carries 5.0
    // unchanged.
    QTest::newRow("beyond the slider range stops at the maximum")
        << 2 << 0 << 99 << 0 << 5.0 << false << 99 << QList<double>{0.99, 5.0};
    // 1e30 * 1e9 overflows int, so the position stops at kIntMax and is announced as about 2.147.
    QTest::newRow("huge value clamps to int max")
        << 9 << kIntMin << kIntMax << 0 << 1e30 << false << kIntMax
        << QList<double>{kIntMax / 1e9, 1e30};
    QTest::newRow("huge negative value clamps to int min")
        << 9 << kIntMin << kIntMax << 0 << -1e30 << false << kIntMin
        << QList<double>{kIntMin / 1e9, -1e30};
    QTest::newRow("infinity clamps")
        << 0 << kIntMin << kIntMax << 0 << std::numeric_limits<double>::infinity() << true
        << kIntMax << QList<double>{};
    // A NaN value puts the position at 0 from a start of 40; blocking keeps the spy empty.
    QTest::newRow("not a number goes to zero")
        << 2 << -99 << 99 << 40 << std::nan("") << true << 0 << QList<double>{};
}

void TestCustomWidgets::sliderSetValue()
{
    QFETCH(int, decimals);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, start);
    QFETCH(double, value);
    QFETCH(bool, block);
    QFETCH(int, position);
    QFETCH(QList<double>, emitted);

    QDoubleSlider slider;
    if (decimals != kKeepDecimals)
        slider.setDecimals(decimals);
    // The qualified integer calls move the base slider directly; the derived setValue(int) only
    // announces a value and does not move the slider.
    slider.QAbstractSlider::setRange(minimum, maximum);
    slider.QAbstractSlider::setValue(start);

    // The spy starts after setup, so setup moves are not counted.
    QSignalSpy spy(&slider, &QDoubleSlider::valueChanged);
    slider.setValue(value, block);

    QCOMPARE(slider.sliderPosition(), position);
    QCOMPARE(slider.QAbstractSlider::value(), position);
    // value() reads back the quantized position divided by the scale, not the double that was
    // passed in.
    QCOMPARE(slider.value(), position / slider.scaleFactor());
    QCOMPARE(doubles(spy), emitted);
    // Signals must be unblocked after every call, including the blocked ones.
    QVERIFY(!slider.signalsBlocked());
}

void TestCustomWidgets::sliderSetValueUnblocksSignals()
{
    QDoubleSlider slider;
    slider.setDecimals(2);
    QSignalSpy spy(&slider, &QDoubleSlider::valueChanged);

    // The caller blocks signals first; setValue is still expected to leave them unblocked in both
    // modes. The final position is 0.5 * 100 = 50.
    for (bool block : {true, false}) {
        slider.blockSignals(true);
        slider.setValue(block ? 0.25 : 0.5, block);
        QVERIFY(!slider.signalsBlocked());
    }
    QCOMPARE(slider.sliderPosition(), 50);
    QCOMPARE(spy.count(), 0);

    // The integer signal of the base class is re-announced as a double.
    slider.QAbstractSlider::setValue(70);
    QCOMPARE(doubles(spy), QList<double>{0.7});
    // The integer slot announces without moving.
    slider.setValue(33);
    QCOMPARE(slider.sliderPosition(), 70);
    // 33 / 100 = 0.33 is announced while the position stays at 70.
    QCOMPARE(doubles(spy), (QList<double>{0.7, 0.33}));
}

void TestCustomWidgets::sliderDecimals_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("scale");

    // The scale is 10 to the power of decimals, with the count kept between 0 and 9.
    QTest::newRow("whole units") << 0 << 1.0;
    QTest::newRow("negative counts as none") << -3 << 1.0;
    QTest::newRow("two") << 2 << 100.0;
    QTest::newRow("three") << 3 << 1000.0;
    QTest::newRow("nine") << 9 << 1e9;
    QTest::newRow("ten clamps to nine") << 10 << 1e9;
    QTest::newRow("many clamps to nine") << 40 << 1e9;
}

void TestCustomWidgets::sliderDecimals()
{
    QFETCH(int, decimals);
    QFETCH(double, scale);

    QDoubleSlider slider;
    // Before setDecimals the scale is 10000.
    QCOMPARE(slider.scaleFactor(), 10000.0);
    slider.setDecimals(decimals);
    QCOMPARE(slider.scaleFactor(), scale);

    // A round trip through the scale in both directions.
    slider.QAbstractSlider::setValue(7);
    QCOMPARE(slider.value(), 7 / scale);
    slider.setValue(42 / scale);
    QCOMPARE(slider.sliderPosition(), 42);
}

void TestCustomWidgets::sliderRanges()
{
    QDoubleSlider slider;
    slider.setDecimals(2);
    QSignalSpy spy(&slider, &QDoubleSlider::rangeChanged);

    // -1.5 gives -150 and 2.349 gives 234.9, which truncates to 234; the signal carries the
    // doubles as they were given.
    slider.setRange(-1.5, 2.349);
    QCOMPARE(slider.minimum(), -150);
    QCOMPARE(slider.maximum(), 234);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), -1.5);
    QCOMPARE(spy.at(0).at(1).toDouble(), 2.349);

    // The new minimum arrives as the quantized 0.25, and the untouched maximum is reported from
    // its integer, 234 / 100 = 2.34.
    slider.setMinimum(0.257);
    QCOMPARE(slider.minimum(), 25);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toDouble(), 0.25);
    QCOMPARE(spy.at(1).at(1).toDouble(), 2.34);

    // 100.9 truncates to 100, reported as 1.0 alongside the stored minimum 0.25.
    slider.setMaximum(1.009);
    QCOMPARE(slider.maximum(), 100);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toDouble(), 0.25);
    QCOMPARE(spy.at(2).at(1).toDouble(), 1.0);

    // A minimum above the maximum drags the maximum along, as for the integer slider.
    slider.setMinimum(1.5);
    QCOMPARE(slider.minimum(), 150);
    QCOMPARE(slider.maximum(), 150);
    QCOMPARE(spy.at(3).at(0).toDouble(), 1.5);
    QCOMPARE(spy.at(3).at(1).toDouble(), 1.5);
}

void TestCustomWidgets::sliderRangeClamping()
{
    QDoubleSlider slider;
    slider.setDecimals(9);
    QSignalSpy spy(&slider, &QDoubleSlider::rangeChanged);

    // Both bounds clamp to the int limits, while the signal keeps -1e30 and 1e30.
    slider.setRange(-1e30, 1e30);
    QCOMPARE(slider.minimum(), kIntMin);
    QCOMPARE(slider.maximum(), kIntMax);
    QCOMPARE(spy.at(0).at(0).toDouble(), -1e30);
    QCOMPARE(spy.at(0).at(1).toDouble(), 1e30);

    // A NaN maximum becomes 0, and negative infinity becomes kIntMin. Each setter emits once, so
    // three emissions in total.
    slider.setMaximum(std::nan(""));
    QCOMPARE(slider.maximum(), 0);
    slider.setMinimum(-std::numeric_limits<double>::infinity());
    QCOMPARE(slider.minimum(), kIntMin);
    QCOMPARE(spy.count(), 3);
    // The third emission reports both bounds from the stored integers: kIntMin / 1e9 and 0.
    QCOMPARE(spy.at(2).at(0).toDouble(), kIntMin / 1e9);
    QCOMPARE(spy.at(2).at(1).toDouble(), 0.0);
}

void TestCustomWidgets::sliderClickWithoutMovement()
{
    ProbeSlider slider;
    slider.setDecimals(2);
    slider.resize(300, 30);
    // At scale 100, position 40 reads as 0.4, which valueAtPress is expected to record.
    slider.QAbstractSlider::setValue(40);
    QSignalSpy actions(&slider, &QAbstractSlider::actionTriggered);

    const QPoint handle = slider.handleRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, handle);
    QVERIFY(slider.isPressed());
    QCOMPARE(slider.valueAtPress(), 0.4);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, handle);

    QVERIFY(!slider.isPressed());
    QCOMPARE(slider.sliderPosition(), 40);
    // A press and release on the handle with no motion triggers no slider action.
    QCOMPARE(actions.count(), 0);
}

void TestCustomWidgets::sliderClickOnGroove()
{
    ProbeSlider slider;
    slider.resize(300, 30);
    slider.QAbstractSlider::setValue(0);
    QList<QPair<int, bool>> seen;
    // Records each action together with whether the slider counted as pressed when it fired.
    connect(&slider, &QAbstractSlider::actionTriggered, &slider,
            [&](int action) { seen << qMakePair(action, slider.isPressed()); });

    // A click far right of the handle pages the slider during the press.
    const QPoint groove(290, slider.height() / 2);
    QVERIFY(!slider.handleRect().contains(groove));
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, groove);
    const int afterPress = slider.sliderPosition();
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, groove);

    // The position moved away from 0 while the button was still down.
    QVERIFY(afterPress > 0);
    QCOMPARE(slider.valueAtPress(), 0.0);
    QVERIFY(!seen.isEmpty());
    // The last action is SliderMove, fired after the press ended; every earlier action (the page
    // steps) fired while pressed.
    QCOMPARE(seen.last(), qMakePair(int(QAbstractSlider::SliderMove), false));
    for (int i = 0; i + 1 < seen.size(); ++i)
        QVERIFY(seen.at(i).second);
}

void TestCustomWidgets::sliderDragReportsOnceOnRelease()
{
    ProbeSlider slider;
    slider.setDecimals(2);
    slider.resize(300, 30);
    slider.QAbstractSlider::setValue(10);

    QList<QPair<int, bool>> seen;
    connect(&slider, &QAbstractSlider::actionTriggered, &slider,
            [&](int action) { seen << qMakePair(action, slider.isPressed()); });
    // Collects isPressed at each valueChanged; all true means the drag announced its values while
    // the button was held.
    QList<bool> pressedAtChange;
    connect(&slider, &QDoubleSlider::valueChanged, &slider,
            [&] { pressedAtChange << slider.isPressed(); });

    const QPoint start = slider.handleRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, start);
    // Moves of 40, 80 and 120 pixels to the right with the left button held.
    for (int dx : {40, 80, 120})
        sendMouseMove(&slider, start + QPoint(dx, 0), Qt::LeftButton);
    QVERIFY(slider.sliderPosition() > 10);
    QCOMPARE(slider.valueAtPress(), 0.1);
    QVERIFY(!pressedAtChange.isEmpty());
    QVERIFY(!pressedAtChange.contains(false));

    const int beforeRelease = seen.size();
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, start + QPoint(120, 0));

    // The release adds exactly one action, SliderMove, with the pressed state already cleared.
    QCOMPARE(seen.size(), beforeRelease + 1);
    QCOMPARE(seen.last(), qMakePair(int(QAbstractSlider::SliderMove), false));
    for (int i = 0; i < beforeRelease; ++i)
        QVERIFY(seen.at(i).second);
    QVERIFY(!slider.isPressed());
}

void TestCustomWidgets::sliderKeyRelease()
{
    QDoubleSlider slider;
    // The slider is expected to take no focus and to be horizontal by default.
    QCOMPARE(slider.focusPolicy(), Qt::NoFocus);
    QCOMPARE(slider.orientation(), Qt::Horizontal);
    QSignalSpy actions(&slider, &QAbstractSlider::actionTriggered);

    // A Key_Right release fires one SliderMove but leaves the position at 0.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &release);
    QCOMPARE(actions.count(), 1);
    QCOMPARE(actions.at(0).at(0).toInt(), int(QAbstractSlider::SliderMove));
    QCOMPARE(slider.sliderPosition(), 0);

    // A release of an unrelated key fires the same action again, so the key code does not matter.
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&slider, &other);
    QCOMPARE(actions.count(), 2);
}

void TestCustomWidgets::metaObjects()
{
    // Other parts connect these by signature.
    const QMetaObject *slider = &QDoubleSlider::staticMetaObject;
    for (const char *signal : {"valueChanged(double)", "rangeChanged(double,double)"})
        QVERIFY2(slider->indexOfSignal(signal) >= slider->methodOffset(), signal);
    for (const char *slot : {"setValue(int)", "setValue(double,bool)", "setValue(double)"})
        QVERIFY2(slider->indexOfSlot(slot) >= slider->methodOffset(), slot);

    const QMetaObject *view = &DataChartView::staticMetaObject;
    for (const char *signal : {"SignalScatterPressed(QPointF)", "SignalScatterMove(QPointF)",
                               "SignalScatterReleased(QPointF)"})
        QVERIFY2(view->indexOfSignal(signal) >= view->methodOffset(), signal);

    QDoubleSlider a;
    QDoubleSlider b;
    a.setDecimals(2);
    // The base default range 0..99 would clip 5000, so the receiver gets 0..10000.
    b.QAbstractSlider::setRange(0, 10000);
    // A string-based connect resolves by signature. 0.5 at the default scale 10000 becomes
    // position 5000 in b.
    QVERIFY(connect(&a, SIGNAL(valueChanged(double)), &b, SLOT(setValue(double))));
    a.setValue(0.5);
    QCOMPARE(b.sliderPosition(), 5000);
}

// ---------------------------------------------------------------- CDoubleSpinBox

void TestCustomWidgets::spinBoxEditingFinishedOnRelease_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<double>("value");

    // Stepping by 0.5 from 1.0 gives 1.5 on the up arrow and 0.5 on the down arrow. Frame clicks
    // and right-button clicks do not step.
    QTest::newRow("up arrow") << int(QStyle::SC_SpinBoxUp) << Qt::LeftButton << 1.5;
    QTest::newRow("down arrow") << int(QStyle::SC_SpinBoxDown) << Qt::LeftButton << 0.5;
    QTest::newRow("frame") << int(QStyle::SC_SpinBoxFrame) << Qt::LeftButton << 1.0;
    QTest::newRow("right button on arrow") << int(QStyle::SC_SpinBoxUp) << Qt::RightButton << 1.0;
}

void TestCustomWidgets::spinBoxEditingFinishedOnRelease()
{
    QFETCH(int, control);
    QFETCH(Qt::MouseButton, button);
    QFETCH(double, value);

    ProbeSpinBox spin;
    spin.resize(120, 30);
    spin.setRange(0.0, 10.0);
    spin.setSingleStep(0.5);
    spin.setValue(1.0);

    QList<double> finishedWith;
    connect(&spin, &QAbstractSpinBox::editingFinished, &spin,
            [&] { finishedWith << spin.value(); });

    const QRect rect = spin.controlRect(QStyle::SubControl(control));
    // The centre of the frame rectangle would fall on the edit field or an arrow, so a corner
    // point is used; the check below makes sure it is inside.
    const QPoint pos = control == QStyle::SC_SpinBoxFrame ? QPoint(1, 1) : rect.center();
    QVERIFY(rect.contains(pos));
    QTest::mousePress(&spin, button, Qt::NoModifier, pos);
    // Nothing is reported while the button is still down.
    QVERIFY(finishedWith.isEmpty());
    QTest::mouseRelease(&spin, button, Qt::NoModifier, pos);

    // Reported once, with the stepped value already in place.
    QCOMPARE(finishedWith, QList<double>{value});
}

// ---------------------------------------------------------------- wheel

void TestCustomWidgets::wheelIgnoredBySliderAndSpinBox()
{
    // Removes any guard left on the application so that this test sees unguarded widgets; deleting
    // null does nothing.
    delete qApp->findChild<WheelGuard *>();
    ScrollPage page;
    QWidget *plain = page.add(new QWidget);
    auto *slider = page.add(new QDoubleSlider);
    auto *spin = page.add(new CDoubleSpinBox);
    spin->setRange(0.0, 10.0);
    spin->setValue(5.0);
    slider->QAbstractSlider::setValue(50);

    QSignalSpy sliderValues(slider, &QDoubleSlider::valueChanged);
    // QOverload picks the double overload of valueChanged.
    QSignalSpy spinValues(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    // Alternating directions make sure no turn either way changes a value.
    for (int delta : {-120, 120, -120}) {
        turnWheel(slider, delta);
        turnWheel(spin, delta);
    }
    QCOMPARE(slider->sliderPosition(), 50);
    QCOMPARE(spin->value(), 5.0);
    QCOMPARE(sliderValues.count(), 0);
    QCOMPARE(spinValues.count(), 0);
    // The turns neither change the widgets nor reach the scroll area.
    QCOMPARE(page.scrolled(), 0);

    // The same turn over a plain widget scrolls the page.
    turnWheel(plain);
    QVERIFY(page.scrolled() > 0);
}

void TestCustomWidgets::wheelGuard()
{
    ScrollPage page;
    QWidget *plain = page.add(new QWidget);
    auto *combo = page.add(new QComboBox);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    combo->setCurrentIndex(1);
    auto *editable = page.add(new QComboBox);
    editable->setEditable(true);
    editable->addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    editable->setCurrentIndex(1);
    auto *spin = page.add(new QDoubleSpinBox);
    spin->setValue(5.0);

    // Without the guard the wheel reaches a combo box.
    turnWheel(combo);
    // Any change of index shows that the turn reached the combo box; the next line restores it.
    QVERIFY(combo->currentIndex() != 1);
    combo->setCurrentIndex(1);

    // Repeated installs, with qApp or the default argument, return the same guard, and only one
    // guard object exists as a child.
    WheelGuard *guard = WheelGuard::install(qApp);
    QVERIFY(guard);
    QCOMPARE(WheelGuard::install(qApp), guard);
    QCOMPARE(WheelGuard::install(), guard);
    QCOMPARE(qApp->findChildren<WheelGuard *>().size(), 1);

    // Covers the combo boxes, the editable combo's line edit, the spin box and its inner line
    // edit.
    for (int delta : {-120, 120, -120}) {
        turnWheel(combo, delta);
        turnWheel(editable, delta);
        turnWheel(editable->lineEdit(), delta);
        turnWheel(spin, delta);
        turnWheel(spin->findChild<QLineEdit *>(), delta);
    }
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(editable->currentIndex(), 1);
    QCOMPARE(spin->value(), 5.0);
    // The guarded widgets keep their values and the page does not scroll.
    QCOMPARE(page.scrolled(), 0);

    // Widgets that are not guarded still pass the wheel on, so the page scrolls.
    QVERIFY(!WheelGuard::guards(plain));
    QVERIFY(!WheelGuard::guards(page.content));
    turnWheel(plain);
    QVERIFY(page.scrolled() > 0);

    // An open list keeps its own wheel: the popup is a window of its own.
    QVERIFY(!WheelGuard::guards(combo->view()));
    QVERIFY(!WheelGuard::guards(combo->view()->viewport()));

    // Deleting the guard brings back normal wheel handling and leaves no guard behind.
    delete guard;
    turnWheel(combo);
    QVERIFY(combo->currentIndex() != 1);
}

// ---------------------------------------------------------------- DataChartView

namespace {

// A view over x 0..100 and y 0..50 with one series attached to both axes.
struct ChartFixture
{
    // Attaching the series to both axes makes mapToValue use the 0..100 and 0..50 ranges. Showing
    // the view and processing events lays out the plot area before any point is computed.
    ChartFixture()
    {
        auto *series = new QtCharts::QLineSeries;
        series->append(0, 0);
        series->append(100, 50);
        view.chart()->addSeries(series);
        series->attachAxis(view.axisX);
        series->attachAxis(view.axisY);
        view.axisX->setRange(0, 100);
        view.axisY->setRange(0, 50);
        view.resize(400, 300);
        view.show();
        QCoreApplication::processEvents();
    }

    QWidget *viewport() { return view.viewport(); }
    // fx counts from the left and fy counts from the top, so fy 0.8 is 20 % up from the bottom:
    // value y about 10 on 0..50.
    QPoint plotPoint(double fx, double fy)
    {
        const QRectF plot = view.chart()->plotArea();
        return QPoint(int(plot.left() + fx * plot.width()), int(plot.top() + fy * plot.height()));
    }

    DataChartView view;
};

} // namespace

void TestCustomWidgets::chartViewSetup()
{
    DataChartView view;
    QVERIFY(view.chart());
    QVERIFY(view.axisX);
    QVERIFY(view.axisY);
    // Each direction is expected to have exactly one axis, the view's own.
    QCOMPARE(view.chart()->axes(Qt::Horizontal), (QList<QtCharts::QAbstractAxis *>{view.axisX}));
    QCOMPARE(view.chart()->axes(Qt::Vertical), (QList<QtCharts::QAbstractAxis *>{view.axisY}));
    QCOMPARE(view.axisX->alignment(), Qt::AlignBottom);
    QCOMPARE(view.axisY->alignment(), Qt::AlignLeft);
    QCOMPARE(view.chart()->titleFont().pixelSize(), 32);
    QCOMPARE(view.chart()->margins(), QMargins(1, 1, 1, 1));
    QVERIFY(view.renderHints().testFlag(QPainter::Antialiasing));
}

void TestCustomWidgets::chartViewSilentWithArrowCursor()
{
    ChartFixture f;
    QSignalSpy pressed(&f.view, &DataChartView::SignalScatterPressed);
    QSignalSpy moved(&f.view, &DataChartView::SignalScatterMove);
    QSignalSpy released(&f.view, &DataChartView::SignalScatterReleased);

    // With these cursor shapes, press, drag and release must report nothing.
    for (Qt::CursorShape shape : {Qt::ArrowCursor, Qt::SizeHorCursor, Qt::PointingHandCursor}) {
        f.view.setCursor(shape);
        const QPoint a = f.plotPoint(0.2, 0.8);
        const QPoint b = f.plotPoint(0.6, 0.4);
        QTest::mousePress(f.viewport(), Qt::LeftButton, Qt::NoModifier, a);
        sendMouseMove(f.viewport(), b, Qt::LeftButton);
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, Qt::NoModifier, b);
    }
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(released.count(), 0);
}

void TestCustomWidgets::chartViewReportsGrabbedPoint()
{
    ChartFixture f;
    // The vertical resize cursor is the shape under which the view reports points.
    f.view.setCursor(Qt::SizeVerCursor);
    QSignalSpy pressed(&f.view, &DataChartView::SignalScatterPressed);
    QSignalSpy moved(&f.view, &DataChartView::SignalScatterMove);
    QSignalSpy released(&f.view, &DataChartView::SignalScatterReleased);

    const QPoint a = f.plotPoint(0.2, 0.8);
    const QPoint b = f.plotPoint(0.6, 0.4);
    QTest::mousePress(f.viewport(), Qt::LeftButton, Qt::NoModifier, a);
    sendMouseMove(f.viewport(), b, Qt::LeftButton);
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, Qt::NoModifier, b);

    QCOMPARE(pressed.count(), 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(released.count(), 1);

    const QPointF p = pressed.at(0).at(0).toPointF();
    const QPointF m = moved.at(0).at(0).toPointF();
    const QPointF r = released.at(0).at(0).toPointF();
    // Press and move report the chart's value coordinates for the pixel, and the release repeats
    // the last moved value.
    QCOMPARE(p, f.view.chart()->mapToValue(QPointF(a)));
    QCOMPARE(m, f.view.chart()->mapToValue(QPointF(b)));
    QCOMPARE(r, m);

    // Value coordinates: 20 % and 60 % across x 0..100, 20 % and 60 % up y 0..50.
    QVERIFY(qAbs(p.x() - 20) < 2 && qAbs(p.y() - 10) < 2);
    QVERIFY(qAbs(m.x() - 60) < 2 && qAbs(m.y() - 30) < 2);
}

void TestCustomWidgets::chartViewMoveNeedsOnlyLeftButton_data()
{
    QTest::addColumn<Qt::MouseButtons>("buttons");
    QTest::addColumn<int>("moves");

    // Only the left button alone counts; adding the right button suppresses the report.
    QTest::newRow("left") << Qt::MouseButtons(Qt::LeftButton) << 1;
    QTest::newRow("none") << Qt::MouseButtons(Qt::NoButton) << 0;
    QTest::newRow("right") << Qt::MouseButtons(Qt::RightButton) << 0;
    QTest::newRow("left and right") << (Qt::LeftButton | Qt::RightButton) << 0;
}

void TestCustomWidgets::chartViewMoveNeedsOnlyLeftButton()
{
    QFETCH(Qt::MouseButtons, buttons);
    QFETCH(int, moves);

    ChartFixture f;
    f.view.setCursor(Qt::SizeVerCursor);
    QSignalSpy moved(&f.view, &DataChartView::SignalScatterMove);
    // A move with no press before it, so only the buttons mask decides.
    sendMouseMove(f.viewport(), f.plotPoint(0.5, 0.5), buttons);
    QCOMPARE(moved.count(), moves);
}

// Widget tests need a QApplication, which this macro creates before running the slots in
// declaration order.
QTEST_MAIN(TestCustomWidgets)
#include "tst_customwidgets.moc"
