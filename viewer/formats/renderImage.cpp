/*
 * Turns an image object into a QImage for display and histograms such images. renderImage checks
 * the type, frame, size and renderable before allocating, then lets the object fill the QImage's
 * rows at the image's own bytesPerLine. renderShared avoids copying a decoded picture: its QImage
 * points at the object's buffer and keeps the object alive through a heap-held shared_ptr that the
 * QImage's cleanup function deletes.
 */
#include "renderImage.h"

#include <new>

QImage renderImage(imageObject *object, int frameMask, int type)
{
    // Only RGB and gray can be rendered; every other type gives a null image.
    if (!object || (type != kTypeRgb && type != kTypeGray))
        return QImage();
    if (!object->supportsType(type) || !object->supportsFrame(frameMask))
        return QImage();
    const int64_t pixels = int64_t(object->width()) * object->height();
    // The size is checked before the QImage is allocated, so an oversized object never causes an
    // allocation.
    if (object->width() <= 0 || object->height() <= 0 || pixels > kMaxPixels)
        return QImage();
    if (!object->renderable(type, frameMask))
        return QImage();
    QImage image;
    try {
        // The allocation is guarded twice: bad_alloc is caught here, and a null image is caught
        // below.
        image = QImage(object->width(), object->height(),
                       type == kTypeRgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    } catch (const std::bad_alloc &) {
        return QImage();
    }
    if (image.isNull())
        return QImage();
    // QImage rows are padded to 4 bytes, so bytesPerLine, not width, is passed as the stride.
    if (object->renderInto(image.bits(), image.bytesPerLine(), type, frameMask) != 0)
        return QImage();
    return image;
}

QImage renderShared(const std::shared_ptr<imageObject> &object, int frameMask, int type)
{
    if (object && object->kind() == kKindDecoded && type == kTypeRgb && object->supportsFrame(frameMask)) {
        const int64_t w = object->width(), h = object->height();
        if (w > 0 && h > 0 && w * h <= kMaxPixels && object->buffer() && int64_t(object->length()) == w * h * 3) {
            // The rows of a decoded picture are width × 3 bytes, one after another.
            auto *keep = new std::shared_ptr<imageObject>(object);
            const QImage view(
                object->buffer(), int(w), int(h), int(w * 3), QImage::Format_RGB888,
                [](void *info) { delete static_cast<std::shared_ptr<imageObject> *>(info); }, keep);
            if (!view.isNull())
                return view;
            // If the view comes out null, the copy is released here and the ordinary render path
            // below is used.
            delete keep;
        }
    }
    return renderImage(object.get(), frameMask, type);
}

int histogramOfImage(const QImage &image, QVector<HistogramChannel> &channels, QVector<int> &lows,
                     QVector<int> &highs)
{
    // Any format other than these two returns -1 and leaves the channels untouched.
    if (image.format() == QImage::Format_Grayscale8) {
        imageObject::histogramGrayRows(image.constBits(), image.bytesPerLine(), image.width(), image.height(), channels,
                                       lows, highs);
        return 1;
    }
    if (image.format() == QImage::Format_RGB888) {
        imageObject::histogramRgbRows(image.constBits(), image.bytesPerLine(), image.width(), image.height(), channels,
                                      lows, highs);
        return 3;
    }
    return -1;
}
