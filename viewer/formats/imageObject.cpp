/*
 * Shared base of the viewer's image objects. It keeps the file's bytes or decoded pixels in one
 * new[] buffer, checks types, frames and picture size, demosaics Bayer data and builds histograms
 * from converted pixels. getHistogram calls the subclass's convertTo twice: once with a null
 * destination to learn the byte count, then to fill a temporary buffer. It hands those bytes to
 * histogramRgb or histogramGray, which work out the row length from the size. loadFromOwnedBytes
 * adopts the bytes before calling parseBuffer, so the subclass finds them in mBuffer and mLength.
 */
#include "imageObject.h"

#include "jpgParse.h"

#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <new>

imageObject::imageObject(const QString &path, int kind)
    : mKind(kind), mFileName(path)
{
}

imageObject::~imageObject()
{
    // delete[] pairs with the new[] that every adopted buffer comes from, whether from allocBuffer
    // or from the caller of adoptBuffer and loadFromOwnedBytes.
    delete[] mBuffer;
}

QVector<int> imageObject::supportedTypes() const
{
    return {kTypeRgb, kTypeGray};
}

QVector<int> imageObject::supportedFrames() const
{
    return {kFrameNormal, kFrameHdrShort, kFrameHdrMid, kFrameHdrLong};
}

bool imageObject::loadFromOwnedBytes(u8 *data, int size)
{
    // Ownership passes in even on failure: non-null data with a size of zero or less is freed
    // here, so the caller never frees it.
    if (!data || size <= 0) {
        delete[] data;
        return false;
    }
    // The bytes are adopted before parsing because parseBuffer reads mBuffer and mLength; if
    // parsing fails they stay with the object and its destructor frees them.
    adoptBuffer(data, size);
    return parseBuffer();
}

bool imageObject::renderable(int, int) const
{
    // The base check ignores type and frame and only requires a positive size within kMaxPixels.
    return sizeConvertible();
}

bool imageObject::supportsType(int type) const
{
    // kTypeAny passes as a wildcard even though no object lists it.
    return type == kTypeAny || supportedTypes().contains(type);
}

bool imageObject::supportsFrame(int frameMask) const
{
    return frameMask == kFrameNone || supportedFrames().contains(frameMask);
}

u8 *imageObject::allocBuffer(int n)
{
    // A negative size empties the object: the old buffer is freed and null is returned.
    if (n < 0) {
        adoptBuffer(nullptr, 0);
        return nullptr;
    }
    // A buffer of exactly n bytes is reused and only cleared; otherwise a new one replaces it. An
    // n of 0 still allocates one byte so the pointer is non-null, while mLength stays 0.
    if (!mBuffer || mLength != n) {
        u8 *fresh = new (std::nothrow) u8[n > 0 ? n : 1];
        // When allocation fails, adoptBuffer(nullptr, 0) still frees the old buffer, so the object
        // ends with no buffer rather than a stale one.
        adoptBuffer(fresh, fresh ? n : 0);
        if (!fresh)
            return nullptr;
    }
    std::memset(mBuffer, 0, size_t(n));
    return mBuffer;
}

void imageObject::adoptBuffer(u8 *data, int n)
{
    // Re-adopting the buffer already held must not free it; adoptBuffer(mBuffer, n) only changes
    // the length.
    if (data != mBuffer)
        delete[] mBuffer;
    mBuffer = data;
    mLength = data ? n : 0;
}

bool imageObject::sizeConvertible() const
{
    // The product is taken in 64 bits so that, for example, 70000 × 70000 = 4,900,000,000 does not
    // overflow an int before the comparison.
    const int64_t pixels = int64_t(mWidth) * int64_t(mHeight);
    return mWidth > 0 && mHeight > 0 && pixels <= kMaxPixels;
}

