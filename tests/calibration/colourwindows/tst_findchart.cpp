// The colour-chart finder and the colour-patch picker, offscreen, on rendered charts.
#include "ChartRenderer.h"
#include "FindChart.h"
#include "FindChartView.h"
#include "PatchGrid.h"
#include "ScriptedDialogs.h"
#include "ZVFindColorPatch.h"
#include "ui_FindChart.h"
#include "ui_ZVFindColorPatch.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPointer>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

namespace {

// Light names in the order a QMap keeps its keys, so position l here is also the seed that
// lights(kLights) gives that light.
const QStringList kLights{"A", "CWF", "D65"};

// A 1000 x 750 chart whose patches lie on the finder's initial grid; seed shifts the values.
ChartRenderer::Chart chartFor(int seed, int bayerPattern = 0)
{
    // The chart's corners, patch half-size and values fix what every check below expects from the
    // initial grid.
    ChartRenderer::Chart chart;
    chart.width = 1000;
    chart.height = 750;
    // These four points are the finder's initial corner handles, compared exactly after receiving.
    chart.corners = {QPointF(250, 187), QPointF(750, 187), QPointF(250, 562), QPointF(750, 562)};
    chart.bayerPattern = bayerPattern;
    chart.halfSize = 45;
    // Patches differ from one another so that a mean taken from the wrong patch would not match.
    chart.patches = ChartRenderer::distinctPatches();
    // Seed 0 leaves the values as they are; seed 1 adds 256 to the first channel and 512 to the
    // third, so each light's means are told apart.
    for (cv::Vec3d &p : chart.patches)
        p += cv::Vec3d(256.0 * seed, 0, 512.0 * seed);
    return chart;
}

// The seed is the name's position in the argument list, not in the sorted map: lights({"D65", "A",
// "CWF"}) renders D65 with seed 0.
QMap<QString, Mat> lights(const QStringList &names, int bayerPattern = 0)
{
    QMap<QString, Mat> out;
    for (int i = 0; i < names.size(); ++i)
        out.insert(names[i], ChartRenderer::render(chartFor(i, bayerPattern)));
    return out;
}

struct SceneCount
{
    int pixmaps = 0, rects = 0, ellipses = 0;
};

// qgraphicsitem_cast matches on the item's type(), so a pixmap, rectangle or ellipse item adds to
// exactly one count and other items to none.
SceneCount countItems(QGraphicsScene *scene)
{
    SceneCount n;
    for (QGraphicsItem *item : scene->items()) {
        n.pixmaps += qgraphicsitem_cast<QGraphicsPixmapItem *>(item) != nullptr;
        n.rects += qgraphicsitem_cast<QGraphicsRectItem *>(item) != nullptr;
        n.ellipses += qgraphicsitem_cast<QGraphicsEllipseItem *>(item) != nullptr;
    }
    return n;
}

// The finder's progress and combo signals as the GUI thread receives them.
struct Steps : QObject
{
    // Both lambdas are bound to this object, so signals emitted from a worker thread are queued
    // and only arrive through the event loop; hence the QTRY checks. Only signals emitted after
    // construction are recorded.
    explicit Steps(FindChart *finder)
    {
        connect(finder, &FindChart::signalSetWaitBarValue, this, [this](int v) { waitBar << v; });
        connect(finder, &FindChart::signalSetComboIndex, this, [this](int i) { combo << i; });
    }
    // Values in arrival order, one entry per emission.
    QList<int> waitBar, combo;
};

// Drags a handle through the view as FindChartView reports it.
void drag(FindChart &finder, int corner, const QPointF &to)
{
    // Emits the view's signal directly instead of sending mouse events. mapFromScene rounds to
    // whole view pixels, so the handle lands near `to`, not exactly on it.
    emit finder.ui->imageView->mouseMovePoint(finder.ui->imageView->mapFromScene(to), corner);
}

// Runs Find and waits until the run has ended.
void findAndWait(FindChart &finder)
{
    // The click only starts the run; the wait needs both the measuring flag cleared and the button
    // enabled again, for up to 20 s.
    finder.ui->btnFindChart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!finder.isMeasuring() && finder.ui->btnFindChart->isEnabled(), 20000);
}

} // namespace

