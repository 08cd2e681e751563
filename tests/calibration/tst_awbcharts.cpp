// The AWB white-point charts of the calibration window, offscreen: drawing,
// nesting of the XY rectangles, display switches, exclude slots, labels and
// tracking points.
#include "AwbLabelChecks.h"
#include "AwbRegions.h"
#include "CalibrationPages.h"
#include "AwbRunRecord.h"
#include "CalibrationToolZV62x.h"
#include "Chart.h"
#include "ChartChecks.h"
#include "ChartView.h"
#include "LayoutChecks.h"
#include "RegionSeries.h"

#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
QT_CHARTS_USE_NAMESPACE
#include "ui_CalibrationToolZV62x.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QTest>

namespace {

using namespace calibpages;

// Three lights with patch points and regions, as a calibration leaves them.
void prepareThreeLights(CalibrationToolZV62x &w)
{
    w.awbLightNames = QStringList{"A", "D50", "D65"};
    w.awbLightCount = 3;
    for (int i = 0; i < 3; ++i) {
        w.awbColorInfo.insert(w.awbLightNames[i], ColorInfo());
        for (int k = 0; k < 24; ++k) {
            w.uvPatchPoints[i].append(QPointF(60 + 40 * i + k, 60 + 5 * k));
            w.xyPatchPoints[i].append(QPointF(-1.0 + i + 0.02 * k, 0.05 * k - 0.5));
        }
        const double x = -1.0 + i;
        w.uvRegionPoints[i] = {{50.0 + 40 * i, 50}, {90.0 + 40 * i, 50}, {50.0 + 40 * i, 200}, {90.0 + 40 * i, 200}};
        w.xyRegionBigPoints[i] = {{x - 0.4, 0.6}, {x + 0.4, 0.6}, {x - 0.4, -0.6}, {x + 0.4, -0.6}};
        w.xyRegionNormalPoints[i] = {{x - 0.3, 0.5}, {x + 0.3, 0.5}, {x - 0.3, -0.5}, {x + 0.3, -0.5}};
        w.xyRegionSmallPoints[i] = {{x - 0.2, 0.5}, {x + 0.2, 0.5}, {x - 0.2, -0.5}, {x + 0.2, -0.5}};
    }
}

// The lights of a calibration, with patch points and regions spread over both charts.
void drawLights(CalibrationToolZV62x &w, const QStringList &lights)
{
    w.awbLightNames = lights;
    w.awbLightCount = w.awbLightNames.size();
    for (int i = 0; i < w.awbLightCount; ++i) {
        w.awbColorInfo.insert(w.awbLightNames[i], ColorInfo());
        for (int k = 0; k < 24; ++k) {
            w.uvPatchPoints[i].append(QPointF(40 + 25 * i + k, 60 + 5 * k));
            w.xyPatchPoints[i].append(QPointF(-2.0 + 0.6 * i + 0.01 * k, 0.05 * k - 0.5));
        }
        const double x = -2.0 + 0.6 * i;
        w.uvRegionPoints[i] = {{35.0 + 25 * i, 50}, {60.0 + 25 * i, 50}, {35.0 + 25 * i, 200}, {60.0 + 25 * i, 200}};
        w.xyRegionBigPoints[i] = {{x - 0.3, 0.6}, {x + 0.3, 0.6}, {x - 0.3, -0.6}, {x + 0.3, -0.6}};
        w.xyRegionNormalPoints[i] = {{x - 0.2, 0.5}, {x + 0.2, 0.5}, {x - 0.2, -0.5}, {x + 0.2, -0.5}};
        w.xyRegionSmallPoints[i] = {{x - 0.1, 0.5}, {x + 0.1, 0.5}, {x - 0.1, -0.5}, {x + 0.1, -0.5}};
    }
}

// The numbers a chart's scene shows: its tick texts.
QStringList tickTexts(Chart *chart)
{
    QStringList ticks;
    for (const QString &t : layoutchecks::sceneTexts(chart->scene())) {
        bool number = false;
        t.toDouble(&number);
        if (number)
            ticks << t;
    }
    return ticks;
}

void setRanges(Chart *chart, double x0, double x1, double y0, double y1)
{
    const auto axes = chart->findChildren<QValueAxis *>();
    QVERIFY(axes.size() >= 2);
    axes[0]->setRange(x0, x1);
    axes[1]->setRange(y0, y1);
}

} // namespace

