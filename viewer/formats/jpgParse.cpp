/*
 * Loads any picture that Qt's image readers decode and keeps it as packed R, G, B bytes, width × 3
 * per row. Every decode goes through decodePicture(QIODevice*), which checks the header against
 * PictureBounds before the reader allocates; the loaders for bytes and files only wrap their input
 * in a device. loadFromImage copies the decoded rows into a buffer from allocBuffer and sets the
 * size last. renderInto writes RGB or gray rows at any stride, and convertTo calls it with each
 * row rounded up to 4 bytes.
 */
#include "jpgParse.h"

#include "RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

jpgParse::jpgParse(const QString &path)
    : imageObject(path, kKindDecoded)
{
}

bool jpgParse::loadFromImage(const QImage &image)
{
    if (image.isNull())
        return false;
    const int64_t pixels = int64_t(image.width()) * image.height();
    // The pixel limit is checked before any conversion or allocation; kMaxPixels keeps width ×
    // height × 3 within an int.
    if (pixels <= 0 || pixels > kMaxPixels)
        return false;
    const int w = image.width(), h = image.height();
    // The formats the decoders give are read as they are; any other is converted once.
    // Alpha is dropped, not blended: the colour each pixel stores.
    QImage argb;
    const QImage *source = &image;
    // The four formats that readsDirectly accepts are read in place; any other format, such as
    // indexed, is converted once to ARGB32.
    if (!readsDirectly(image.format())) {
        argb = image.convertToFormat(QImage::Format_ARGB32);
        if (argb.isNull())
            return false;
        source = &argb;
    }
    u8 *rgb = allocBuffer(int(pixels * 3));
    if (!rgb)
        return false;
    for (int y = 0; y < h; ++y) {
        // Output rows are packed with no padding, which the length checks elsewhere rely on.
        u8 *dst = rgb + int64_t(y) * w * 3;
        const uchar *line = source->constScanLine(y);
        if (source->format() == QImage::Format_RGB888) {
            std::memcpy(dst, line, size_t(w) * 3);
        } else if (source->format() == QImage::Format_Grayscale8) {
            for (int x = 0; x < w; ++x)
                dst[3 * x + 0] = dst[3 * x + 1] = dst[3 * x + 2] = line[x];
        } else {
            // RGB32 and ARGB32 both store one QRgb per pixel, so the same path serves both, and
            // alpha is read but ignored.
            const QRgb *src = reinterpret_cast<const QRgb *>(line);
            for (int x = 0; x < w; ++x) {
                dst[3 * x + 0] = u8(qRed(src[x]));
                dst[3 * x + 1] = u8(qGreen(src[x]));
                dst[3 * x + 2] = u8(qBlue(src[x]));
            }
        }
    }
    // The size is set only after every row is written, so an early failure leaves the old width
    // and height.
    mWidth = w;
    mHeight = h;
    return true;
}

PictureCheck jpgParse::decodePicture(QIODevice *device, QImage *image)
{
    *image = QImage();
    QImageReader reader(device);
    // Only the header is read at this point: the size, pixel format and JPEG scan count are
    // checked before read() allocates anything.
    switch (PictureBounds::checkHeader(reader)) {
    case PictureBounds::Header::Unreadable:
        return PictureCheck::NotAPicture;
    case PictureBounds::Header::TooLarge:
    case PictureBounds::Header::TooManyScans:
        return PictureCheck::TooLarge;
    case PictureBounds::Header::Fits:
        break;
    }
    QImage decoded;
    // A header that fits but then fails to decode is reported as NotAPicture rather than TooLarge.
    if (!reader.read(&decoded) || decoded.isNull())
        return PictureCheck::NotAPicture;
    *image = decoded;
    return PictureCheck::Decoded;
}

bool jpgParse::readsDirectly(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 || format == QImage::Format_RGB888
           || format == QImage::Format_Grayscale8;
}

PictureLoadCost jpgParse::loadCost(int64_t pixels, int64_t decodedBytes, bool convertedFirst, int64_t fileBytes)
{
    PictureLoadCost cost;
    // Out-of-range inputs return the zero cost.
    if (pixels <= 0 || pixels > kMaxPixels || decodedBytes <= 0 || decodedBytes > kMaxDecodeBytes)
        return cost;
    cost.held = 3 * pixels;
    // For example, 1,000,000 pixels with 4,000,000 decoded bytes, converted first, from a
    // 500,000-byte file give held 3,000,000, converting 7,000,000 and peak 4,000,000 + 7,000,000 =
    // 11,000,000.
    const int64_t converting = cost.held + (convertedFirst ? 4 * pixels : 0);
    // The file's bytes and the conversion stage never overlap, so only the larger of the two is
    // added to the decoder output; a negative file size counts as 0.
    cost.peak = decodedBytes + std::max<int64_t>(std::max<int64_t>(0, fileBytes), converting);
    return cost;
}