class TestFindChart : public QObject
{
    Q_OBJECT

private slots:
    // A fresh dialog script for each test function, so queued answers and recorded questions or
    // messages never carry over.
    void init() { mDialogs = std::make_unique<ScriptedDialogs>(); }
    // Released after each test function, so dialogs raised by one test never reach the next.
    void cleanup() { mDialogs.reset(); }

    void metaMethods_data();
    void metaMethods();
    void receiveShowsFirstLight();
    void uniformRunMeasuresEveryLight();
    void oneByOneMeasuresTheShownLight();
    void dragFollowsTheMode();
    void dragThroughTheView();
    void switchingLightsKeepsOneOverlay();
    void showResultMarksGreen();
    void saveAsksForMissingLights();
    void gridOutsideTheImageIsRefused();
    void secondFindDuringARunIsRefused();
    void closingDuringARunStopsIt();
    void emptyMapLeavesTheFinderEmpty();

    void pickerSlidersAndGrid();
    void pickerSavesTheMeans();
    void pickerRefusesAGridOutside();

private:
    std::unique_ptr<ScriptedDialogs> mDialogs;
};

// One row per window: the exact normalized signatures, in declaration order.
void TestFindChart::metaMethods_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("methods");
    QTest::newRow("FindChart") << "FindChart"
                               << QStringList{"signalInitFindChart()",
                                              "signalSetWaitBarValue(int)",
                                              "signalSetComboIndex(int)",
                                              "signalSetSaveEnable(bool)",
                                              "signalSendColorInfo(QMap<QString,ColorInfo>)",
                                              "find_chart_image_list_changed(int)",
                                              "find_chart_on_clicked()",
                                              "find_chart_save_on_clicked()",
                                              "find_chart_mode_changed()",
                                              "find_chart_method_patchx_slider_changed(int)",
                                              "find_chart_method_patchy_slider_changed(int)",
                                              "find_chart_show_find_result_on_clicked()",
                                              "slotReceiveFromCalibrateTool(QMap<QString,Mat>,int)",
                                              "slotInitFindChart()",
                                              "slotSetWaitBarValue(int)",
                                              "slotSetComboIndex(int)",
                                              "slotSetSaveEnable(bool)",
                                              "slotMouseMovePoint(QPoint,int)"};
    QTest::newRow("ZVFindColorPatch") << "ZVFindColorPatch"
                                      << QStringList{"signalSendColorPatchToCR(QMap<int,cv::Mat>)",
                                                     "save_on_clicked()",
                                                     "cancel_on_clicked()",
                                                     "patchx_slider_changed(int)",
                                                     "patchy_slider_changed(int)",
                                                     "slotMouseMovePoint(QPoint,int)"};
}

// The windows' own signals and slots, in order, and nothing else.
void TestFindChart::metaMethods()
{
    QFETCH(QString, window);
    QFETCH(QStringList, methods);
    // Any window name other than "FindChart" selects the picker.
    const QMetaObject *meta = window == QLatin1String("FindChart") ? &FindChart::staticMetaObject
                                                                   : &ZVFindColorPatch::staticMetaObject;
    QStringList got;
    // Starting at methodOffset() skips everything inherited from the base classes, so only the
    // class's own signals and slots are listed. methodSignature() gives the normalized form,
    // without spaces inside template arguments.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        got << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(got, methods);
}

