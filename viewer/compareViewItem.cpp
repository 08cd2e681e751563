/*
 * One cell of the compare grid: a graphics view with a half-transparent caption showing the file
 * path above a scene that holds at most one imageViewer item. The image object waits in mPending
 * until loadImage renders it in the cell or loadRendered adopts a picture rendered elsewhere.
 * Either way the pending share is then dropped and the item holds the object. heldBytes counts
 * what the cell keeps alive, and releasePicture trades the picture for a still snapshot of the
 * viewport. Panning and zooming come in from outside as global positions, deltas and step counts,
 * with zoom kept as a power-of-two exponent.
 */
#include "compareViewItem.h"

#include "ViewerSettings.h"
#include "imageObject.h"
#include "imageViewer.h"
#include "PictureJob.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QMetaMethod>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Wrapping the raw pointer in a shared_ptr makes the cell an owner of the object, so the caller
// must not delete it afterwards.
compareViewItem::compareViewItem(imageObject *image, const QString &name)
    : compareViewItem(std::shared_ptr<imageObject>(image), name)
{
}

compareViewItem::compareViewItem(std::shared_ptr<imageObject> image, const QString &name)
    : mPending(std::move(image)), mName(name)
{
    mTitle = new QLabel(this);
    mTitle->setMargin(3);
    mTitle->move(kCaptionInset, kCaptionInset);
    mTitle->setStyleSheet(QStringLiteral("QLabel { background-color : black; color : white; border-radius: 3px} "));
    auto *opacity = new QGraphicsOpacityEffect(mTitle);
    opacity->setOpacity(0.5);
    mTitle->setGraphicsEffect(opacity);
    // A null image leaves the caption path empty.
    if (mPending)
        mCaptionPath = mPending->fileName();
    updateCaption();
    mTitle->show();

    const QRectF rect(kSceneX, kSceneY, kSceneWidth, kSceneHeight);
    // The view's own scene rect is set only when the setting asks for it; the scene always gets
    // the same rect.
    if (ViewerSettings::system().userSceneRect)
        setSceneRect(rect);
    mScene = new QGraphicsScene(rect, this);
    if (ViewerSettings::system().drawDebugRect) {
        QPen red(Qt::red);
        red.setWidth(6);
        // Debug outlines: a red frame 3 pixels in and a blue one 12 pixels in, each drawn with a
        // 6-pixel pen.
        mScene->addRect(kSceneX + 3, kSceneY + 3, kSceneWidth - 6, kSceneHeight - 6, red, Qt::NoBrush);
        QPen blue(Qt::blue);
        blue.setWidth(6);
        mScene->addRect(kSceneX + 12, kSceneY + 12, kSceneWidth - 24, kSceneHeight - 24, blue, Qt::NoBrush);
    }
    setRenderHint(QPainter::Antialiasing, false);
    // The cell's own mouse handlers receive nothing, so presses, pans and zooms only arrive
    // through the methods below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setDragMode(QGraphicsView::RubberBandDrag);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // The scroll bars are hidden but still exist, and panBy scrolls through them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCursor(Qt::CrossCursor);
    setAlignment(Qt::AlignCenter);
    setScene(mScene);
    centerOn(0, 0);
}

compareViewItem::~compareViewItem()
{
    // The scene (a child) deletes the item, which releases its share of the object.
    setScene(nullptr);
}

QString compareViewItem::captionText(const QString &path, const QFontMetrics &metrics, int width)
{
    // A path that fits is shown whole; otherwise the file name is kept whole and only the folders
    // are shortened in the middle.
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // With no separator both searches give -1, so cut is 0, folders is empty and the whole path
    // counts as the name.
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const QString name = path.mid(cut);
    const QString folders = path.left(cut);
    QString shortFolders = metrics.elidedText(folders, Qt::ElideMiddle, width - metrics.horizontalAdvance(name));
    // When the name leaves no room, elidedText returns an empty string; a single ellipsis still
    // marks that folders were cut.
    if (shortFolders.isEmpty() && !folders.isEmpty())
        shortFolders = QString(QChar(0x2026));
    return shortFolders + name;
}

void compareViewItem::updateCaption()
{
    // The label sits 10 pixels in from the left; it keeps as much room on the right.
    const int frame = mTitle->width() - mTitle->contentsRect().width() + 2 * mTitle->margin();
    // Room is the view width less the inset on both sides and the label's frame and margins,
    // clamped at 0.
    const int room = std::max(0, width() - 2 * kCaptionInset - frame);
    mTitle->setText(captionText(mCaptionPath, mTitle->fontMetrics(), room));
    mTitle->adjustSize();
}

void compareViewItem::setCaptionPath(const QString &path)
{
    mCaptionPath = path;
    updateCaption();
}

void compareViewItem::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    updateCaption();
}

void compareViewItem::pickFrameAndType(const imageObject *image, int *frame, int *type)
{
    pickTypeAndFrame(image, frame, type);
}

bool compareViewItem::loadImage()
{
    int frame = 0, type = 0;
    pickFrameAndType(mPending.get(), &frame, &type);
    if (!mScene)
        return false;
    // The old item is deleted before the pending check, so a failed load leaves the cell empty.
    delete mItem;
    mItem = nullptr;
    if (!mPending)
        return false;
    auto *item = new imageViewer(mPending);
    item->setFlags(QGraphicsItem::GraphicsItemFlags());
    item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // A failed render also drops the pending object, so a second call returns false.
    if (!item->render(frame, type)) {
        delete item;
        mPending.reset();
        return false;
    }
    mPending.reset();
    mItem = item;
    // Frame and type are read back from the item instead of the values that were asked for.
    mFrame = item->currentFrame();
    mType = item->currentType();
    mScene->addItem(item);
    return true;
}

