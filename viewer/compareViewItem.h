#pragma once

#include <QGraphicsView>

#include <cstdint>
#include <memory>

class QFontMetrics;
class QLabel;
class imageObject;
class imageViewer;

// One cell of the compare grid: a view of its own with one image, panned and zoomed
// together with the other cells. Mouse and wheel events pass through to the grid.
class compareViewItem : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int kSceneX = -1344;
    static constexpr int kSceneY = -760;
    static constexpr int kSceneWidth = 2688;
    static constexpr int kSceneHeight = 1520;
    // Where the title label sits: this many pixels in from the top left corner.
    static constexpr int kCaptionInset = 10;

    // Takes ownership of `image` (null: an empty cell).
    compareViewItem(imageObject *image, const QString &name);
    compareViewItem(std::shared_ptr<imageObject> image, const QString &name);
    ~compareViewItem() override;

    // Renders the pending image in its first offered frame and type; false (the cell
    // stays blank) without an image or when the render fails.
    bool loadImage();
    // The title of a cell that shows no image: the path of the file it stands for.
    void setCaptionPath(const QString &path);
    // Shows a picture rendered elsewhere for the pending image.
    bool loadRendered(const QImage &picture, int frame, int type);
    // Bytes the cell holds for its image: the object's bytes and the shown picture,
    // counted once when the picture is the object's own pixels.
    int64_t heldBytes() const;
    // Lets go of the image object and its picture; until the cell is deleted it shows a
    // still of what it showed (the size of its viewport), which neither pans nor zooms.
    void releasePicture();
    // The still shown after releasePicture, null before.
    QLabel *still() const { return mStill; }
    // The caption for a file path in at most `width` pixels: the whole path when it fits,
    // else the folders shortened in the middle and the file name whole (even when the
    // name alone is wider).
    static QString captionText(const QString &path, const QFontMetrics &metrics, int width);

    // The frame and type loadImage chooses for an object (its first offered ones).
    static void pickFrameAndType(const imageObject *image, int *frame, int *type);

    void pressAt(double gx, double gy);
    void releaseAt(double gx, double gy);
    // Moves the content by (dx, dy) screen pixels, whatever the zoom.
    void panBy(double dx, double dy);
    void zoomIn(int steps);
    void zoomOut(int steps);

    QString name() const { return mName; }
    double zoomExponent() const { return mZoomExponent; }
    int frame() const { return mFrame; }
    int type() const { return mType; }
    imageViewer *item() const { return mItem; }
    QLabel *titleLabel() const { return mTitle; }
    QString captionPath() const { return mCaptionPath; }
    std::shared_ptr<imageObject> pendingImage() const { return mPending; }

signals:
    void addLog(QString text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Fits the title label's text to the cell's width.
    void updateCaption();

    void applyZoom();
    QPointF sceneAtGlobal(double gx, double gy) const;

    QGraphicsScene *mScene = nullptr;
    int mFrame = 0;
    int mType = 0;
    std::shared_ptr<imageObject> mPending;
    imageViewer *mItem = nullptr;
    double mZoomExponent = 0;
    double mPressX = 0, mPressY = 0;
    double mScaledTotalX = 0, mScaledTotalY = 0, mRawTotalX = 0, mRawTotalY = 0;
    QString mName;
    QString mCaptionPath; // the image object's file name
    QLabel *mTitle = nullptr;
    QLabel *mStill = nullptr;
};
