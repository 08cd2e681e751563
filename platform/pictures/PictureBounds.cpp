#include "PictureBounds.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <algorithm>

namespace PictureBounds {

int64_t decodedBytes(int64_t width, int64_t height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0)
        return -1;
    // Sizes from headers are at most 2^31 - 1 a side, so the product stays far below
    // 2^63 even at 8 bytes a pixel.
    return width * height * std::max<int64_t>(4, bytesPerPixel);
}

bool fits(int64_t width, int64_t height, int bytesPerPixel)
{
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    return width * height <= kMaxPixels && decodedBytes(width, height, bytesPerPixel) <= kMaxDecodeBytes;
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