PictureCheck jpgParse::decodePicture(const u8 *data, int size, QImage *image)
{
    *image = QImage();
    if (!data || size <= 0)
        return PictureCheck::NotAPicture;
    // fromRawData wraps the caller's bytes without copying them, and they outlive the buffer
    // because decoding finishes within this call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), size);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return PictureCheck::NotAPicture;
    return decodePicture(&buffer, image);
}

bool jpgParse::loadFromMemory(const u8 *data, int size)
{
    QImage image;
    if (decodePicture(data, size, &image) != PictureCheck::Decoded)
        return false;
    return loadFromImage(image);
}

bool jpgParse::parseBuffer()
{
    QImage image;
    // After the decode, loadFromImage's allocBuffer turns the same buffer from the file's bytes
    // into the pixels.
    if (decodePicture(mBuffer, mLength, &image) != PictureCheck::Decoded)
        return false;
    return loadFromImage(image);
}

bool jpgParse::loadFromFile()
{
    RegularFile picture(mFileName); // a pipe at the name is refused, not waited on
    QImage image;
    if (!picture.file() || decodePicture(picture.file(), &image) != PictureCheck::Decoded)
        return false;
    return loadFromImage(image);
}

QVector<int> jpgParse::supportedFrames() const
{
    // Only kFrameNone is offered, so supportsFrame accepts only 0 and the frame argument is
    // ignored elsewhere.
    return {kFrameNone};
}

QVector<double> jpgParse::getRawHistogram(int, int binCount, int *maxCount)
{
    // At least 256 bins are needed because grayOf yields 0 to 255, and the buffer must hold
    // exactly the packed pixels; otherwise the result is empty.
    if (binCount < 256 || !mBuffer || int64_t(mLength) != int64_t(mWidth) * mHeight * 3)
        return {};
    QVector<double> bins(binCount, 0.0);
    const int64_t pixels = int64_t(mWidth) * mHeight;
    for (int64_t i = 0; i < pixels; ++i)
        bins[grayOf(mBuffer + 3 * i)] += 1.0;
    if (maxCount)
        *maxCount = int(*std::max_element(bins.cbegin(), bins.cend()));
    return bins;
}

int jpgParse::renderInto(u8 *dst, int64_t dstStride, int type, int)
{
    // The length check makes sure the buffer holds width × height packed pixels before any row is
    // read.
    if (!dst || !mBuffer || !sizeConvertible() || int64_t(mLength) != int64_t(mWidth) * mHeight * 3)
        return -1;
    const int64_t rowBytes = int64_t(mWidth) * 3;
    if (type == kTypeRgb) {
        if (dstStride < rowBytes)
            return -1;
        // Because the buffer is packed, matching strides let a single copy cover every row.
        if (dstStride == rowBytes) {
            std::memcpy(dst, mBuffer, size_t(mLength));
            return 0;
        }
        for (int y = 0; y < mHeight; ++y)
            std::memcpy(dst + y * dstStride, mBuffer + y * rowBytes, size_t(rowBytes));
        return 0;
    }
    // kTypeAny is rendered as gray.
    if (type == kTypeGray || type == kTypeAny) {
        if (dstStride < mWidth)
            return -1;
        for (int y = 0; y < mHeight; ++y) {
            const u8 *src = mBuffer + y * rowBytes;
            u8 *out = dst + y * dstStride;
            for (int x = 0; x < mWidth; ++x)
                out[x] = grayOf(src + 3 * x);
        }
        return 0;
    }
    return -1;
}

int jpgParse::convertTo(u8 *dst, int dstLen, int type, int frameMask)
{
    if (!supportsType(type) || !sizeConvertible())
        return -1;
    // For example, RGB at width 5 gives 15 bytes rounded up to 16 per row, while gray at width 5
    // gives 5 rounded up to 8.
    const int64_t row = type == kTypeRgb ? (int64_t(mWidth) * 3 + 3) / 4 * 4 : (int64_t(mWidth) + 3) / 4 * 4;
    const int64_t size = row * mHeight;
    if (size > INT32_MAX)
        return -1;
    // A null destination only asks for the byte count.
    if (!dst)
        return int(size);
    if (dstLen < size)
        return -1;
    return renderInto(dst, row, type, frameMask) == 0 ? int(size) : -1;
}
