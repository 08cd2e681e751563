/*
 * Shows a photograph of a colour chart with a grid of patch rectangles and four corner handles,
 * and measures the patches on Save. Construction clones the picture and builds the scene: the grid
 * comes from PatchGrid, its rectangles and handles are drawn, and the corner points go to the
 * view. The view reports each drag as a widget point and a corner number; the handle moves,
 * dragCorner reshapes the centres, and the rectangles are redrawn. The sliders set the patch width
 * and height. Save passes the centres and sizes to measurePicture and emits the result as a
 * single-entry map.
 */
#include "ZVFindColorPatch.h"

#include "ChartMeasureRun.h"
#include "DialogProvider.h"
#include "FindChartView.h"
#include "PatchGrid.h"
#include "RawInput.h"
#include "ui_ZVFindColorPatch.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPixmap>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kHandleSize = 20;
constexpr int kOverlayPenWidth = 5;

} // namespace

ZVFindColorPatch::ZVFindColorPatch(cv::Mat picture, QWidget *parent)
    : QMainWindow(parent)
    , image(picture.clone())
    , imageWidth(picture.cols)
    , imageHeight(picture.rows)
    , ui(new Ui_ZVFindColorPatch)
{
    // The form must exist before initScene, which sets the sliders' ranges and installs the scene
    // in the view.
    ui->setupUi(this);
    // A closed picker is released.
    setAttribute(Qt::WA_DeleteOnClose);
    initScene();
    connect(ui->btnSave, SIGNAL(clicked()), this, SLOT(save_on_clicked()));
    connect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(cancel_on_clicked()));
    connect(ui->sliderPatchX, SIGNAL(valueChanged(int)), this, SLOT(patchx_slider_changed(int)));
    connect(ui->sliderPatchY, SIGNAL(valueChanged(int)), this, SLOT(patchy_slider_changed(int)));
    connect(ui->view, SIGNAL(mouseMovePoint(QPoint, int)), this, SLOT(slotMouseMovePoint(QPoint, int)));
}

ZVFindColorPatch::~ZVFindColorPatch()
{
    delete ui;
}

void ZVFindColorPatch::initPatchGrid()
{
    patchCenters = PatchGrid::initialCentres(imageWidth, imageHeight);
    cornerPoints = PatchGrid::cornersOf(patchCenters);
}

void ZVFindColorPatch::initScene()
{
    // The slider ranges are a fifth of the picture size, so a 1200 x 800 picture allows patches of
    // at most 240 x 160.
    ui->sliderPatchX->setMaximum(imageWidth / 5);
    ui->sliderPatchY->setMaximum(imageHeight / 5);
    // The centres and corners must exist before drawPatchGrid and setPoints read them.
    initPatchGrid();
    scene = new QGraphicsScene(0, 0, imageWidth, imageHeight, this);
    ui->view->setScene(scene);
    // A four-channel picture is reduced to BGR in image itself. The picture measured on Save is
    // therefore the three-channel one too.
    if (image.channels() == 4)
        cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
    cv::Mat shown;
    if (image.channels() == 3) {
        // Only the display copy is reordered to RGB and made 8-bit for the pixmap; image keeps its
        // own depth for measuring.
        cv::cvtColor(image, shown, cv::COLOR_BGR2RGB);
        shown.convertTo(shown, CV_8U);
    }
    imageItem = scene->addPixmap(QPixmap::fromImage(matToQImage(shown)));
    // The view is stretched to the picture, but scene coordinates stay in picture pixels. This is
    // why mapToScene gives the drag slot picture coordinates.
    ui->view->fitInView(scene->itemsBoundingRect(), Qt::IgnoreAspectRatio);
    drawPatchGrid();
    // The view receives the corner points it lets the user drag; it answers through mouseMovePoint
    // with a widget position and a corner number.
    ui->view->setPoints(cornerPoints);
}

void ZVFindColorPatch::drawPatchGrid()
{
    const QPen pen(QBrush(Qt::red), kOverlayPenWidth);
    const QBrush fill(Qt::red, Qt::SolidPattern);
    for (const QPointF &c : patchCenters)
        patchRectItems.append(scene->addRect(PatchGrid::drawingRect(c, patchSizeX, patchSizeY), pen));
    const Qt::CursorShape cursors[PatchGrid::kCorners] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                          Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
    for (int i = 0; i < cornerPoints.size() && i < PatchGrid::kCorners; ++i) {
        // The ellipse's rect starts at the corner point, so the point is the handle's top-left,
        // not its centre; the drag slot places it the same way.
        QGraphicsEllipseItem *handle =
            scene->addEllipse(cornerPoints[i].x(), cornerPoints[i].y(), kHandleSize, kHandleSize, pen, fill);
        handle->setCursor(cursors[i]);
        cornerItems.append(handle);
    }
}

void ZVFindColorPatch::updatePatchRects()
{
    for (int i = 0; i < patchRectItems.size() && i < patchCenters.size(); ++i)
        patchRectItems[i]->setRect(PatchGrid::drawingRect(patchCenters.at(i), patchSizeX, patchSizeY));
    scene->update();
}

void ZVFindColorPatch::slotMouseMovePoint(QPoint point, int position)
{
    // Corner numbers outside the four corners are ignored, and so is any drag while the grid lacks
    // its full patch count, because dragCorner expects the full grid.
    if (position < 0 || position >= PatchGrid::kCorners || patchCenters.size() != PatchGrid::kPatches)
        return;
    const QPointF p = ui->view->mapToScene(point);
    if (position < cornerItems.size())
        cornerItems[position]->setRect(p.x(), p.y(), kHandleSize, kHandleSize);
    PatchGrid::dragCorner(patchCenters, position, p);
    // The corners are recomputed from the reshaped centres rather than taken from p, so
    // cornerPoints follows the grid exactly as dragCorner left it.
    cornerPoints = PatchGrid::cornersOf(patchCenters);
    updatePatchRects();
}

void ZVFindColorPatch::patchx_slider_changed(int value)
{
    patchSizeX = value;
    updatePatchRects();
}

void ZVFindColorPatch::patchy_slider_changed(int value)
{
    patchSizeY = value;
    updatePatchRects();
}

void ZVFindColorPatch::save_on_clicked()
{
    cv::Mat rows;
    // If measuring fails, the window stays open with the grid unchanged, so it can be adjusted and
    // saved again.
    if (!measurePicture(image, patchCenters, patchSizeX, patchSizeY, rows)) {
        DialogProvider::instance()->critical(this, QStringLiteral("RIDUV Udovozuzade Zovo"),
                                             QStringLiteral("The color patch mesh grid coordinates exceed image resolution!"));
        return;
    }
    QMap<int, cv::Mat> reference;
    reference.insert(0, rows);
    emit signalSendColorPatchToCR(reference);
    // Closing also deletes the picker, through WA_DeleteOnClose.
    close();
}

void ZVFindColorPatch::cancel_on_clicked()
{
    close();
}
