/*
 * Shows each light's raw image with a patch grid over it, moves the grid as the view's corner
 * handles are dragged, and measures the patches on a worker thread. slotReceiveFromCalibrateTool
 * stores the images and, through signalInitFindChart, builds the scene and the grids;
 * find_chart_image_list_changed redraws one light. Find snapshots the state and runs
 * runChartMeasure on a worker, which posts each light's result to mResults before signalling its
 * index. slotSetComboIndex then takes the posted results on the GUI thread and shows that light.
 * Save emits colorInfoMap and closes the window.
 */
#include "FindChart.h"

#include "ChartMeasureRun.h"
#include "DialogProvider.h"
#include "FindChartView.h"
#include "PatchGrid.h"
#include "RawInput.h"
#include "RunRecord.h"
#include "WorkerThreads.h"
#include "ui_FindChart.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPixmap>

// The lights a run has measured, posted by its worker and taken by the GUI thread.
struct FindChartResults : PostQueue<ChartLightResult>
{
};

namespace {

constexpr int kMeasureRun = 1;      // the finder's one kind of worker routine
constexpr int kHandleSize = 20;     // corner handles, scene units
constexpr int kOverlayPenWidth = 5;
const char *const kTitle = "RIDUV Udovozuzade Zovo";

} // namespace

FindChart::FindChart(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_FindChart)
    , mWorkers(new WorkerThreads(this))
    , mResults(std::make_shared<FindChartResults>())
{
    ui->setupUi(this);
    // A closed finder is released; its destructor stops the measuring run first.
    setAttribute(Qt::WA_DeleteOnClose);
    // The worker emits these signals, and with Qt's automatic connection the slots then run on the
    // window's thread.
    connect(this, SIGNAL(signalInitFindChart()), this, SLOT(slotInitFindChart()));
    connect(this, SIGNAL(signalSetWaitBarValue(int)), this, SLOT(slotSetWaitBarValue(int)));
    connect(this, SIGNAL(signalSetComboIndex(int)), this, SLOT(slotSetComboIndex(int)));
    connect(this, SIGNAL(signalSetSaveEnable(bool)), this, SLOT(slotSetSaveEnable(bool)));
    connect(ui->imageView, SIGNAL(mouseMovePoint(QPoint, int)), this, SLOT(slotMouseMovePoint(QPoint, int)));
    // Find is enabled again whenever a worker ends, whatever the outcome of its run.
    connect(mWorkers, &WorkerThreads::finished, this, [this] { ui->btnFindChart->setEnabled(true); });
}

FindChart::~FindChart()
{
    // The workers are stopped and waited for before ui is deleted, because the run's lambda
    // captures this and emits through it.
    stopWorker();
    delete ui;
}

bool FindChart::isMeasuring() const
{
    return mWorkers->isRunning(kMeasureRun);
}

void FindChart::stopWorker()
{
    mWorkers->requestStopAll();
    mWorkers->waitAll(-1);
}

void FindChart::slotReceiveFromCalibrateTool(QMap<QString, Mat> raw, int bayer)
{
    lightImages = raw;
    bayerPattern = bayer;
    // QMap keys come in sorted order, so combo index i and the per-light grid vectors all follow
    // the sorted names.
    lightNames = raw.keys();
    lightCount = lightNames.size();
    if (lightCount == 0)
        return; // nothing to show: Find does nothing, Save sends an empty map
    // The scene and the grid take the first image's size for every light.
    imageWidth = raw.first().cols;
    imageHeight = raw.first().rows;
    emit signalInitFindChart();
}

void FindChart::slotInitFindChart()
{
    // A patch can be up to a tenth of the image: a 1920 x 1080 image allows at most 192 x 108.
    ui->sliderPatchX->setMaximum(imageWidth / 10);
    ui->sliderPatchY->setMaximum(imageHeight / 10);
    initPatchGrid();
    // Scene units equal image pixels, so grid centres, corners and patch rectangles are all in
    // pixels.
    scene = new QGraphicsScene(0, 0, imageWidth, imageHeight, this);
    ui->imageView->setScene(scene);
    {
        // Adding the items emits no index change while blocked; the first light is shown once, by
        // the call below.
        const QSignalBlocker blocker(ui->comboImageList);
        ui->comboImageList->addItems(lightNames);
        ui->comboImageList->setCurrentIndex(0);
    }
    find_chart_image_list_changed(0);
}