void TestFindChart::receiveShowsFirstLight()
{
    FindChart finder;
    // Sent out of order on purpose: the finder must follow the map's sorted keys.
    finder.slotReceiveFromCalibrateTool(lights({"D65", "A", "CWF"}), 0);
    QCOMPARE(finder.lightNames, kLights); // key order
    QCOMPARE(finder.lightCount, 3);
    QCOMPARE(finder.imageWidth, 1000);
    QCOMPARE(finder.imageHeight, 750);
    // The maximum follows the image size, one tenth of it: 1000 / 10 = 100, 750 / 10 = 75.
    QCOMPARE(finder.ui->sliderPatchX->minimum(), 40);
    QCOMPARE(finder.ui->sliderPatchX->maximum(), 100);
    QCOMPARE(finder.ui->sliderPatchY->maximum(), 75);
    QCOMPARE(finder.ui->comboImageList->count(), 3);
    QCOMPARE(finder.ui->comboImageList->itemText(1), QStringLiteral("CWF"));
    QCOMPARE(finder.currentLight, 0);
    QCOMPARE(finder.scene->sceneRect(), QRectF(0, 0, 1000, 750));
    const SceneCount n = countItems(finder.scene);
    QCOMPARE(n.pixmaps, 1);
    // One rectangle per patch and one handle per corner.
    QCOMPARE(n.rects, 24);
    QCOMPARE(n.ellipses, 4);
    QCOMPARE(finder.cornerPoints, (QVector<QPointF>{{250, 187}, {750, 187}, {250, 562}, {750, 562}}));
    // A handle's rectangle has its top-left at the corner point and is 20 wide.
    QCOMPARE(finder.cornerItems[3]->rect(), QRectF(750, 562, 20, 20));
    // With the initial patch size of 40, the first rectangle starts 20 left of and above corner
    // (250, 187), at (230, 167), and is 60 across.
    QCOMPARE(finder.patchRectItems[0]->rect(), QRectF(230, 167, 60, 60));
    // One saved grid per light, even before any drag.
    QCOMPARE(finder.lightPatchCenters.size(), 3);
    QCOMPARE(finder.ui->waitBar->value(), 0);
}

void TestFindChart::uniformRunMeasuresEveryLight()
{
    FindChart finder;
    // The same pattern renders the images and goes to the finder, so the means can match exactly.
    finder.slotReceiveFromCalibrateTool(lights(kLights, 2), 2);
    Steps steps(&finder);
    findAndWait(finder);
    // Progress is 100 * k / 3 in integer steps: 0, 33, 66 and 100.
    QTRY_COMPARE(steps.waitBar, (QList<int>{0, 33, 66, 100}));
    // Each light is shown while it is measured, so the run ends on the last light.
    QCOMPARE(steps.combo, (QList<int>{0, 1, 2}));
    QCOMPARE(finder.ui->waitBar->value(), 100);
    QCOMPARE(finder.ui->comboImageList->currentIndex(), 2);
    QCOMPARE(finder.currentLight, 2);
    QVERIFY(finder.ui->btnSaveResult->isEnabled());
    QCOMPARE(finder.colorInfoMap.keys(), kLights);
    for (int l = 0; l < 3; ++l) {
        const ChartRenderer::Chart chart = chartFor(l, 2);
        const ColorInfo &info = finder.colorInfoMap[kLights[l]];
        for (int i = 0; i < 24; ++i) {
            // An exact comparison: each patch mean must equal the rendered value.
            QCOMPARE(double(info.r[i]), chart.patches[size_t(i)][0]);
            QCOMPARE(double(info.g[i]), chart.patches[size_t(i)][1]);
            QCOMPARE(double(info.b[i]), chart.patches[size_t(i)][2]);
        }
    }
    QCOMPARE(finder.resultImages.size(), 3);
}

void TestFindChart::oneByOneMeasuresTheShownLight()
{
    FindChart finder;
    finder.slotReceiveFromCalibrateTool(lights(kLights), 0);
    // Light 1 is shown first, so one-by-one mode measures CWF and nothing else.
    finder.ui->comboImageList->setCurrentIndex(1);
    finder.ui->rBtnModeOne->click();
    QCOMPARE(finder.findMode, 1);
    Steps steps(&finder);
    findAndWait(finder);
    QTRY_COMPARE(steps.waitBar, (QList<int>{0, 100}));
    QCOMPARE(steps.combo, QList<int>{1});
    QCOMPARE(finder.colorInfoMap.keys(), QStringList{"CWF"});
    // Switching back to uniform mode resets findMode to 0.
    finder.ui->rBtnModeUniform->click();
    QCOMPARE(finder.findMode, 0);
}

