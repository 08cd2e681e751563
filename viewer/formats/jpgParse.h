#pragma once

#include "imageObject.h"

#include <QImage>

class QIODevice;

// What loading a picture holds at once, in bytes, as the factory loads it.
struct PictureLoadCost
{
    int64_t peak = 0; // while its file is read, decoded and converted
    int64_t held = 0; // once loaded: its R, G, B bytes
};

// What a look at a picture's header finds, before anything is decoded.
enum class PictureCheck : int {
    NotAPicture, // no image plug-in reads it, its header gives no size, or it does not decode
    TooLarge,    // its header claims more pixels or decoded bytes than the viewer takes, or
                 // more scans than a JPEG may have (PictureBounds::kMaxJpegScans)
    Decoded,     // it fits and decoded
};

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

    // Largest decoded picture, in bytes of the decoder's output (width × height × its
    // bytes per pixel, at least 4): Qt 5's reader has no allocation limit of its own, so
    // the header's size is checked against this before the decoder allocates anything.
    static constexpr int64_t kMaxDecodeBytes = PictureBounds::kMaxDecodeBytes;

    // Reads the picture's size and pixel format from its header and decodes it only when
    // both limits hold (kMaxPixels, kMaxDecodeBytes), and a JPEG's scans are within
    // PictureBounds::kMaxJpegScans; the image is null unless Decoded.
    static PictureCheck decodePicture(QIODevice *device, QImage *image);
    static PictureCheck decodePicture(const u8 *data, int size, QImage *image);

    // The cost of loading a picture of `pixels` pixels from a file of fileBytes, whose
    // decoder output takes decodedBytes (as the limits count it): first the file's bytes
    // and the decoder output, then the decoder output and the R, G, B bytes (with an ARGB
    // copy between them when the decoder's format is converted first, see readsDirectly).
    static PictureLoadCost loadCost(int64_t pixels, int64_t decodedBytes, bool convertedFirst, int64_t fileBytes);

    // True for the decoder formats whose pixels are read as they are; any other is
    // converted to ARGB first.
    static bool readsDirectly(QImage::Format format);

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
