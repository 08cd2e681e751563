#include "IconDirectory.h"

#include <QIODevice>

#include <algorithm>
#include <iterator>
#include <limits>

namespace IconDirectory {

namespace {

constexpr qint64 kDirectoryHeaderBytes = 6; // reserved, type, count
constexpr qint64 kEntryBytes = 16;          // one directory entry
constexpr int kDirectorySideOfZero = 256;   // a side of 0 in the directory stands for 256
constexpr qint64 kPngHeadBytes = 25;        // signature, IHDR length and type, width, height, bit depth
constexpr qint64 kCoreHeaderBytes = 12;     // the oldest bitmap header: 16-bit sides
constexpr qint64 kInfoHeaderBytes = 40;     // a bitmap info header: 32-bit sides
// The lengths of the info header and of its later extensions, which start alike.
constexpr uint32_t kInfoHeaderLengths[] = {40, 52, 56, 64, 108, 124};
constexpr int kPngSixteenBitsBytesPerPixel = 8;

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

uint32_t le16(const QByteArray &b, int at)
{
    return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8;
}

uint32_t le32(const QByteArray &b, int at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

uint32_t be32(const QByteArray &b, int at)
{
    return uint32_t(uchar(b[at])) << 24 | uint32_t(uchar(b[at + 1])) << 16 | uint32_t(uchar(b[at + 2])) << 8
           | uint32_t(uchar(b[at + 3]));
}

// Exactly n bytes at `at`, or empty.
QByteArray bytesAt(QIODevice &device, qint64 at, qint64 n)
{
    if (!device.seek(at))
        return QByteArray();
    const QByteArray out = device.read(n);
    return out.size() == n ? out : QByteArray();
}

// The size a PNG's IHDR chunk gives; false when it is not there or a side is 0 or beyond
// what the format allows (2^31 - 1).
bool pngEntry(const QByteArray &head, Entry *entry)
{
    if (head.size() < kPngHeadBytes || !head.startsWith(QByteArray(kPngSignature, 8)) || head.mid(12, 4) != "IHDR")
        return false;
    const uint32_t width = be32(head, 16);
    const uint32_t height = be32(head, 20);
    const uint32_t largest = uint32_t(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > largest || height > largest)
        return false;
    entry->width = int(width);
    entry->height = int(height);
    entry->bytesPerPixel = uchar(head[24]) == 16 ? kPngSixteenBitsBytesPerPixel : 4;
    return true;
}

// The size a bitmap header gives; its height counts the picture's lines and as many lines
// of the mask below them. False for a header of a length no bitmap header has, or a side
// that is not positive.
bool bitmapEntry(const QByteArray &head, Entry *entry)
{
    if (head.size() < kCoreHeaderBytes)
        return false;
    const uint32_t headerBytes = le32(head, 0);
    int64_t width = 0;
    int64_t height = 0;
    if (headerBytes == kCoreHeaderBytes) {
        width = le16(head, 4);
        height = le16(head, 6);
    } else if (std::find(std::begin(kInfoHeaderLengths), std::end(kInfoHeaderLengths), headerBytes)
                   != std::end(kInfoHeaderLengths)
               && head.size() >= kInfoHeaderBytes) {
        width = int32_t(le32(head, 4));
        height = int32_t(le32(head, 8));
        height = height < 0 ? -height : height; // lines stored from the top
    } else {
        return false;
    }
    height = (height + 1) / 2;
    if (width <= 0 || height <= 0)
        return false;
    entry->width = int(width);
    entry->height = int(height);
    entry->bytesPerPixel = 4;
    return true;
}

// The entries of the directory at `start`, whose file has `available` bytes from there.
bool readDirectory(QIODevice &device, qint64 start, qint64 available, QVector<Entry> *entries)
{
    const QByteArray header = bytesAt(device, start, kDirectoryHeaderBytes);
    if (!looksLikeIcon(header))
        return false;
    const qint64 count = le16(header, 4);
    if (count == 0 || kDirectoryHeaderBytes + count * kEntryBytes > available)
        return false;
    const QByteArray directory = bytesAt(device, start + kDirectoryHeaderBytes, count * kEntryBytes);
    if (directory.isEmpty())
        return false;
    for (int i = 0; i < int(count); ++i) {
        const int at = i * int(kEntryBytes);
        const qint64 bytes = le32(directory, at + 8);
        const qint64 offset = le32(directory, at + 12);
        // Both are below 2^32: their sum is formed in 64 bits without overflow.
        if (offset + bytes > available)
            return false;
        const QByteArray head = bytesAt(device, start + offset, std::min(bytes, kInfoHeaderBytes));
        Entry own;
        if (head.isEmpty() || !(pngEntry(head, &own) || bitmapEntry(head, &own)))
            return false;
        const int listedWidth = uchar(directory[at]) ? uchar(directory[at]) : kDirectorySideOfZero;
        const int listedHeight = uchar(directory[at + 1]) ? uchar(directory[at + 1]) : kDirectorySideOfZero;
        own.width = std::max(own.width, listedWidth);
        own.height = std::max(own.height, listedHeight);
        entries->append(own);
    }
    return true;
}

} // namespace

bool looksLikeIcon(const QByteArray &head)
{
    if (head.size() < 4 || head[0] != 0 || head[1] != 0)
        return false;
    const uint32_t type = le16(head, 2);
    return type == 1 || type == 2;
}

bool readEntries(QIODevice &device, qint64 start, QVector<Entry> *entries)
{
    entries->clear();
    if (device.isSequential() || start < 0)
        return false;
    const qint64 was = device.pos();
    const bool ok = readDirectory(device, start, device.size() - start, entries);
    device.seek(was);
    if (!ok)
        entries->clear();
    return ok;
}

} // namespace IconDirectory