int imageObject::getHistogram(int frameMask, QVector<HistogramChannel> &channels, QVector<int> &lows,
                              QVector<int> &highs, int type)
{
    if (!supportsFrame(frameMask))
        return -4;
    int conversion = 0;
    // Raw 16-bit output is refused with -1 before type support is even looked at.
    if (type == kTypeRaw16)
        return -1;
    if (type == kTypeRgb) {
        if (!supportsType(kTypeRgb))
            return -2;
        conversion = kTypeRgb;
    } else if (type == kTypeGray1) {
        if (!supportsType(kTypeGray))
            return -3;
        conversion = kTypeGray;
    } else {
        // Any other type, kTypeAny included, returns 1 without touching channels, lows or highs.
        return 1;
    }
    const int size = convertTo(nullptr, 0, conversion, frameMask);
    if (size <= 0)
        return -5;
    // Data that can not convert is refused before its buffer is allocated.
    if (!renderable(conversion, frameMask))
        return -1;
    // nothrow turns a failed allocation into -5 instead of an exception.
    u8 *pixels = new (std::nothrow) u8[size_t(size)];
    if (!pixels)
        return -5;
    int result = -1;
    // A histogram is built only when the second call writes exactly the announced size; a failed
    // or short write leaves the result at -1.
    if (convertTo(pixels, size, conversion, frameMask) == size) {
        result = conversion == kTypeRgb
                     ? histogramRgb(pixels, size, mWidth, mHeight, channels, lows, highs)
                     : histogramGray(pixels, size, mWidth, mHeight, channels, lows, highs);
    }
    delete[] pixels;
    return result;
}

namespace {

int bayerCode(int bayerIndex)
{
    // OpenCV names a layout by the second row's second and third pixels.
    switch (bayerIndex) {
    case 1: return cv::COLOR_BayerGR2RGB; // GBRG
    case 2: return cv::COLOR_BayerGB2RGB; // GRBG
    case 3: return cv::COLOR_BayerBG2RGB; // RGGB
    default: return cv::COLOR_BayerRG2RGB; // BGGR, and anything unknown
    }
}

void resetChannels(QVector<HistogramChannel> &channels, QVector<int> &lows, QVector<int> &highs,
                   const QStringList &names)
{
    // The outputs are cleared first, so they end with exactly one zeroed channel of 256 bins per
    // name, even when the builder then reports failure.
    channels.clear();
    lows.clear();
    highs.clear();
    for (const QString &name : names) {
        channels.append({name, QVector<double>(256, 0.0)});
        lows.append(0);
        highs.append(0);
    }
}

// Row length in bytes that a converted size implies: tight or rounded up to 4 bytes.
int64_t rowBytesFor(int size, int width, int height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0)
        return -1;
    const int64_t tight = int64_t(width) * bytesPerPixel;
    const int64_t padded = (tight + 3) / 4 * 4;
    // For example, width 3, height 2 and 3 bytes per pixel give tight 9 and padded 12. A size of
    // 18 yields 9, a size of 24 yields 12, and any other size yields -1. When tight is already a
    // multiple of 4, both match and tight is returned.
    if (tight * height == size)
        return tight;
    if (padded * height == size)
        return padded;
    return -1;
}

} // namespace

bool imageObject::demosaic(const u8 *mosaic, int width, int height, int bayerIndex, u8 *rgb)
{
    // The packed form assumes mosaic rows width bytes apart and RGB rows width × 3 bytes apart.
    return demosaic(mosaic, width, height, width, bayerIndex, rgb, int64_t(width) * 3);
}