class TestAwbCharts : public QObject
{
    Q_OBJECT
private slots:
    void constructionBuildsEmptyCharts();
    void drawingHoldsRegionsAndNesting();
    void uncheckedLightHidesItsPoints();
    void excludeSlotsFromTypes();
    void newExcludeRangeInZoomedChart();
    void occupiedSlotAndDelete();
    void labelsFollowTheZoom();
    void trackingPoints();
    void rebuildForgetsPointsAndKeepsExcludeSlots();
    void chartTextsElided_data();
    void chartTextsElided();
    void tickTextsFollowTheResize_data();
    void tickTextsFollowTheResize();
    void tickTextsLeftBehindByWindowManagerResize_data();
    void tickTextsLeftBehindByWindowManagerResize();
};

void TestAwbCharts::constructionBuildsEmptyCharts()
{
    CalibrationToolZV62x w(params());
    QVERIFY(w.uvChart && w.xyChart && w.uvChartView && w.xyChartView);
    QCOMPARE(w.uvChart->title(), QString("White Point Condition (UV Domain)"));
    QCOMPARE(w.xyChart->title(), QString("White Point Condition (XY Domain)"));
    QCOMPARE(w.uvChart->axisXMax(), 255.0);
    QCOMPARE(w.xyChart->axisXMin(), -3.0);
    QCOMPARE(w.uvChart->series().size(), 0);
    QCOMPARE(w.form()->comboAWBExcludeWPCList->count(), 0);
    QVERIFY(!w.awbRecord);
}

void TestAwbCharts::drawingHoldsRegionsAndNesting()
{
    CalibrationToolZV62x w(params());
    prepareThreeLights(w);
    emit w.signalInitAwbValue();
    QVector<QPointF> corners(4);
    for (int i = 0; i < 3; ++i)
        QVERIFY(w.uvChart->getRegionPoints(i, &corners));
    QVERIFY(!w.uvChart->getRegionPoints(3, &corners));
    for (int r = 0; r < 9; ++r)
        QVERIFY(w.xyChart->getRegionPoints(r, &corners));
    QVERIFY(!w.xyChart->getRegionPoints(9, &corners));
    // Light 1's small rectangle is region 5, in the corner layout.
    QVERIFY(w.xyChart->getRegionPoints(5, &corners));
    QCOMPARE(corners[0], QPointF(-0.2, 0.5));
    QCOMPARE(corners[3], QPointF(0.2, -0.5));
    for (int i = 0; i < 3; ++i) {
        RegionSeries *const *r = w.xyRegionSeries[i];
        QVERIFY(!r[0]->outer && r[0]->inner == r[1]->main);
        QVERIFY(r[1]->outer == r[0]->main && r[1]->inner == r[2]->main);
        QVERIFY(r[2]->outer == r[1]->main && !r[2]->inner);
        QVERIFY(w.uvPatchSeries[i] && w.xyPatchSeries[i]);
        QCOMPARE(w.uvPatchSeries[i]->count(), 24);
    }
    QCOMPARE(w.form()->ckbAWBDisplayLight1->text(), QString("D50"));
    QCOMPARE(w.form()->comboAWBExcludeWPCList->count(), 7);
    QCOMPARE(w.form()->comboAWBExcludeWPCList->itemText(6), QString("6 Empty"));
    QVERIFY(w.form()->btnAWBCalibrate->isEnabled());
}

void TestAwbCharts::uncheckedLightHidesItsPoints()
{
    CalibrationToolZV62x w(params());
    prepareThreeLights(w);
    emit w.signalInitAwbValue();
    w.form()->ckbAWBDisplayLight2->click();
    QVERIFY(!w.lightDisplayed[2]);
    QVERIFY(!w.uvPatchSeries[2]->isVisible());
    QVERIFY(!w.xyPatchSeries[2]->isVisible());
    QVERIFY(w.uvPatchSeries[1]->isVisible());
    QVERIFY(w.uvRegionSeries[2]->main->isVisible());
    QVERIFY(w.xyRegionSeries[2][1]->main->isVisible());
    w.form()->ckbAWBDisplayLight2->click();
    QVERIFY(w.xyPatchSeries[2]->isVisible());
}

