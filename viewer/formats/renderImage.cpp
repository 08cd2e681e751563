#include "renderImage.h"

#include <new>

QImage renderImage(imageObject *object, int frameMask, int type)
{
    if (!object || (type != kTypeRgb && type != kTypeGray))
        return QImage();
    if (!object->supportsType(type) || !object->supportsFrame(frameMask))
        return QImage();
    const int64_t pixels = int64_t(object->width()) * object->height();
    if (object->width() <= 0 || object->height() <= 0 || pixels > kMaxPixels)
        return QImage();
    if (!object->renderable(type, frameMask))
        return QImage();
    QImage image;
    try {
        image = QImage(object->width(), object->height(),
                       type == kTypeRgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    } catch (const std::bad_alloc &) {
        return QImage();
    }
    if (image.isNull())
        return QImage();
    if (object->renderInto(image.bits(), image.bytesPerLine(), type, frameMask) != 0)
        return QImage();
    return image;
}

int histogramOfImage(const QImage &image, QVector<HistogramChannel> &channels, QVector<int> &lows,
                     QVector<int> &highs)
{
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