void FindChart::initPatchGrid()
{
    // Every light starts with its own copy of the same initial centres and corners.
    patchCenters = PatchGrid::initialCentres(imageWidth, imageHeight);
    cornerPoints = PatchGrid::cornersOf(patchCenters);
    lightPatchCenters = QVector<QVector<QPointF>>(lightCount, patchCenters);
    lightCornerPoints = QVector<QVector<QPointF>>(lightCount, cornerPoints);
}

void FindChart::clearOverlay()
{
    if (!scene)
        return;
    // Deleting the items also takes them out of the scene; the scene itself stays.
    for (QGraphicsRectItem *item : patchRectItems)
        delete item;
    for (QGraphicsEllipseItem *item : cornerItems)
        delete item;
    patchRectItems.clear();
    cornerItems.clear();
    delete imageItem;
    imageItem = nullptr;
}

void FindChart::find_chart_image_list_changed(int idx)
{
    // Guards against a -1 from an empty combo, an index past the lights, and calls made before the
    // scene exists.
    if (idx < 0 || idx >= lightCount || !scene)
        return;
    clearOverlay();
    currentLight = idx;
    const QString name = lightNames.at(idx);
    const cv::Mat result = resultImages.value(name);
    // The measured image is shown only when the checkbox is on and the light has a result;
    // otherwise a preview is built from the raw image and the bayer pattern.
    const cv::Mat shown = showFindResult && !result.empty() ? chartResultPreview(result)
                                                            : chartLightPreview(lightImages.value(name), bayerPattern);
    imageItem = scene->addPixmap(QPixmap::fromImage(matToQImage(shown)));
    // IgnoreAspectRatio stretches the image over the whole view, so the x and y scales can differ.
    ui->imageView->fitInView(scene->itemsBoundingRect(), Qt::IgnoreAspectRatio);
    // Loads this light's own grid into the working copies that drawing and dragging use.
    patchCenters = lightPatchCenters.value(idx);
    cornerPoints = lightCornerPoints.value(idx);
    drawPatchGrid();
    // The view hit-tests presses against these corners.
    ui->imageView->setPoints(cornerPoints);
}

void FindChart::drawPatchGrid()
{
    if (patchCenters.isEmpty() || cornerPoints.isEmpty())
        return;
    const QPen pen(QBrush(Qt::red), kOverlayPenWidth);
    const QBrush fill(Qt::red, Qt::SolidPattern);
    for (const QPointF &c : patchCenters)
        patchRectItems.append(scene->addRect(PatchGrid::drawingRect(c, patchSizeX, patchSizeY), pen));
    // One cursor per corner, in the order of cornerPoints.
    const Qt::CursorShape cursors[PatchGrid::kCorners] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                          Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
    for (int i = 0; i < cornerPoints.size() && i < PatchGrid::kCorners; ++i) {
        const QPointF &p = cornerPoints.at(i);
        // addEllipse takes a top-left corner, so each handle lies below and to the right of its
        // point.
        QGraphicsEllipseItem *handle = scene->addEllipse(p.x(), p.y(), kHandleSize, kHandleSize, pen, fill);
        handle->setCursor(cursors[i]);
        cornerItems.append(handle);
    }
}

void FindChart::updatePatchRects()
{
    if (patchRectItems.isEmpty())
        return;
    // The existing items are only resized, so patchRectItems must still match patchCenters from
    // the last draw.
    for (int i = 0; i < patchRectItems.size() && i < patchCenters.size(); ++i)
        patchRectItems[i]->setRect(PatchGrid::drawingRect(patchCenters.at(i), patchSizeX, patchSizeY));
    scene->update();
}

void FindChart::slotMouseMovePoint(QPoint point, int position)
{
    // Ignored unless the index is a corner and the grid holds all PatchGrid::kPatches centres.
    if (position < 0 || position >= PatchGrid::kCorners || patchCenters.size() != PatchGrid::kPatches)
        return;
    // The view emits view coordinates; they are mapped to scene pixels here.
    const QPointF p = ui->imageView->mapToScene(point);
    if (position < cornerItems.size())
        cornerItems[position]->setRect(p.x(), p.y(), kHandleSize, kHandleSize);
    PatchGrid::dragCorner(patchCenters, position, p);
    // cornerPoints is rebuilt from the centres after the drag, not set directly from p.
    cornerPoints = PatchGrid::cornersOf(patchCenters);
    // Mode 1 changes only the current light's grid; mode 0 copies the same grid to every light.
    if (findMode == 1) {
        if (currentLight < lightCount) {
            lightPatchCenters[currentLight] = patchCenters;
            lightCornerPoints[currentLight] = cornerPoints;
        }
    } else {
        for (int i = 0; i < lightCount; ++i) {
            lightPatchCenters[i] = patchCenters;
            lightCornerPoints[i] = cornerPoints;
        }
    }
    updatePatchRects();
}