void TestFindChart::dragFollowsTheMode()
{
    FindChart finder;
    finder.slotReceiveFromCalibrateTool(lights(kLights), 0);
    // A copy, so later drags can't change what is compared against.
    const QVector<QPointF> initial = finder.lightPatchCenters[0];

    // One by one: only the shown light's grid moves.
    finder.ui->rBtnModeOne->click();
    drag(finder, 0, QPointF(200, 150));
    const QPointF moved = finder.patchCenters[0];
    // The tolerance covers the rounding done by mapFromScene in drag().
    QVERIFY((moved - QPointF(200, 150)).manhattanLength() < 3);
    QCOMPARE(finder.lightPatchCenters[0][0], moved);
    // Corner 0 is the first patch centre, and the light's saved corners follow the drag.
    QCOMPARE(finder.lightCornerPoints[0][0], moved);
    // In one-by-one mode, the other lights keep their grids.
    QCOMPARE(finder.lightPatchCenters[1], initial);
    QCOMPARE(finder.cornerItems[0]->rect().topLeft(), moved);
    // The rectangle is redrawn around the moved centre with the current 40 x 40 size.
    QCOMPARE(finder.patchRectItems[0]->rect(), PatchGrid::drawingRect(moved, 40, 40));
    // Another light shows its own grid.
    finder.ui->comboImageList->setCurrentIndex(1);
    // Showing another light loads that light's own saved grid into the shown one.
    QCOMPARE(finder.patchCenters, initial);

    // Uniformly: every light takes the dragged grid.
    finder.ui->rBtnModeUniform->click();
    // Dragging corner 3 in uniform mode copies the new grid to every light.
    drag(finder, 3, QPointF(800, 600));
    for (int l = 0; l < 3; ++l)
        QCOMPARE(finder.lightPatchCenters[l], finder.patchCenters);
    QVERIFY(finder.lightPatchCenters[0] != initial);

    // The patch size moves the rectangles only.
    finder.ui->sliderPatchX->setValue(60);
    QCOMPARE(finder.patchSizeX, 60);
    QCOMPARE(finder.patchRectItems[5]->rect(), PatchGrid::drawingRect(finder.patchCenters[5], 60, 40));
}

void TestFindChart::dragThroughTheView()
{
    FindChart finder;
    // Shown and exposed, so the view has a real viewport and its scene-to-view mapping is
    // meaningful.
    finder.resize(1147, 601);
    finder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finder));
    finder.slotReceiveFromCalibrateTool(lights({"A"}), 0);
    FindChartView *view = finder.ui->imageView;
    QWidget *viewport = view->viewport();
    // Press on handle 3, move: the grid follows the cursor, the other corners stay.
    const QVector<QPointF> before = finder.cornerPoints;
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, view->mapFromScene(before[3]));
    const QPoint to = view->mapFromScene(QPointF(700, 520));
    // Built by hand so that the move event reports the left button as held during the drag.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, view->mapFromScene(QPointF(700, 520)));
    // A looser tolerance than drag(): the press, the move and the release each pass through
    // rounded view coordinates. On failure, the message gives the coordinates reached.
    QVERIFY2((finder.cornerPoints[3] - QPointF(700, 520)).manhattanLength() < 6,
             qPrintable(QString("%1 %2").arg(finder.cornerPoints[3].x()).arg(finder.cornerPoints[3].y())));
    for (int corner : {0, 1, 2})
        QCOMPARE(finder.cornerPoints[corner], before[corner]);
    // With one light, that light's saved grid equals the shown one after the drag.
    QCOMPARE(finder.lightPatchCenters[0], finder.patchCenters);
}

void TestFindChart::switchingLightsKeepsOneOverlay()
{
    FindChart finder;
    finder.slotReceiveFromCalibrateTool(lights(kLights), 0);
    // Includes going back to a light and showing the same light again: each switch must replace
    // the overlay, not add to it.
    for (int idx : {1, 2, 0, 2}) {
        finder.ui->comboImageList->setCurrentIndex(idx);
        QCOMPARE(finder.currentLight, idx);
        const SceneCount n = countItems(finder.scene);
        QCOMPARE(n.pixmaps, 1);
        QCOMPARE(n.rects, 24);
        QCOMPARE(n.ellipses, 4);
    }
}