bool compareViewItem::loadRendered(const QImage &picture, int frame, int type)
{
    delete mItem;
    mItem = nullptr;
    if (!mPending || picture.isNull())
        return false;
    auto *item = new imageViewer(mPending);
    item->setFlags(QGraphicsItem::GraphicsItemFlags());
    // Panning then repaints from a cache at the current zoom, not from the full frame.
    item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    item->adoptImage(picture, frame, type);
    mPending.reset();
    mItem = item;
    mFrame = frame;
    mType = type;
    mScene->addItem(item);
    return true;
}

int64_t compareViewItem::heldBytes() const
{
    // Example: an 8 MB object plus a separate 4 MB picture counts as 12 MB. A picture whose bits
    // are the object's own buffer adds nothing.
    int64_t bytes = mPending ? mPending->length() : 0;
    if (!mItem)
        return bytes;
    const imageObject *object = mItem->object();
    const u8 *own = object ? object->buffer() : nullptr;
    if (object)
        bytes += object->length();
    const QImage *picture = mItem->picture();
    if (picture && !picture->isNull() && (!own || picture->constBits() != own))
        bytes += picture->sizeInBytes();
    return bytes;
}

void compareViewItem::releasePicture()
{
    if (!mItem && !mPending)
        return;
    // The still is taken from the viewport alone: the title label stays as it is.
    const QPixmap shown = viewport()->grab();
    delete mItem;
    mItem = nullptr;
    mPending.reset();
    if (!mStill) {
        mStill = new QLabel(viewport());
        mStill->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    mStill->setPixmap(shown);
    // Dividing by the device pixel ratio sizes the still in logical pixels: an 800x600 grab at
    // ratio 2 gives a 400x300 label. Ratios below 1 are treated as 1.
    mStill->resize(shown.size() / std::max<qreal>(1, shown.devicePixelRatio()));
    mStill->move(0, 0);
    mStill->show();
}

QPointF compareViewItem::sceneAtGlobal(double gx, double gy) const
{
    const QPoint local = mapFromGlobal(QPoint(int(std::trunc(gx)), int(std::trunc(gy))));
    return mapToScene(local);
}

void compareViewItem::pressAt(double gx, double gy)
{
    const QPointF scene = sceneAtGlobal(gx, gy);
    mPressX = gx;
    mPressY = gy;
    // Each press starts the running pan totals again from zero.
    mScaledTotalX = mScaledTotalY = mRawTotalX = mRawTotalY = 0;
    emit addLog(QStringLiteral("[start ") + mName + QStringLiteral("]")
                + QString::asprintf("screen[%.0f, %.0f] -- scene[%.0f, %.0f]", gx, gy, scene.x(), scene.y()));
}

void compareViewItem::releaseAt(double gx, double gy)
{
    const QPointF scene = sceneAtGlobal(gx, gy);
    mPressX = gx;
    mPressY = gy;
    emit addLog(QStringLiteral("[end ") + mName + QStringLiteral("]")
                + QString::asprintf("screen[%.0f, %.0f] -- scene[%.0f, %.0f]", gx, gy, scene.x(), scene.y()));
}

void compareViewItem::panBy(double dx, double dy)
{
    // s is the current zoom scale, so the scaled totals track the pan at the current zoom.
    const double s = std::pow(2.0, mZoomExponent);
    mRawTotalX += dx;
    mRawTotalY += dy;
    mScaledTotalX += dx * s;
    mScaledTotalY += dy * s;
    // The log text is built only when something is connected to addLog.
    if (isSignalConnected(QMetaMethod::fromSignal(&compareViewItem::addLog)))
        emit addLog(QStringLiteral("[") + mName + QStringLiteral("]")
                    + QString::asprintf("+[%.0f, %.0f](%.0f) = Sence[%.0f, %.0f]", dx * s, dy * s, s, mScaledTotalX,
                                        mScaledTotalY));
    // The content follows the mouse by whole screen pixels: both scroll bars move
    // quietly and the view scrolls once by what they moved, so the viewport is shifted
    // in one step and only the uncovered strips are drawn again.
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int oldH = h->value(), oldV = v->value();
    {
        const QSignalBlocker blockH(h), blockV(v);
        h->setValue(oldH - int(std::trunc(dx)));
        v->setValue(oldV - int(std::trunc(dy)));
    }
    // Scroll bar values clamp to their range, so at an edge the view moves less than the mouse
    // did, or not at all.
    const int movedX = oldH - h->value(), movedY = oldV - v->value();
    if (movedX != 0 || movedY != 0)
        scrollContentsBy(movedX, movedY);
}

void compareViewItem::zoomIn(int steps)
{
    // Each step changes the exponent by 1/50, so 50 steps double the scale and 25 give about 1.41.
    mZoomExponent += steps / 50.0;
    applyZoom();
}

void compareViewItem::zoomOut(int steps)
{
    mZoomExponent -= steps / 50.0;
    applyZoom();
}

void compareViewItem::applyZoom()
{
    const double scale = std::pow(2.0, mZoomExponent);
    // The transform is replaced rather than combined, so the shown scale depends only on the
    // exponent; 0 means 1:1.
    setTransform(QTransform::fromScale(scale, scale));
}
