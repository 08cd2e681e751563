#include "PictureBounds.h"

#include "IconDirectory.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QVector>

#include <algorithm>

namespace PictureBounds {

namespace {

// The formats whose decoder makes the one picture that the size the reader gives
// describes, as Qt's plug-ins read them: the size comes from the header of what is
// decoded (a GIF's from its logical screen, which every frame is drawn into; an SVG's
// from its outer element, rendered at that size).
const char *const kSizedByTheirHeader[] = {"png", "jpeg", "jpg", "bmp", "gif", "pbm",
                                           "pgm", "ppm", "xbm", "xpm", "svg"};

// The bytes a picture starts with that mark it as a compressed stream: a compressed SVG
// is inflated whole before its size is known.
const char kGzipMagic[] = "\x1f\x8b";

// ICO and CUR decode ARGB pixels, and a PNG entry through the PNG decoder.
constexpr int kIconBytesPerPixel = 4;

bool sizedByTheirHeader(const QByteArray &format)
{
    for (const char *name : kSizedByTheirHeader)
        if (format == name)
            return true;
    return false;
}

// Up to n bytes at `at` of device, read without moving it (peeked when it is sequential).
QByteArray headAt(QIODevice &device, qint64 at, qint64 n)
{
    if (device.isSequential())
        return device.peek(n);
    const qint64 was = device.pos();
    QByteArray out;
    if (device.seek(at))
        out = device.read(n);
    device.seek(was);
    return out;
}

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

namespace {

// The largest picture of an icon or cursor file whose directory is at `start` of device:
// every entry is looked at, as a reader may be asked for any of them.
Header checkIcon(QIODevice &device, qint64 start, int64_t *bytes, QSize *size)
{
    QVector<IconDirectory::Entry> entries;
    if (!IconDirectory::readEntries(device, start, &entries))
        return Header::Unreadable;
    Header out = Header::Fits;
    int64_t largest = 0;
    for (const IconDirectory::Entry &entry : qAsConst(entries)) {
        const int perPixel = std::max(kIconBytesPerPixel, entry.bytesPerPixel);
        const int64_t entryBytes = decodedBytes(entry.width, entry.height, perPixel);
        if (!fits(entry.width, entry.height, perPixel))
            out = Header::TooLarge;
        if (entryBytes > largest) {
            largest = entryBytes;
            if (size)
                *size = QSize(entry.width, entry.height);
        }
    }
    if (bytes)
        *bytes = largest;
    return out;
}

} // namespace

Header checkHeader(QImageReader &reader, int64_t *bytes, QSize *size)
{
    if (bytes)
        *bytes = 0;
    if (size)
        *size = QSize();
    // The reader reads the picture from where its device stands when it is handed over
    // open; a device it opens itself (a file name) from the start.
    QIODevice *device = reader.device();
    const qint64 start = device && device->isOpen() && !device->isSequential() ? device->pos() : 0;
    if (!reader.canRead() || !(device = reader.device()))
        return Header::Unreadable;
    // The bytes decide whether the file wraps its pictures: the reader's format name is
    // not always set for an icon file.
    const QByteArray head = headAt(*device, start, 4);
    const QByteArray format = reader.format().toLower();
    if (IconDirectory::looksLikeIcon(head) || format == "ico" || format == "cur")
        return checkIcon(*device, start, bytes, size);
    if (head.startsWith(QByteArray(kGzipMagic, 2)) || !sizedByTheirHeader(format))
        return Header::Unreadable;
    // A picture whose size the plug-in can not tell is not decoded, as nothing would
    // bound what it allocates.
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty())
        return Header::Unreadable;
    const QImage::Format pixels = reader.imageFormat();
    const int formatBytes =
        pixels == QImage::Format_Invalid ? 4 : (QImage::toPixelFormat(pixels).bitsPerPixel() + 7) / 8;
    if (bytes)
        *bytes = decodedBytes(claimed.width(), claimed.height(), formatBytes);
    if (size)
        *size = claimed;
    return fits(claimed.width(), claimed.height(), formatBytes) ? Header::Fits : Header::TooLarge;
}

Header checkFile(const QString &path, int64_t *bytes, QSize *size)
{
    if (bytes)
        *bytes = 0;
    if (size)
        *size = QSize();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Header::Unreadable;
    QImageReader reader(&file);
    return checkHeader(reader, bytes, size);
}

} // namespace PictureBounds