void TestFindChart::showResultMarksGreen()
{
    FindChart finder;
    finder.slotReceiveFromCalibrateTool(lights({"A"}), 0);
    findAndWait(finder);
    // The result map is filled from the run, so its size is waited for.
    QTRY_COMPARE(finder.colorInfoMap.size(), 1);
    // Inside the first measuring rectangle, 230..289 x 167..226.
    auto shownAt = [&finder](int x, int y) { return finder.imageItem->pixmap().toImage().pixelColor(x, y); };
    // After a run, the measured area is painted pure green once the result image arrives.
    QTRY_COMPARE(shownAt(260, 200), QColor(0, 255, 0));
    finder.ui->checkShowResult->click();
    // Clicking the check box clears the flag and shows the plain image again.
    QVERIFY(!finder.showFindResult);
    const ChartRenderer::Chart chart = chartFor(0);
    // Seed 0 has no shift. The 16-bit patch value divided by 256 is the 8-bit colour shown.
    QCOMPARE(shownAt(260, 200), QColor(int(chart.patches[0][0] / 256), int(chart.patches[0][1] / 256),
                                       int(chart.patches[0][2] / 256)));
    finder.ui->checkShowResult->click();
    QCOMPARE(shownAt(260, 200), QColor(0, 255, 0));
}

void TestFindChart::saveAsksForMissingLights()
{
    // Allocated on the heap because saving with Yes closes and releases the finder; the QPointer
    // becomes null once it is destroyed.
    auto *finder = new FindChart;
    QPointer<FindChart> guard(finder);
    finder->slotReceiveFromCalibrateTool(lights(kLights), 0);
    finder->show();
    finder->ui->rBtnModeOne->click();
    // One-by-one mode on the first shown light, so only "A" is measured.
    findAndWait(*finder); // "A" only
    QTRY_COMPARE(finder->colorInfoMap.keys(), QStringList{"A"});
    QList<QMap<QString, ColorInfo>> sent;
    connect(finder, &FindChart::signalSendColorInfo, this, [&sent](QMap<QString, ColorInfo> m) { sent << m; });
    // The question lists the lights with no result, in key order.
    const QString question = "RIDUV Udovozuzade Zovo: CWF D65 has not completed the patch information search,"
                             " whether to save it?";

    // No: nothing is sent, the finder stays.
    mDialogs->answers.enqueue(false);
    finder->ui->btnSaveResult->click();
    QCOMPARE(mDialogs->questions, QStringList{question});
    QCOMPARE(sent.size(), 0);
    // With No, the finder remains open and nothing is emitted.
    QVERIFY(finder->isVisible());

    // Yes: the measured light goes, the finder closes and is released.
    mDialogs->answers.enqueue(true);
    finder->ui->btnSaveResult->click();
    QCOMPARE(mDialogs->questions, (QStringList{question, question}));
    QCOMPARE(sent.size(), 1);
    const QMap<QString, ColorInfo> infos = sent.first();
    QCOMPARE(infos.keys(), QStringList{"A"});
    // The sent means are those of light "A", rendered with seed 0.
    QCOMPARE(double(infos["A"].r[0]), chartFor(0).patches[0][0]);
    QTRY_VERIFY(!guard);
}

void TestFindChart::gridOutsideTheImageIsRefused()
{
    // 300 x 300: the sliders stop at 30, below 40, and the run measures inside the image.
    FindChart finder;
    QMap<QString, Mat> small;
    // A constant single-channel image, so every mean is exactly 1000.
    small.insert("A", cv::Mat(300, 300, CV_16UC1, cv::Scalar(1000)));
    finder.slotReceiveFromCalibrateTool(small, 1);
    // One tenth of 300 is 30, below the usual minimum of 40, and the patch size is clamped to it.
    QCOMPARE(finder.ui->sliderPatchX->maximum(), 30);
    QCOMPARE(finder.patchSizeX, 30);
    findAndWait(finder);
    QTRY_COMPARE(finder.colorInfoMap.size(), 1);
    QCOMPARE(finder.colorInfoMap["A"].g[0], 1000.0f);
    // An initial grid inside the image raises no message.
    QVERIFY(mDialogs->shown.isEmpty());
    // Dragged past its edge, the grid is refused.
    drag(finder, 0, QPointF(5, 5));
    // Created after the first run, so it can only record progress from a refused run.
    Steps steps(&finder);
    finder.ui->btnFindChart->click();
    QCOMPARE(mDialogs->messageTexts(),
             QStringList{"RIDUV Udovozuzade Zovo: The color patch mesh grid coordinates exceed image resolution!"});
    QVERIFY(!finder.isMeasuring());

    // A grid dragged past the edge of a large image is refused likewise.
    FindChart large;
    large.slotReceiveFromCalibrateTool(lights({"A"}), 0);
    // Near the bottom-right of the 1000 x 750 image, the rectangle around corner 3 crosses the
    // edge.
    drag(large, 3, QPointF(990, 740));
    // Clears the earlier message, so exactly one new message is counted.
    mDialogs->shown.clear();
    large.ui->btnFindChart->click();
    QCOMPARE(mDialogs->messageTexts().size(), 1);
    QVERIFY(!large.isMeasuring());
    QVERIFY(large.colorInfoMap.isEmpty());
    // Delivers any queued progress signal before checking that none was sent.
    QCoreApplication::processEvents();
    QVERIFY(steps.waitBar.isEmpty());
}

