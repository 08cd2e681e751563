#pragma once

#include "imageObject.h"

class QImage;

// Any picture Qt's image plug-ins decode (JPEG, PNG, BMP, …), kept as R, G, B bytes.
class jpgParse : public imageObject
{
public:
    explicit jpgParse(const QString &path);

    bool loadFromMemory(const u8 *data, int size) override;
    bool loadFromFile() override;
    QVector<double> getRawHistogram(int frameMask, int binCount, int *maxCount) override;
    // Rows of width × 3 (RGB) or width (gray) bytes, each rounded up to 4 bytes.
    int convertTo(u8 *dst, int dstLen, int type, int frameMask) override;
    QVector<int> supportedFrames() const override;
    int renderInto(u8 *dst, int64_t dstStride, int type, int frameMask) override;

    // Takes an already decoded picture (the factory decodes once); false for a null
    // or oversize picture or without memory.
    bool loadFromImage(const QImage &image);

protected:
    // Decodes the buffer's bytes into R, G, B pixels.
    bool parseBuffer() override;

public:
    // Gray of one pixel: (30 R + 59 G + 11 B) / 100.
    static inline u8 grayOf(const u8 *rgb) { return u8((30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100); }
};
