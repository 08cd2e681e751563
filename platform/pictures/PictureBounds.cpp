#include "PictureBounds.h"

#include "DeviceBytes.h"
#include "IconDirectory.h"
#include "JpegHeader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QVector>

#include <algorithm>
#include <limits>

namespace PictureBounds {

namespace {

// The formats whose decoder makes the one picture that the size the reader gives
// describes, as Qt's plug-ins read them: the size comes from the header of what is
// decoded (an SVG's from its outer element, rendered at that size). Not a GIF: its
// reader gives the first frame's size when the logical screen is more than ten times
// larger, while its decoder allocates the screen.
const char *const kSizedByTheirHeader[] = {"png", "jpeg", "jpg", "bmp", "pbm", "pgm",
                                           "ppm", "xbm", "xpm", "svg"};

// The bytes a picture starts with that mark it as a compressed stream: a compressed SVG
// is inflated whole before its size is known.
const char kGzipMagic[] = "\x1f\x8b";

// ICO and CUR decode ARGB pixels, and a PNG entry through the PNG decoder.
constexpr int kIconBytesPerPixel = 4;

// A GIF decodes to 32-bit pixels.
constexpr int kGifBytesPerPixel = 4;
constexpr int kGifHeaderBytes = 13;            // signature, logical screen, flags, background, aspect
constexpr int kGifDescriptorBytes = 9;       // an image's left, top, width, height and flags
constexpr uchar kGifColourTableFlag = 0x80;    // in the screen's or an image's flags
constexpr uchar kGifExtension = 0x21;          // then a label and data blocks
constexpr uchar kGifImage = 0x2C;              // then an image descriptor
// The blocks read before the first image is given up on: each is at least a byte, so no
// file of the viewer's size has as many.
constexpr int kGifMostBlocks = 1 << 24;

bool sizedByTheirHeader(const QByteArray &format)
{
    for (const char *name : kSizedByTheirHeader)
        if (format == name)
            return true;
    return false;
}

// The most bytes peeked ahead on a sequential device.
constexpr qint64 kSequentialLook = qint64(1) << 20;

// Up to n bytes at `at` of device, read without moving it. A sequential device is peeked,
// `at` counted from where it stands, and no further than kSequentialLook.
QByteArray headAt(QIODevice &device, qint64 at, qint64 n)
{
    if (device.isSequential())
        return at < 0 || at + n > kSequentialLook ? QByteArray() : device.peek(at + n).mid(int(at));
    const qint64 was = device.pos();
    QByteArray out;
    if (device.seek(at))
        out = device.read(n);
    device.seek(was);
    return out;
}

uint32_t le16(const uchar *b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8;
}

// The picture a GIF decoder makes of the bytes from `start` on: its logical screen, or,
// in a direction where the screen is 0, the first image's reach (left + width). Both are
// taken, the larger in each direction, so the screen bounds it whatever the reader's own
// guess at the size. Only the first image is decoded, and it is drawn into that picture.
// False when no image descriptor is found before the end or the trailer.
bool gifPicture(DeviceBytes &in, int64_t *width, int64_t *height)
{
    uchar head[kGifHeaderBytes];
    if (!in.take(int(kGifHeaderBytes), head)
        || !(std::equal(head, head + 6, "GIF87a") || std::equal(head, head + 6, "GIF89a")))
        return false;
    const int64_t screenWidth = le16(head + 6);
    const int64_t screenHeight = le16(head + 8);
    const uchar flags = head[10];
    if (flags & kGifColourTableFlag)
        in.skip(3 * (qint64(2) << (flags & 7)));
    for (int blocks = 0; blocks < kGifMostBlocks; ++blocks) {
        const int kind = in.next();
        if (kind == kGifImage) {
            uchar descriptor[kGifDescriptorBytes];
            if (!in.take(int(kGifDescriptorBytes), descriptor))
                return false;
            *width = std::max<int64_t>(screenWidth, int64_t(le16(descriptor)) + le16(descriptor + 4));
            *height = std::max<int64_t>(screenHeight, int64_t(le16(descriptor + 2)) + le16(descriptor + 6));
            return true;
        }
        if (kind != kGifExtension || in.next() < 0)
            return false; // the end, the trailer, or a block the decoder does not know
        // The extension's data blocks, each led by its length, up to one of length 0.
        for (;; ++blocks) {
            const int length = in.next();
            if (length < 0 || blocks >= kGifMostBlocks)
                return false;
            if (length == 0)
                break;
            in.skip(length);
        }
    }
    return false;
}

// Walks the bytes of device from `start` on with walk, which takes them as DeviceBytes;
// the device is left where it was. A sequential device is walked as far as it can be
// peeked.
template <typename Walk>
bool walkBytes(QIODevice &device, qint64 start, Walk walk)
{
    if (device.isSequential()) {
        QByteArray ahead = device.peek(kSequentialLook);
        QBuffer buffer(&ahead);
        buffer.open(QIODevice::ReadOnly);
        DeviceBytes in(buffer, 0);
        return walk(in);
    }
    const qint64 was = device.pos();
    DeviceBytes in(device, start);
    const bool found = walk(in);
    device.seek(was);
    return found;
}

// The scans of the JPEG at `start` of device, which is left where it was; false when its
// markers can not be walked to a frame header, or, on a sequential device, to the end
// of the picture: scans beyond what can be peeked are not counted.
bool jpegScans(QIODevice &device, qint64 start, int64_t *scans)
{
    JpegHeader::Frame frame;
    if (!walkBytes(device, start, [&](DeviceBytes &in) { return JpegHeader::read(in, &frame); }))
        return false;
    if (frame.cut && device.isSequential())
        return false;
    *scans = frame.scans;
    return true;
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
    // The format the reader has chosen, by the file's name or by its bytes, is the one that
    // decodes: its header is what counts, whatever another format would make of the
    // first bytes (an icon directory in front of an XBM's text, say).
    const QByteArray format = reader.format().toLower();
    if (format == "ico" || format == "cur")
        return checkIcon(*device, start, bytes, size);
    if (format == "gif") {
        int64_t width = 0;
        int64_t height = 0;
        if (!walkBytes(*device, start, [&](DeviceBytes &in) { return gifPicture(in, &width, &height); })
            || width <= 0 || height <= 0)
            return Header::Unreadable;
        if (bytes)
            *bytes = decodedBytes(width, height, kGifBytesPerPixel);
        if (size)
            *size = QSize(int(width), int(height)); // each side below 2^17
        return fits(width, height, kGifBytesPerPixel) ? Header::Fits : Header::TooLarge;
    }
    const QByteArray head = headAt(*device, start, 4);
    if (head.startsWith(QByteArray(kGzipMagic, 2)) || !sizedByTheirHeader(format))
        return Header::Unreadable;
    // A picture whose size the plug-in can not tell is not decoded, as nothing would
    // bound what it allocates. A bitmap stored from the top down gives a negative height.
    const QSize claimed = reader.size();
    const int64_t width = claimed.width();
    const int64_t height = format == "bmp" ? bitmapLines(claimed.height()) : claimed.height();
    if (width <= 0 || height <= 0 || height > std::numeric_limits<int>::max())
        return Header::Unreadable;
    const QImage::Format pixels = reader.imageFormat();
    const int formatBytes =
        pixels == QImage::Format_Invalid ? 4 : (QImage::toPixelFormat(pixels).bitsPerPixel() + 7) / 8;
    Header out = fits(width, height, formatBytes) ? Header::Fits : Header::TooLarge;
    // A JPEG's decoder goes over the picture once a scan: their count bounds its time.
    if (out == Header::Fits && (format == "jpeg" || format == "jpg")) {
        int64_t scans = 0;
        if (!jpegScans(*device, start, &scans))
            return Header::Unreadable;
        if (scans > kMaxJpegScans)
            out = Header::TooManyScans;
    }
    if (bytes)
        *bytes = decodedBytes(width, height, formatBytes);
    if (size)
        *size = QSize(int(width), int(height));
    return out;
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