void FindChart::find_chart_method_patchx_slider_changed(int value)
{
    patchSizeX = value;
    updatePatchRects();
}

void FindChart::find_chart_method_patchy_slider_changed(int value)
{
    patchSizeY = value;
    updatePatchRects();
}

void FindChart::find_chart_mode_changed()
{
    if (ui->rBtnModeUniform->isChecked())
        findMode = 0;
    else if (ui->rBtnModeOne->isChecked())
        findMode = 1;
}

void FindChart::find_chart_show_find_result_on_clicked()
{
    // Redraws the current light so the choice shows at once.
    showFindResult = ui->checkShowResult->isChecked();
    find_chart_image_list_changed(currentLight);
}

void FindChart::find_chart_on_clicked()
{
    // Does nothing when there are no lights or a run is still going on.
    if (lightCount == 0 || isMeasuring())
        return;
    const ChartRunSnapshot snapshot = makeChartRunSnapshot(findMode, currentLight, lightNames, lightImages,
                                                           lightPatchCenters, patchSizeX, patchSizeY, bayerPattern);
    // The size check uses this snapshot; startFindChartThread builds its own from the same state.
    if (!chartRunFits(snapshot)) {
        DialogProvider::instance()->critical(this, QString::fromUtf8(kTitle),
                                             QStringLiteral("The color patch mesh grid coordinates exceed image resolution!"));
        return;
    }
    startFindChartThread();
}

bool FindChart::startFindChartThread()
{
    const ChartRunSnapshot snapshot = makeChartRunSnapshot(findMode, currentLight, lightNames, lightImages,
                                                           lightPatchCenters, patchSizeX, patchSizeY, bayerPattern);
    ui->btnFindChart->setEnabled(false);
    // The worker gets the snapshot by value and the results queue by shared pointer, so it reads
    // no window member; it still captures this, but only to emit signals.
    const bool started = mWorkers->start(kMeasureRun, [this, snapshot, results = mResults](const StopToken &stop) {
        // Save stays disabled for the whole run and is enabled again only after runChartMeasure
        // returns.
        emit signalSetSaveEnable(false);
        emit signalSetWaitBarValue(0);
        runChartMeasure(snapshot, stop, [this, results](const ChartLightResult &result) {
            // The result is handed over before the light's progress and combo step, whose
            // slot takes it, so the combo shows the fresh result.
            results->post(result);
            emit signalSetWaitBarValue(result.progress);
            emit signalSetComboIndex(result.index);
        });
        emit signalSetSaveEnable(true);
    });
    // If the worker did not start, Find is enabled again here.
    if (!started)
        ui->btnFindChart->setEnabled(true);
    return started;
}

void FindChart::slotSetSaveEnable(bool status)
{
    ui->btnSaveResult->setEnabled(status);
}

void FindChart::slotSetWaitBarValue(int value)
{
    ui->waitBar->setValue(value);
}

void FindChart::takeResults()
{
    // take empties the queue, so each result is merged once; an unmeasured result is skipped and
    // leaves any earlier result for that light in place.
    const QVector<ChartLightResult> arrived = mResults->take();
    for (const ChartLightResult &result : arrived) {
        if (!result.measured)
            continue;
        colorInfoMap.insert(result.name, result.info);
        resultImages.insert(result.name, result.marked);
    }
}

void FindChart::slotSetComboIndex(int idx)
{
    // Results are taken before the light is shown, so the light about to be drawn already has its
    // fresh result.
    takeResults();
    {
        // While blocked, setting the index runs no handler of the combo; the light is shown by the
        // call below.
        const QSignalBlocker blocker(ui->comboImageList);
        ui->comboImageList->setCurrentIndex(idx);
    }
    find_chart_image_list_changed(idx);
}

void FindChart::find_chart_save_on_clicked()
{
    // Compares all lights with those that have results; an empty question means every light is
    // measured, otherwise Save goes on only if the user agrees.
    const QString question = unsavedLightsQuestion(lightNames, colorInfoMap.keys());
    if (!question.isEmpty() && !DialogProvider::instance()->question(this, QString::fromUtf8(kTitle), question))
        return;
    emit signalSendColorInfo(colorInfoMap);
    // With WA_DeleteOnClose the close also deletes the window, and its destructor stops any run
    // still going.
    close();
}