bool imageObject::demosaic(const u8 *mosaic, int64_t mosaicStride, int width, int height, int bayerIndex, u8 *rgb,
                           int64_t rgbStride)
{
    // Strides shorter than one row are rejected before OpenCV sees them.
    if (!mosaic || !rgb || width <= 0 || height <= 0 || mosaicStride < width || rgbStride < int64_t(width) * 3)
        return false;
    try {
        // These Mat headers wrap the caller's memory at the given strides without copying it.
        const cv::Mat in(height, width, CV_8UC1, const_cast<u8 *>(mosaic), size_t(mosaicStride));
        cv::Mat out(height, width, CV_8UC3, rgb, size_t(rgbStride));
        cv::cvtColor(in, out, bayerCode(bayerIndex));
        // cvtColor writes into `out` when size and type already match; make sure it did.
        return out.data == rgb;
    } catch (const cv::Exception &) {
        // OpenCV errors and failed allocations both become false, keeping conversions free of
        // exceptions.
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool imageObject::isDecodableImage(const u8 *data, int size)
{
    QImage image;
    // This runs a full decode, not just a header look, and then discards the image.
    return jpgParse::decodePicture(data, size, &image) == PictureCheck::Decoded;
}

void imageObject::histogramGrayRows(const u8 *pixels, int64_t stride, int width, int height,
                                    QVector<HistogramChannel> &channels, QVector<int> &lows, QVector<int> &highs)
{
    resetChannels(channels, lows, highs, {QStringLiteral("L")});
    // Four partial counts hide the store-to-load delay of runs of one value.
    std::vector<uint32_t> counts(4 * 256, 0);
    // The four tables of 256 counters sit one after another in a single vector.
    uint32_t *c0 = counts.data(), *c1 = c0 + 256, *c2 = c1 + 256, *c3 = c2 + 256;
    for (int y = 0; y < height; ++y) {
        const u8 *row = pixels + int64_t(y) * stride;
        int x = 0;
        // Pixels are unrolled in groups of four, and the 0 to 3 left over in a row go to c0. For
        // example, with width 10, x 0 to 7 spread over the four tables and x 8 and 9 land in c0.
        for (; x + 4 <= width; x += 4) {
            ++c0[row[x]];
            ++c1[row[x + 1]];
            ++c2[row[x + 2]];
            ++c3[row[x + 3]];
        }
        for (; x < width; ++x)
            ++c0[row[x]];
    }
    double *bins = channels[0].bins.data();
    double largest = 0;
    for (int v = 0; v < 256; ++v) {
        bins[v] = double(c0[v]) + c1[v] + c2[v] + c3[v];
        largest = std::max(largest, bins[v]);
    }
    // Only highs receives the tallest bin; lows stay 0 from resetChannels.
    highs[0] = int(largest);
}

void imageObject::histogramRgbRows(const u8 *pixels, int64_t stride, int width, int height,
                                   QVector<HistogramChannel> &channels, QVector<int> &lows, QVector<int> &highs)
{
    resetChannels(channels, lows, highs, {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")});
    std::vector<uint32_t> counts(3 * 256, 0);
    uint32_t *r = counts.data(), *g = r + 256, *b = g + 256;
    for (int y = 0; y < height; ++y) {
        const u8 *p = pixels + int64_t(y) * stride;
        // Pixels are read as R, G, B triples, and any padding past width × 3 at the end of a row
        // is skipped by the stride.
        for (int x = 0; x < width; ++x, p += 3) {
            ++r[p[0]];
            ++g[p[1]];
            ++b[p[2]];
        }
    }
    double largest = 0;
    for (int c = 0; c < 3; ++c) {
        double *bins = channels[c].bins.data();
        const uint32_t *src = counts.data() + 256 * c;
        for (int v = 0; v < 256; ++v) {
            bins[v] = src[v];
            largest = std::max(largest, bins[v]);
        }
    }
    // One scale for the three plots.
    for (int c = 0; c < 3; ++c)
        highs[c] = int(largest);
}

int imageObject::histogramGray(const u8 *pixels, int size, int width, int height,
                               QVector<HistogramChannel> &channels, QVector<int> &lows, QVector<int> &highs)
{
    const int64_t row = rowBytesFor(size, width, height, 1);
    // A null pointer or an impossible size still leaves one empty L channel, so callers get the
    // usual shape along with -1.
    if (!pixels || row < 0) {
        resetChannels(channels, lows, highs, {QStringLiteral("L")});
        return -1;
    }
    histogramGrayRows(pixels, row, width, height, channels, lows, highs);
    return 1;
}

int imageObject::histogramRgb(const u8 *pixels, int size, int width, int height, QVector<HistogramChannel> &channels,
                              QVector<int> &lows, QVector<int> &highs)
{
    const int64_t row = rowBytesFor(size, width, height, 3);
    if (!pixels || row < 0) {
        resetChannels(channels, lows, highs, {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")});
        return -1;
    }
    histogramRgbRows(pixels, row, width, height, channels, lows, highs);
    return 3;
}
