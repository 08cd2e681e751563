/*
 * Holds an image object in a shared pointer and shows one rendered picture of it. render builds
 * the picture with renderImage, and adoptImage installs it together with its frame and type; a
 * worker's finished picture can go straight to adoptImage.
 */
#include "imageViewer.h"

#include "imageObject.h"
#include "renderImage.h"

imageViewer::imageViewer(imageObject *image)
    : imageViewer(std::shared_ptr<imageObject>(image))
{
}

imageViewer::imageViewer(std::shared_ptr<imageObject> image)
    : mObject(std::move(image))
{
    if (mObject) {
        // Sizes are read as 16-bit unsigned and halved to centre the item: 641×480 gives the
        // position (−320, −240).
        const int w = int(uint16_t(mObject->width()));
        const int h = int(uint16_t(mObject->height()));
        setPos(-(w / 2), -(h / 2));
    }
}

imageViewer::~imageViewer() = default;

bool imageViewer::switchTo(int frame, int type)
{
    // Zero keeps the current value.
    const int f = frame == 0 ? mFrame : frame;
    const int t = type == 0 ? mType : type;
    if (f == mFrame && t == mType)
        return true;
    return render(f, t);
}

bool imageViewer::render(int frame, int type)
{
    // The count rises before any check, so failed attempts count too.
    ++mRenderCount;
    if (!mObject || !mObject->supportsType(type) || !mObject->supportsFrame(frame))
        return false;
    if (type != kTypeRgb && type != kTypeGray)
        return false;
    // The new picture is made aside and swapped in only when it is complete.
    QImage picture = renderImage(mObject.get(), frame, type);
    if (picture.isNull())
        return false;
    adoptImage(picture, frame, type);
    return true;
}

void imageViewer::adoptImage(const QImage &picture, int frame, int type)
{
    setPicture(picture);
    mFrame = frame;
    mType = type;
}

int imageViewer::imageWidth() const
{
    return picture() ? picture()->width() : 0;
}

int imageViewer::imageHeight() const
{
    return picture() ? picture()->height() : 0;
}
