#pragma once

#include "PictureBounds.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cstdint>

using u8 = uint8_t;
using u16 = uint16_t;

// Output types of every conversion.
enum ImageOutputType : int {
    kTypeAny = 0,   // accepted by supportsType, never converted
    kTypeRaw16 = 1, // raw 16-bit samples; no object offers it
    kTypeRgb = 2,   // three bytes per pixel: R, G, B
    kTypeGray1 = 3, // asks getHistogram for one channel (built from type 4)
    kTypeGray = 4,  // one byte per pixel
};

// Frame masks: which frame of a picture to show.
enum ImageFrameMask : int {
    kFrameNone = 0,
    kFrameNormal = 1,
    kFrameHdrShort = 2,
    kFrameHdrMid = 4,
    kFrameHdrLong = 8,
};

// Kinds of image object.
enum ImageKind : int {
    kKindRawContainer = 0, // RawParse
    kKindPackedRaw = 1,    // ZVRawParse
    kKindDecoded = 2,      // jpgParse
    kKindHeaderless = 3,   // unknownObject
};

// One channel of a histogram: its name ("L", "R", "G", "B") and 256 bin counts.
struct HistogramChannel
{
    QString name;
    QVector<double> bins;
};

// Largest picture an object converts: beyond it sizes no longer fit an int.
constexpr int64_t kMaxPixels = PictureBounds::kMaxPixels;

// A file the viewer opened: its bytes or decoded pixels, converted on demand to an
// 8-bit RGB or gray picture of one of its frames. Conversions report failure by return
// value (−1, negative histogram codes) and never throw.
class imageObject
{
public:
    explicit imageObject(const QString &path, int kind);
    virtual ~imageObject();
    imageObject(const imageObject &) = delete;
    imageObject &operator=(const imageObject &) = delete;

    // Takes the file's bytes (a copy is kept) and parses or decodes them.
    virtual bool loadFromMemory(const u8 *data, int size) = 0;
    // Reads fileName again and loads it.
    virtual bool loadFromFile() = 0;
    // Builds histogram channels of a frame: 1 (one channel, type 3) or 3 (R, G, B,
    // type 2); −1 type 1, a wrong size or a failed conversion; −2 RGB not offered;
    // −3 gray not offered; −4 frame not offered; −5 no size or no memory.
    virtual int getHistogram(int frameMask, QVector<HistogramChannel> &channels, QVector<int> &lows,
                             QVector<int> &highs, int type);
    // Histogram of the raw samples; empty when the object has none.
    virtual QVector<double> getRawHistogram(int frameMask, int binCount, int *maxCount) = 0;
    // Writes the frame as `type` into dst: with dst null, returns the bytes needed;
    // −1 when dstLen is short or the type, frame or data can not be converted.
    virtual int convertTo(u8 *dst, int dstLen, int type, int frameMask) = 0;
    virtual QVector<int> supportedTypes() const;
    virtual QVector<int> supportedFrames() const;
    // Writes the frame as type 2 (rows of width × 3 bytes) or 4 (rows of width bytes)
    // into rows that are dstStride bytes apart, each output byte once. 0 on success,
    // −1 when it can not be converted. This is what renderImage fills a QImage with.
    virtual int renderInto(u8 *dst, int64_t dstStride, int type, int frameMask) = 0;
    // A cheap check, before any picture is allocated, that the frame's geometry fits
    // its data; renderInto may still fail (memory, decoding).
    virtual bool renderable(int type, int frameMask) const;

    bool supportsType(int type) const;
    bool supportsFrame(int frameMask) const;

    int kind() const { return mKind; }
    const u8 *buffer() const { return mBuffer; }
    int length() const { return mLength; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    QString fileName() const { return mFileName; }

    // Makes the buffer exactly n zero bytes long and returns it; null (and length 0)
    // when it can not be allocated.
    u8 *allocBuffer(int n);

    // Bilinear demosaic of an 8-bit Bayer mosaic (index 0 BGGR, 1 GBRG, 2 GRBG,
    // 3 RGGB; others as 0) into R, G, B bytes. The strided form writes rows rgbStride
    // bytes apart. False when OpenCV refuses the size.
    static bool demosaic(const u8 *mosaic, int width, int height, int bayerIndex, u8 *rgb);
    static bool demosaic(const u8 *mosaic, int64_t mosaicStride, int width, int height, int bayerIndex, u8 *rgb,
                         int64_t rgbStride);
    static bool isDecodableImage(const u8 *data, int size);
    // Histogram builders over converted pixels. Rows are width (× 3) bytes, or that
    // rounded up to 4 bytes when size says so; only the width's bytes of a row count.
    static int histogramGray(const u8 *pixels, int size, int width, int height, QVector<HistogramChannel> &channels,
                             QVector<int> &lows, QVector<int> &highs);
    static int histogramRgb(const u8 *pixels, int size, int width, int height, QVector<HistogramChannel> &channels,
                            QVector<int> &lows, QVector<int> &highs);
    // The same over rows `stride` bytes apart.
    static void histogramGrayRows(const u8 *pixels, int64_t stride, int width, int height,
                                  QVector<HistogramChannel> &channels, QVector<int> &lows, QVector<int> &highs);
    static void histogramRgbRows(const u8 *pixels, int64_t stride, int width, int height,
                                 QVector<HistogramChannel> &channels, QVector<int> &lows, QVector<int> &highs);

    // Takes over the file's bytes (allocated with new[]) instead of copying them, and
    // parses them as loadFromMemory does; the factory's way to avoid a second copy.
    // On failure the bytes are released with the object.
    bool loadFromOwnedBytes(u8 *data, int size);

protected:
    // Parses or decodes what the buffer holds (after loadFromMemory's copy).
    virtual bool parseBuffer() = 0;
    // Frees the buffer and takes `data` (allocated with new[]) of n bytes.
    void adoptBuffer(u8 *data, int n);
    // True when width × height is positive and within kMaxPixels.
    bool sizeConvertible() const;

    int mKind;
    u8 *mBuffer = nullptr;
    int mLength = 0;
    int mWidth = 0;
    int mHeight = 0;
    QString mFileName;
};

// Largest file the factory reads, in bytes.
constexpr int64_t kMaxFileBytes = 0x1FFFFFF;

// Reads a file and returns the object for it, loaded; null when the path is empty, the
// file can not be read, is empty or above 0x1FFFFFF bytes, is a picture whose header
// claims more than the viewer decodes (chooseFileFormat, jpgParse::decodePicture), or
// does not load.
imageObject *imageObjectFactory(const QString &path);