void TestAwbCharts::excludeSlotsFromTypes()
{
    CalibrationToolZV62x w(params());
    prepareThreeLights(w);
    w.excludeRangeType[2] = 0;
    w.excludeRangePoints[2] = {{10, 20}, {30, 20}, {10, 5}, {30, 5}};
    w.excludeRangeType[5] = 1;
    w.excludeRangePoints[5] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    emit w.signalInitAwbValue();
    QComboBox *list = w.form()->comboAWBExcludeWPCList;
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(list->itemText(2), QString("2 UV"));
    QCOMPARE(list->itemText(5), QString("5 XY"));
    QVERIFY(w.excludeRangeSeries[2]->main->isVisible());
    QVERIFY(!w.excludeRangeSeries[5]->main->isVisible());
    QVector<QPointF> corners(4);
    QVERIFY(w.uvChart->getExcludeRangePoints(2, &corners));
    QCOMPARE(corners[1], QPointF(30, 20));

    // Selecting slot 5 shows it alone; with the show switch off nothing changes.
    list->setCurrentIndex(5);
    QVERIFY(w.excludeRangeSeries[5]->main->isVisible());
    QVERIFY(!w.excludeRangeSeries[2]->main->isVisible());
    w.form()->ckbAWBShowExcludeRange->click();
    QVERIFY(!w.excludeRangeSeries[5]->main->isVisible());
    list->setCurrentIndex(2);
    QVERIFY(!w.excludeRangeSeries[2]->main->isVisible());
}

void TestAwbCharts::newExcludeRangeInZoomedChart()
{
    CalibrationToolZV62x w(params());
    prepareThreeLights(w);
    emit w.signalInitAwbValue();
    setRanges(w.uvChart, 100, 150, 100, 120);
    QCOMPARE(w.uvChart->axisXMin(), 100.0);
    w.form()->ckbAWBShowExcludeRange->setChecked(false);
    w.form()->comboAWBExcludeWPCList->setCurrentIndex(3);
    w.form()->btnAWBNewExcludeUV->click();
    QCOMPARE(w.excludeRangeType[3], 0);
    QCOMPARE(w.excludeRangePoints[3],
             (QVector<QPointF>{{122.5, 111}, {127.5, 111}, {122.5, 109}, {127.5, 109}}));
    QCOMPARE(w.form()->comboAWBExcludeWPCList->itemText(3), QString("3 UV"));
    QVERIFY(w.form()->ckbAWBShowExcludeRange->isChecked());
    QVector<QPointF> corners(4);
    QVERIFY(w.uvChart->getExcludeRangePoints(3, &corners));
    QCOMPARE(corners[2], QPointF(122.5, 109));

    w.form()->comboAWBExcludeWPCList->setCurrentIndex(4);
    w.form()->btnAWBNewExcludeXY->click();
    QCOMPARE(w.excludeRangeType[4], 1);
    QCOMPARE(w.excludeRangePoints[4][0], QPointF(-0.3, 0.3));
}

void TestAwbCharts::occupiedSlotAndDelete()
{
    CalibrationToolZV62x w(params());
    prepareThreeLights(w);
    w.excludeRangeType[0] = 1;
    w.excludeRangePoints[0] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    emit w.signalInitAwbValue();
    const int before = logLines(w).size();
    w.form()->btnAWBNewExcludeUV->click();
    QCOMPARE(logLines(w).mid(before), QStringList{"->INFO(AWB): this exclude wpc range already exists."});
    QCOMPARE(w.excludeRangeType[0], 1);
    QCOMPARE(w.excludeRangePoints[0][1], QPointF(1, 1));

    w.form()->btnAWBDeleteEcludeWPC->click();
    QCOMPARE(w.excludeRangeType[0], -1);
    QVERIFY(w.excludeRangePoints[0].isEmpty());
    QVERIFY(!w.excludeRangeSeries[0]);
    QCOMPARE(w.form()->comboAWBExcludeWPCList->itemText(0), QString("0 Empty"));
    QVector<QPointF> corners(4);
    QVERIFY(!w.xyChart->getExcludeRangePoints(0, &corners));
    // A delete of an empty slot changes nothing.
    w.form()->btnAWBDeleteEcludeWPC->click();
    QCOMPARE(w.form()->comboAWBExcludeWPCList->itemText(0), QString("0 Empty"));
}