void TestFindChart::secondFindDuringARunIsRefused()
{
    FindChart finder;
    finder.slotReceiveFromCalibrateTool(lights(kLights), 0);
    int runs = 0;
    // A run starts by disabling save, so each `false` counts one run.
    connect(&finder, &FindChart::signalSetSaveEnable, &finder, [&runs](bool on) { runs += on ? 0 : 1; });
    // Called directly: the disabled button would otherwise keep a second call from reaching the
    // slot.
    finder.find_chart_on_clicked();
    QVERIFY(finder.isMeasuring());
    QVERIFY(!finder.ui->btnFindChart->isEnabled());
    finder.find_chart_on_clicked(); // refused: one run at a time
    QTRY_VERIFY_WITH_TIMEOUT(!finder.isMeasuring(), 20000);
    QTRY_COMPARE(finder.colorInfoMap.size(), 3);
    // The second call started no run of its own.
    QCOMPARE(runs, 1);
    QVERIFY(finder.ui->btnFindChart->isEnabled());
}

void TestFindChart::closingDuringARunStopsIt()
{
    auto *finder = new FindChart;
    QPointer<FindChart> guard(finder);
    finder->slotReceiveFromCalibrateTool(lights(kLights), 0);
    finder->show();
    QSignalSpy sent(finder, &FindChart::signalSendColorInfo);
    finder->find_chart_on_clicked();
    QVERIFY(finder->isMeasuring());
    // Closing during a run releases the finder only after its run has stopped, and no colour
    // information is emitted.
    finder->close(); // released once its run has stopped
    QTRY_VERIFY(!guard);
    QCOMPARE(sent.count(), 0);

    // Destroyed outright during a run, as with its parent window.
    {
        // The finder is destroyed with its parent at the end of the block while still measuring.
        QWidget parent;
        auto *child = new FindChart(&parent);
        child->slotReceiveFromCalibrateTool(lights(kLights), 0);
        child->find_chart_on_clicked();
        QVERIFY(child->isMeasuring());
    }
    // Delivers anything queued by the stopped run after its finder is gone.
    QCoreApplication::processEvents();
}

void TestFindChart::emptyMapLeavesTheFinderEmpty()
{
    FindChart finder;
    // An empty map creates no scene, so the finder has nothing to show or measure.
    finder.slotReceiveFromCalibrateTool({}, 0);
    QCOMPARE(finder.lightCount, 0);
    QVERIFY(!finder.scene);
    finder.ui->btnFindChart->click();
    QVERIFY(!finder.isMeasuring());
    QList<QMap<QString, ColorInfo>> sent;
    connect(&finder, &FindChart::signalSendColorInfo, &finder, [&sent](QMap<QString, ColorInfo> m) { sent << m; });
    // With no lights there is nothing missing: save emits an empty map without asking.
    finder.ui->btnSaveResult->click();
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().isEmpty());
    QVERIFY(mDialogs->shown.isEmpty());
}

// ---- Picker ----------------------------------------------------------------------------

