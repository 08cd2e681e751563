#include "PictureBounds.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <algorithm>

namespace PictureBounds {

namespace {

// True when width × height is beyond kMaxPixels, found without forming the product.
bool tooManyPixels(int64_t width, int64_t height)
{
    return width > kMaxPixels || height > kMaxPixels || width > kMaxPixels / height;
}

} // namespace

int64_t decodedBytes(int64_t width, int64_t height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0)
        return -1;
    // Headers claim up to 2^31 - 1 a side, and a vector picture any size it likes: the
    // pixel count is bounded first, so the product stays below 2^28 × 2^31.
    if (tooManyPixels(width, height))
        return kTooLarge;
    return width * height * std::max<int64_t>(4, bytesPerPixel);
}

bool fits(int64_t width, int64_t height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0 || tooManyPixels(width, height))
        return false;
    return decodedBytes(width, height, bytesPerPixel) <= kMaxDecodeBytes;
}

Header checkHeader(QImageReader &reader, int64_t *bytes)
{
    if (bytes)
        *bytes = 0;
    if (!reader.canRead())
        return Header::Unreadable;
    // Every plug-in the programs meet reads the size from the header; a picture whose
    // size it can not tell is not decoded, as nothing would bound what it allocates.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return Header::Unreadable;
    const QImage::Format format = reader.imageFormat();
    const int formatBytes =
        format == QImage::Format_Invalid ? 4 : (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    if (bytes)
        *bytes = decodedBytes(size.width(), size.height(), formatBytes);
    return fits(size.width(), size.height(), formatBytes) ? Header::Fits : Header::TooLarge;
}

Header checkFile(const QString &path, int64_t *bytes)
{
    if (bytes)
        *bytes = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Header::Unreadable;
    QImageReader reader(&file);
    return checkHeader(reader, bytes);
}

} // namespace PictureBounds
