#include "SignatureHeader.h"

#include "DeviceBytes.h"
#include "JpegHeader.h"

#include <QFile>
#include <QIODevice>
#include <QSize>

#include <algorithm>
#include <cstring>
#include <limits>

namespace SignatureHeader {

namespace {

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kPngSignatureBytes = 8;
constexpr uint32_t kIhdrBytes = 13;
constexpr int64_t kLargestSide = std::numeric_limits<int>::max(); // what the decoders keep in an int
// cv::imread refuses a side beyond this by throwing, before it allocates (its default
// OPENCV_IO_MAX_IMAGE_WIDTH and _HEIGHT): such a header is read as one the decoder refuses.
constexpr int64_t kDecoderLargestSide = int64_t(1) << 20;

// A bitmap's header lengths: 12 for the oldest, with 16-bit sides; from 36 on, the info
// header and its extensions, whose sides are 32-bit and signed.
constexpr int64_t kBmpCoreHeaderBytes = 12;
constexpr int64_t kBmpInfoHeaderLeast = 36;
constexpr int kBmpFileHeaderBytes = 14;

constexpr int kPnmLargestSample = 65535;

uint32_t be16(const uchar *b)
{
    return uint32_t(b[0]) << 8 | b[1];
}

uint32_t be32(const uchar *b)
{
    return be16(b) << 16 | be16(b + 2);
}

uint32_t le16(const uchar *b)
{
    return uint32_t(b[1]) << 8 | b[0];
}

uint32_t le32(const uchar *b)
{
    return le16(b + 2) << 16 | le16(b);
}

// The space characters of the C locale, as the PNM decoder tells them.
bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// The IHDR chunk, which the PNG decoder requires first.
bool pngPicture(DeviceBytes &in, Picture *picture)
{
    uchar head[kPngSignatureBytes + 8 + kIhdrBytes];
    if (!in.take(int(sizeof head), head) || be32(head + 8) != kIhdrBytes || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const uchar *ihdr = head + 16;
    picture->width = be32(ihdr);
    picture->height = be32(ihdr + 4);
    const int bitDepth = ihdr[8];
    const int colourType = ihdr[9];
    // Grey, grey and alpha, B G R (a palette included, or B G R A with its transparency),
    // and B G R A; 16-bit samples kept as such.
    int channels = 4;
    switch (colourType) {
    case 0:
        channels = 1;
        break;
    case 4:
        channels = 2;
        break;
    case 2:
        channels = 3;
        break;
    default:
        break;
    }
    picture->bytesPerPixel = channels * (bitDepth == 16 ? 2 : 1);
    return true;
}

// The first frame header and the scans after it, walked as the JPEG decoder walks them.
bool jpegPicture(DeviceBytes &in, Picture *picture)
{
    JpegHeader::Frame frame;
    if (!JpegHeader::read(in, &frame))
        return false;
    picture->width = frame.width;
    picture->height = frame.height;
    picture->bytesPerPixel = 3;
    picture->scans = frame.scans;
    return true;
}

// The bitmap's file header, then its own header's sides; lines stored from the top have a
// negative height.
bool bmpPicture(DeviceBytes &in, Picture *picture)
{
    uchar head[kBmpFileHeaderBytes + 12];
    if (!in.take(int(sizeof head), head))
        return false;
    const uchar *info = head + kBmpFileHeaderBytes;
    const int64_t headerBytes = le32(info);
    if (headerBytes == kBmpCoreHeaderBytes) {
        picture->width = le16(info + 4);
        picture->height = le16(info + 6);
    } else if (headerBytes >= kBmpInfoHeaderLeast) {
        picture->width = int32_t(le32(info + 4));
        picture->height = PictureBounds::bitmapLines(int32_t(le32(info + 8)));
    } else {
        return false;
    }
    picture->bytesPerPixel = 4;
    return true;
}

// A number of a PNM header as its decoder reads one: spaces are stepped over, and a
// comment from '#' to the next line feed or carriage return; the digits end at the
// first other byte, which is taken with them. -1 for anything else, or a number beyond
// an int.
int64_t pnmNumber(DeviceBytes &in)
{
    int c = in.next();
    while (!isDigit(c)) {
        if (c == '#') {
            do
                c = in.next();
            while (c >= 0 && c != '\n' && c != '\r');
            if (c < 0)
                return -1;
            c = in.next();
        } else if (isSpace(c)) {
            while (isSpace(c))
                c = in.next();
        } else {
            return -1;
        }
    }
    int64_t value = 0;
    do {
        value = value * 10 + (c - '0');
        if (value > kLargestSide)
            return -1;
        c = in.next();
    } while (isDigit(c));
    return value;
}

bool pnmPicture(DeviceBytes &in, Picture *picture)
{
    uchar magic[2];
    if (!in.take(2, magic) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
        return false;
    const bool bitmap = magic[1] == '1' || magic[1] == '4';
    const int channels = magic[1] == '3' || magic[1] == '6' ? 3 : 1;
    picture->width = pnmNumber(in);
    picture->height = pnmNumber(in);
    int64_t largest = 1;
    if (!bitmap)
        largest = pnmNumber(in);
    if (picture->width < 0 || picture->height < 0 || largest < 1 || largest > kPnmLargestSample)
        return false;
    picture->bytesPerPixel = channels * (largest > 255 ? 2 : 1);
    return true;
}

} // namespace

Format formatOf(const char *head, int size)
{
    const auto starts = [&](const char *with, int n) { return size >= n && std::memcmp(head, with, size_t(n)) == 0; };
    if (starts("BM", 2))
        return Format::Bmp;
    if (starts("\xFF\xD8\xFF", 3))
        return Format::Jpeg;
    if (size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && isSpace(uchar(head[2])))
        return Format::Pnm;
    if (starts(kPngSignature, kPngSignatureBytes))
        return Format::Png;
    return Format::Unknown;
}

bool read(QIODevice &device, Picture *picture)
{
    *picture = Picture();
    if (device.isSequential() || !device.isOpen())
        return false;
    const qint64 was = device.pos();
    const QByteArray head = device.peek(kPngSignatureBytes);
    Picture out;
    out.format = formatOf(head.constData(), head.size());
    DeviceBytes in(device, was);
    bool ok = false;
    switch (out.format) {
    case Format::Bmp:
        ok = bmpPicture(in, &out);
        break;
    case Format::Jpeg:
        ok = jpegPicture(in, &out);
        break;
    case Format::Pnm:
        ok = pnmPicture(in, &out);
        break;
    case Format::Png:
        ok = pngPicture(in, &out);
        break;
    case Format::Unknown:
        break;
    }
    device.seek(was);
    if (!ok || out.width <= 0 || out.height <= 0 || out.width > kDecoderLargestSide
        || out.height > kDecoderLargestSide)
        return false;
    *picture = out;
    return true;
}

PictureBounds::Header check(QIODevice &device, int64_t *bytes, QSize *size)
{
    if (bytes)
        *bytes = 0;
    if (size)
        *size = QSize();
    Picture picture;
    if (!read(device, &picture))
        return PictureBounds::Header::Unreadable;
    if (bytes)
        *bytes = PictureBounds::decodedBytes(picture.width, picture.height, picture.bytesPerPixel);
    if (size)
        *size = QSize(int(picture.width), int(picture.height));
    if (!PictureBounds::fits(picture.width, picture.height, picture.bytesPerPixel))
        return PictureBounds::Header::TooLarge;
    return picture.scans > PictureBounds::kMaxJpegScans ? PictureBounds::Header::TooManyScans
                                                        : PictureBounds::Header::Fits;
}

PictureBounds::Header checkFile(const QString &path, int64_t *bytes, QSize *size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (bytes)
            *bytes = 0;
        if (size)
            *size = QSize();
        return PictureBounds::Header::Unreadable;
    }
    return check(file, bytes, size);
}

} // namespace SignatureHeader
