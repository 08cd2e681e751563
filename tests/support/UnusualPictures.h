#pragma once

// Picture files laid out as encoders seldom write them, though their decoders take them:
// a progressive JPEG whose last scan comes again and again, a JPEG whose frame header
// claims another size than its scans hold, a bitmap stored from its top line down. Made
// at run time with Qt alone.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QVector>

#include <cstdint>

namespace UnusualPictures {

// The JPEG with the size in its frame header replaced by width x height (each at most
// 65535): the scan data stays that of the small picture, so a decoder that believes the
// header allocates the claimed size and fills it from nothing. Empty without a frame header.
inline QByteArray withJpegSize(QByteArray jpeg, int width, int height)
{
    for (int i = 2; i + 9 < jpeg.size();) {
        const int marker = uchar(jpeg[i + 1]);
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            return jpeg;
        }
        i += 2 + length;
    }
    return {};
}

// Where each scan (its SOS marker) of an encoder's JPEG starts, and last where its end
// marker is: the segments are followed by their lengths, each scan's coded data to the
// next marker that is no stuffed zero or restart marker.
inline QVector<int> jpegScanStarts(const QByteArray &jpeg)
{
    QVector<int> starts;
    int i = 2;
    while (i + 2 <= jpeg.size() && uchar(jpeg[i]) == 0xFF) {
        const int marker = uchar(jpeg[i + 1]);
        if (marker == 0xD9)
            return starts << i;
        if (i + 4 > jpeg.size())
            break;
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        i += 2 + length;
        if (marker != 0xDA)
            continue;
        starts << i - 2 - length;
        while (i + 1 < jpeg.size()
               && !(uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) != 0 && (uchar(jpeg[i + 1]) & 0xF8) != 0xD0))
            ++i;
    }
    return {};
}

// A picture of width x height whose every pixel differs from its neighbours'.
inline QImage patterned(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7) % 256));
    return image;
}

// A progressive JPEG of `scans` scans: a picture of width x height as the encoder writes
// it (ten scans), then its last scan again up to that count, before the end marker, with
// dataTail after each repeat's coded data. Empty for fewer scans than the encoder wrote.
inline QByteArray progressiveJpeg(int scans, int width = 8, int height = 8, const QByteArray &dataTail = {})
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(patterned(width, height)))
        return {};
    const QVector<int> starts = jpegScanStarts(encoded);
    const int written = starts.size() - 1;
    if (written < 1 || scans < written)
        return {};
    const int end = starts.last();
    const QByteArray last = encoded.mid(starts[written - 1], end - starts[written - 1]) + dataTail;
    QByteArray out = encoded.left(end);
    out.reserve(end + (scans - written) * last.size() + 2);
    for (int i = written; i < scans; ++i)
        out += last;
    return out + encoded.mid(end);
}

// The picture as a 24-bit bitmap stored from its top line down: its height negative in
// the info header, its first line first.
inline QByteArray topDownBmp(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    const int lineBytes = (image.width() * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = uint32_t(lineBytes) * uint32_t(image.height());
    QByteArray out("BM");
    const auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char(value >> (8 * i)));
    };
    put(14 + 40 + pixelBytes, 4); // file size
    put(0, 4);                    // reserved
    put(14 + 40, 4);              // pixel offset
    put(40, 4);                   // info header size
    put(uint32_t(image.width()), 4);
    put(uint32_t(-image.height()), 4);
    put(1, 2);  // planes
    put(24, 2); // bits a pixel
    put(0, 4);  // no compression
    put(pixelBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            out.append(char(line[3 * x + 2]));
            out.append(char(line[3 * x + 1]));
            out.append(char(line[3 * x]));
        }
        out.append(QByteArray(lineBytes - image.width() * 3, '\0'));
    }
    return out;
}

} // namespace UnusualPictures