void TestAwbCharts::labelsFollowTheZoom()
{
    CalibrationToolZV62x w(params());
    w.resize(1400, 900);
    auto *tabs = qobject_cast<QTabWidget *>(w.form()->tabAWB->parentWidget()->parentWidget());
    QVERIFY(tabs);
    tabs->setCurrentWidget(w.form()->tabAWB);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    prepareThreeLights(w);
    emit w.signalInitAwbValue();
    // The single-shot label timer places the labels after the drawing.
    QTRY_VERIFY(w.uvPatchLabels[0][0]->isVisible());
    QVERIFY(!w.uvLabelTimer->isActive());
    // Patch 0 of light 0 sits at (60, 60), patch 23 of light 2 at (163, 175).
    setRanges(w.uvChart, 50, 100, 50, 100);
    emit w.signalUpdateLebelPosUV();
    QVERIFY(w.uvPatchLabels[0][0]->isVisible());
    QVERIFY(!w.uvPatchLabels[2][23]->isVisible());
    w.reset_uv_on_clicked();
    QVERIFY(w.uvPatchLabels[2][23]->isVisible());
    // An undisplayed light's labels stay hidden.
    w.form()->ckbAWBDisplayLight0->click();
    QVERIFY(!w.uvPatchLabels[0][0]->isVisible());
    QVERIFY(!w.xyPatchLabels[0][0]->isVisible());
}

void TestAwbCharts::trackingPoints()
{
    CalibrationToolZV62x w(params());
    prepareThreeLights(w);
    emit w.signalInitAwbValue();
    QCOMPARE(w.uvTrackSeries->at(0), QPointF(0, 0));
    QCOMPARE(w.xyTrackSeries->at(0), QPointF(-4, -4));
    QVERIFY(!w.uvTrackSeries->pointsVisible());
    w.slotAwbMappingPos(10, 20, 512, -1024);
    QCOMPARE(w.uvTrackSeries->at(0), QPointF(0, 0)); // not calibrated yet
    w.awbRecord.set(std::make_shared<const AwbRunRecord>());
    w.showTrackPointUV();
    w.showTrackPointXY();
    QVERIFY(w.xyTrackSeries->pointsVisible());
    w.slotAwbMappingPos(10, 20, 512, -1024);
    QCOMPARE(w.uvTrackSeries->at(0), QPointF(10, 20));
    QCOMPARE(w.xyTrackSeries->at(0), QPointF(0.5, -1));
    w.slotHidePointTrack();
    QVERIFY(!w.uvTrackSeries->pointsVisible() && !w.xyTrackSeries->pointsVisible());
}

void TestAwbCharts::rebuildForgetsPointsAndKeepsExcludeSlots()
{
    CalibrationToolZV62x w(params());
    prepareThreeLights(w);
    w.excludeRangeType[1] = 0;
    w.excludeRangePoints[1] = {{10, 20}, {30, 20}, {10, 5}, {30, 5}};
    emit w.signalInitAwbValue();
    Chart *old = w.uvChart;
    QVERIFY(old);
    w.resetAwbWhitePointCharts();
    QVERIFY(w.uvChart && w.uvChart->series().isEmpty());
    QVERIFY(w.uvPatchPoints[0].isEmpty() && w.uvRegionPoints[2].isEmpty() && w.xyRegionSmallPoints[1].isEmpty());
    QVERIFY(!w.uvRegionSeries[0] && !w.xyRegionSeries[2][2] && !w.excludeRangeSeries[1] && !w.uvTrackSeries);
    QCOMPARE(w.excludeRangeType[1], 0);
    QCOMPARE(w.excludeRangePoints[1].size(), 4);
    QVERIFY(!w.uvPatchLabels[0][0]);
}

