#pragma once

#include "imageObject.h"

#include <QImage>

#include <memory>

// The picture of one frame of an object as the viewer shows it: Format_RGB888 for type
// 2, Format_Grayscale8 for type 4, of the object's size, filled in place (each output
// byte written once). A null QImage when the type or frame is not offered, the size is
// 0 or too large, memory runs out or the data does not convert.
QImage renderImage(imageObject *object, int frameMask, int type);

// The picture renderImage gives, except that a decoded picture (kind 2) in RGB is shown
// from its own R, G, B bytes rather than a copy of them. Such a picture keeps the object
// alive as long as it lives and is read-only: a write makes Qt copy it first. The object
// is not loaded again meanwhile.
QImage renderShared(const std::shared_ptr<imageObject> &object, int frameMask, int type);

// Histogram channels of a rendered picture: "L" for gray, "R", "G", "B" for RGB (one
// high for the three). Returns 1 or 3; −1 for a null or other picture.
int histogramOfImage(const QImage &image, QVector<HistogramChannel> &channels, QVector<int> &lows,
                     QVector<int> &highs);