void TestFindChart::pickerSlidersAndGrid()
{
    // A four-channel image is reduced to three channels.
    ZVFindColorPatch picker(cv::Mat(750, 1000, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
    QCOMPARE(picker.windowTitle(), QStringLiteral("Tonvix    find color patch"));
    QCOMPARE(picker.image.channels(), 3);
    QCOMPARE(picker.ui->sliderPatchX->minimum(), 40);
    // The picker's maximum is one fifth of the image size: 1000 / 5 = 200, 750 / 5 = 150.
    QCOMPARE(picker.ui->sliderPatchX->maximum(), 200);
    QCOMPARE(picker.ui->sliderPatchY->maximum(), 150);
    QCOMPARE(picker.patchCenters, PatchGrid::initialCentres(1000, 750));
    const SceneCount n = countItems(picker.scene);
    QCOMPARE(n.pixmaps, 1);
    QCOMPARE(n.rects, 24);
    QCOMPARE(n.ellipses, 4);
    // The picture is shown in R, G, B order.
    QCOMPARE(picker.imageItem->pixmap().toImage().pixelColor(5, 5), QColor(30, 20, 10));
    // Dragging corner 0 moves the first patch centre to the corner point.
    emit picker.ui->view->mouseMovePoint(picker.ui->view->mapFromScene(QPointF(200, 150)), 0);
    QVERIFY((picker.patchCenters[0] - QPointF(200, 150)).manhattanLength() < 3);
    QCOMPARE(picker.cornerPoints[0], picker.patchCenters[0]);
}

void TestFindChart::pickerSavesTheMeans()
{
    auto *picker = new ZVFindColorPatch(cv::Mat(750, 1000, CV_8UC3, cv::Scalar(10, 20, 30)));
    QPointer<ZVFindColorPatch> guard(picker);
    picker->show();
    QList<QMap<int, cv::Mat>> sent;
    connect(picker, &ZVFindColorPatch::signalSendColorPatchToCR, this, [&sent](QMap<int, cv::Mat> m) { sent << m; });
    picker->ui->btnSave->click();
    QCOMPARE(sent.size(), 1);
    const QMap<int, cv::Mat> reference = sent.first();
    // A single entry, under key 0.
    QCOMPARE(reference.keys(), QList<int>{0});
    const cv::Mat rows = reference[0];
    QCOMPARE(rows.rows, 24);
    QCOMPARE(rows.cols, 1);
    QCOMPARE(rows.type(), CV_32FC3);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(rows.at<cv::Vec3f>(i, 0), cv::Vec3f(30, 20, 10));
    // Saving closes the picker and releases it.
    QTRY_VERIFY(!guard);

    // Cancel sends nothing.
    auto *other = new ZVFindColorPatch(cv::Mat(750, 1000, CV_8UC3, cv::Scalar(1, 2, 3)));
    QPointer<ZVFindColorPatch> otherGuard(other);
    int none = 0;
    connect(other, &ZVFindColorPatch::signalSendColorPatchToCR, this, [&none] { ++none; });
    other->show();
    // Cancel closes and releases the picker without emitting.
    other->ui->btnCancel->click();
    QTRY_VERIFY(!otherGuard);
    QCOMPARE(none, 0);
}

void TestFindChart::pickerRefusesAGridOutside()
{
    ZVFindColorPatch picker(cv::Mat(750, 1000, CV_8UC3, cv::Scalar(10, 20, 30)));
    picker.show();
    int sent = 0;
    connect(&picker, &ZVFindColorPatch::signalSendColorPatchToCR, this, [&sent] { ++sent; });
    // The bottom-right handle far outside: its patch rectangle lies wholly outside.
    picker.slotMouseMovePoint(picker.ui->view->mapFromScene(QPointF(1500, 1200)), 3);
    picker.ui->btnSave->click();
    QCOMPARE(mDialogs->messageTexts(),
             QStringList{"RIDUV Udovozuzade Zovo: The color patch mesh grid coordinates exceed image resolution!"});
    QCOMPARE(sent, 0);
    // A refused save leaves the picker open.
    QVERIFY(picker.isVisible());
}

// Creates the application and runs every private slot in declaration order; the moc include is
// needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestFindChart)
#include "tst_findchart.moc"