void TestAwbCharts::chartTextsElided_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QStringList>("lights");
    QTest::addColumn<QList<QSize>>("resizes"); // what the window manager does next
    const QStringList seven{"A", "CWF", "D50", "D65", "D75", "HZ", "TL84"};
    const QSize normal(1325, 732), large(1920, 1080);
    QTest::newRow("default, four lights") << normal << QStringList{"A", "CWF", "D65", "TL84"} << QList<QSize>();
    QTest::newRow("default, five lights") << normal << QStringList{"A", "CWF", "D50", "D65", "TL84"} << QList<QSize>();
    QTest::newRow("default, seven lights") << normal << seven << QList<QSize>();
    QTest::newRow("large, seven lights") << large << seven << QList<QSize>();
    QTest::newRow("labels left behind when enlarged") << normal << seven << QList<QSize>{large};
    QTest::newRow("labels outside the plot when shrunk back") << normal << seven << QList<QSize>{large, normal};
    QTest::newRow("labels left behind when shrunk") << large << QStringList{"A", "D65"} << QList<QSize>{QSize(1100, 650)};
}

// At the window's default size the charts cut their titles, legend entries and U-axis
// labels ("6...1...2..."); with five lights they switched between two layouts for ever
// (each fitting of their texts moved the plot area and asked for the next), and with four
// they listed "A ... ... T...". The lights of a calibration and two exclude ranges: the
// charts come to rest, every text a chart draws is drawn whole, the legend is shown with
// the leading lights, and nothing is drawn outside a chart. The patch labels were placed
// only on a zoom, a pan or a reset: after the window was resized they stayed at their old
// pixels, away from their points, and shrunk back they were drawn over the axes' texts.
// At rest, and after each resize, every label sits at its point, whole inside the plot
// area (a point at the plot's lower right corner has no room for its label).
void TestAwbCharts::chartTextsElided()
{
    QFETCH(QSize, windowSize);
    QFETCH(QStringList, lights);
    QFETCH(QList<QSize>, resizes);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    w.resize(windowSize);
    ui->tab->setCurrentWidget(ui->tabAWB);
    ui->tabWidget_3->setCurrentWidget(ui->tab_2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    drawLights(w, lights);
    // The first light's darkest patch at the lower right corner of both plots.
    w.uvPatchPoints[0][23] = QPointF(252, 2);
    w.xyPatchPoints[0][23] = QPointF(2.96, -2.96);
    w.excludeRangeType[0] = 0;
    w.excludeRangePoints[0] = {{10, 20}, {30, 20}, {10, 5}, {30, 5}};
    w.excludeRangeType[1] = 1;
    w.excludeRangePoints[1] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    chartchecks::RestWatch uv, xy;
    uv.watch(w.uvChart, w.uvChartView->viewport());
    xy.watch(w.xyChart, w.xyChartView->viewport());
    emit w.signalInitAwbValue();

    // Come to rest: the labels are placed, and then the events are drained until the
    // charts neither change their plot areas nor paint.
    QTRY_VERIFY_WITH_TIMEOUT(!w.uvLabelTimer->isActive() && !w.xyLabelTimer->isActive(), 30000);
    const bool settled = chartchecks::drainToRest({&uv, &xy});
    QVERIFY2(settled && !uv.pinned && !xy.pinned,
             qPrintable(QStringLiteral("the charts changed their plot areas %1 (UV) and %2 (XY) times")
                            .arg(uv.changes)
                            .arg(xy.changes)));
    // At rest: a further drain of the events changes and paints nothing.
    const int changes = uv.changes + xy.changes, paints = uv.paints + xy.paints;
    QVERIFY(chartchecks::drainToRest({&uv, &xy}));
    QCOMPARE(uv.changes + xy.changes, changes);
    QCOMPARE(uv.paints + xy.paints, paints);

    for (Chart *chart : {w.uvChart, w.xyChart}) {
        const QStringList texts = layoutchecks::sceneTexts(chart->scene());
        const QString which = chart->title();
        QVERIFY2(texts.contains(chart->title()), qPrintable(texts.join(QLatin1Char('|'))));
        // Every text whole; the legend shown with the leading lights, each whole, and no
        // entry without a name; nothing drawn outside the chart.
        const QStringList problems = chartchecks::textProblems(chart, lights);
        QVERIFY2(problems.isEmpty(), qPrintable(which + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        // Both axes show labels, and their titles.
        for (QAbstractAxis *axis : chart->axes()) {
            QVERIFY(axis->labelsVisible());
            QVERIFY(texts.contains(axis->titleText()));
        }
    }
    for (bool uvChart : {true, false}) {
        const QStringList problems = awblabelchecks::labelProblems(w, uvChart);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
    QVERIFY(w.uvPatchLabels[1][0]->isVisible()); // the page shows its labels
    QVERIFY(w.uvPatchLabels[0][23]->isHidden()); // no room at the corner
    QVERIFY(w.xyPatchLabels[0][23]->isHidden());

    for (const QSize &size : resizes) {
        QVERIFY(chartchecks::comeToRest({&uv, &xy}, [&] { w.resize(size); }));
        QVERIFY(!uv.pinned && !xy.pinned);
        for (Chart *chart : {w.uvChart, w.xyChart}) {
            const QStringList problems = chartchecks::textProblems(chart, lights);
            QVERIFY2(problems.isEmpty(), qPrintable(chart->title() + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        }
        for (bool uvChart : {true, false}) {
            const QStringList problems = awblabelchecks::labelProblems(w, uvChart);
            QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("at %1 x %2:\n").arg(size.width()).arg(size.height())
                                                    + problems.join(QLatin1Char('\n'))));
        }
    }

    // A new exclude range takes no legend entry: each chart, at rest again, lists what
    // it listed.
    const QStringList uvShown = chartchecks::shownLegendEntries(w.uvChart);
    const QStringList xyShown = chartchecks::shownLegendEntries(w.xyChart);
    ui->comboAWBExcludeWPCList->setCurrentIndex(2);
    ui->btnAWBNewExcludeUV->click();
    QVERIFY(w.excludeRangeSeries[2]);
    QVERIFY(chartchecks::drainToRest({&uv, &xy}));
    QCOMPARE(chartchecks::shownLegendEntries(w.uvChart), uvShown);
    ui->comboAWBExcludeWPCList->setCurrentIndex(3);
    ui->btnAWBNewExcludeXY->click();
    QVERIFY(w.excludeRangeSeries[3]);
    QVERIFY(chartchecks::drainToRest({&uv, &xy}));
    QCOMPARE(chartchecks::shownLegendEntries(w.xyChart), xyShown);
}

void TestAwbCharts::tickTextsFollowTheResize_data()
{
    QTest::addColumn<QList<QSize>>("sizes"); // the window's first size, then its resizes
    QTest::addColumn<bool>("hidden");        // resized while another tab is shown
    const QSize small(1325, 732), middle(1450, 800), large(1920, 1080);
    QTest::newRow("shrunk") << QList<QSize>{large, small} << false;
    QTest::newRow("enlarged") << QList<QSize>{small, large} << false;
    QTest::newRow("back and forth in the middle") << QList<QSize>{large, middle, QSize(1550, 800), middle} << false;
    QTest::newRow("shrunk while hidden") << QList<QSize>{large, small} << true;
    QTest::newRow("enlarged while hidden") << QList<QSize>{small, middle, large} << true;
}

// After a resize each axis draws one whole tick text per tick of the count chosen for the
// new size, with no text of an earlier count left over or cut.
void TestAwbCharts::tickTextsFollowTheResize()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(bool, hidden);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    w.resize(sizes.first());
    ui->tab->setCurrentWidget(ui->tabAWB);
    ui->tabWidget_3->setCurrentWidget(ui->tab_2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    chartchecks::RestWatch uv, xy;
    uv.watch(w.uvChart, w.uvChartView->viewport());
    xy.watch(w.xyChart, w.xyChartView->viewport());
    QVERIFY(chartchecks::drainToRest({&uv, &xy}));
    for (const QSize &size : sizes.mid(1)) {
        if (hidden)
            ui->tab->setCurrentIndex(0);
        QVERIFY(chartchecks::drainToRest({&uv, &xy}));
        w.resize(size);
        QVERIFY(chartchecks::drainToRest({&uv, &xy}));
        ui->tab->setCurrentWidget(ui->tabAWB);
        QVERIFY(chartchecks::drainToRest({&uv, &xy}));
        for (Chart *chart : {w.uvChart, w.xyChart}) {
            QStringList ticks;
            for (const QString &t : layoutchecks::sceneTexts(chart->scene())) {
                QVERIFY2(!t.contains(QChar(0x2026)) && !t.contains(QLatin1String("...")), qPrintable(t));
                bool number = false;
                t.toDouble(&number);
                if (number)
                    ticks << t;
            }
            int count = 0;
            for (QAbstractAxis *axis : chart->axes())
                count += qobject_cast<QValueAxis *>(axis)->tickCount();
            QVERIFY2(ticks.size() == count, qPrintable(QStringLiteral("%1 x %2, %3 ticks: %4")
                                                           .arg(size.width())
                                                           .arg(size.height())
                                                           .arg(count)
                                                           .arg(ticks.join(QLatin1Char(' ')))));
        }
    }
}

void TestAwbCharts::tickTextsLeftBehindByWindowManagerResize_data()
{
    QTest::addColumn<QList<QSize>>("sizes"); // the window's first size, then its resizes
    const QSize normal(1325, 732), large(1800, 1000);
    QTest::newRow("enlarged and back") << QList<QSize>{normal, large, normal};
    QTest::newRow("shrunk") << QList<QSize>{large, normal};
}

// Under a window manager a resized window is painted at once, on the window system's
// expose, before the posted events that lay out the charts' new tick counts; the view
// then repainted the new tick texts but not always where the texts of the earlier layout
// had been drawn. Six lights at 1325 x 732, resized to 1800 x 1000 and back: the U axis
// read "0.0 6... 255.0", the X axis showed ticks of two counts, and "255.0" and "3.0"
// were drawn twice at the top of the vertical axes. Each resize here is delivered the
// same way (the window painted at once, then the posted events): what the window shows
// of each chart, its tick texts above all, is what the chart draws now.
void TestAwbCharts::tickTextsLeftBehindByWindowManagerResize()
{
    QFETCH(QList<QSize>, sizes);
    CalibrationToolZV62x w(params());
    auto *ui = w.form();
    w.resize(sizes.first());
    ui->tab->setCurrentWidget(ui->tabAWB);
    ui->tabWidget_3->setCurrentWidget(ui->tab_2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    drawLights(w, {"A", "CWF", "D50", "D65", "HZ", "TL84"});
    chartchecks::RestWatch uv, xy;
    uv.watch(w.uvChart, w.uvChartView->viewport());
    xy.watch(w.xyChart, w.xyChartView->viewport());
    emit w.signalInitAwbValue();
    QVERIFY(chartchecks::drainToRest({&uv, &xy}));
    QScreen *screen = w.windowHandle()->screen();
    for (const QSize &size : sizes.mid(1)) {
        w.resize(size);
        w.repaint(); // the expose of the resized window
        QVERIFY(chartchecks::drainToRest({&uv, &xy}));
        const QImage shown = screen->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        for (ChartView *view : {w.uvChartView, w.xyChartView}) {
            auto *chart = static_cast<Chart *>(view->chart());
            const QImage now = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage onScreen = shown.copy(QRect(view->mapTo(&w, QPoint(0, 0)), view->size()));
            QCOMPARE(onScreen.size(), now.size());
            // The tick texts' strips: below the plot and left of it.
            const QRect plot = chart->mapRectToScene(chart->plotArea()).toAlignedRect();
            const QRect xStrip = QRect(0, plot.bottom() + 1, now.width(), now.height()).intersected(now.rect());
            const QRect yStrip = QRect(0, 0, plot.left(), now.height());
            QStringList differ;
            if (onScreen.copy(xStrip) != now.copy(xStrip))
                differ << QStringLiteral("the horizontal axis's tick texts");
            if (onScreen.copy(yStrip) != now.copy(yStrip))
                differ << QStringLiteral("the vertical axis's tick texts");
            if (differ.isEmpty() && onScreen != now)
                differ << QStringLiteral("the plot");
            QVERIFY2(differ.isEmpty(),
                     qPrintable(QStringLiteral("%1 at %2 x %3 shows other pixels than it draws for %4 (it draws %5)")
                                    .arg(chart->title())
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(differ.join(QStringLiteral(" and ")))
                                    .arg(tickTexts(chart).join(QLatin1Char(' ')))));
        }
    }
}

QTEST_MAIN(TestAwbCharts)
#include "tst_awbcharts.moc"
