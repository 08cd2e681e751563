#pragma once

// Small picture files whose headers claim pictures that OpenCV's decoders refuse by
// throwing; tests make them at run time.

#include "UnusualPictures.h"

#include <QByteArray>

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <vector>

namespace HostilePictures {

inline void put16le(QByteArray &out, uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void put32le(QByteArray &out, uint32_t v)
{
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// A real 8 x 8 JPEG whose frame header is changed to claim 65500 x 65500.
inline QByteArray hugeJpeg()
{
    std::vector<uchar> encoded;
    cv::imencode(".jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30)), encoded);
    QByteArray bytes(reinterpret_cast<const char *>(encoded.data()), int(encoded.size()));
    for (int i = 0; i + 8 < bytes.size(); ++i)
        if (uchar(bytes[i]) == 0xFF && (uchar(bytes[i + 1]) == 0xC0 || uchar(bytes[i + 1]) == 0xC2)) {
            // FF C0, length (2), precision (1), height (2), width (2), big-endian
            bytes[i + 5] = char(0xFF);
            bytes[i + 6] = char(0xDC);
            bytes[i + 7] = char(0xFF);
            bytes[i + 8] = char(0xDC);
            break;
        }
    return bytes;
}

using UnusualPictures::withJpegSize;

// A real 8 x 8 JPEG whose frame header claims width x height.
inline QByteArray jpegClaiming(int width, int height)
{
    std::vector<uchar> encoded;
    cv::imencode(".jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30)), encoded);
    return withJpegSize(QByteArray(reinterpret_cast<const char *>(encoded.data()), int(encoded.size())), width,
                        height);
}

// CRC-32 of PNG chunks (reflected, polynomial 0xEDB88320).
inline uint32_t pngCrc(const char *data, int size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A real 8 x 8 PNG whose IHDR chunk claims width x height, its checksum made right, so
// that decoders read the header as valid.
inline QByteArray pngClaiming(uint32_t width, uint32_t height)
{
    std::vector<uchar> encoded;
    cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30)), encoded);
    QByteArray png(reinterpret_cast<const char *>(encoded.data()), int(encoded.size()));
    // signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    const uint32_t crc = pngCrc(png.constData() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

// 154 bytes: a 24-bit BMP 2^31 - 1 pixels wide and one line high.
inline QByteArray wideBmp()
{
    QByteArray bytes("BM");
    put32le(bytes, 154);       // file size
    put32le(bytes, 0);         // reserved
    put32le(bytes, 54);        // pixel offset
    put32le(bytes, 40);        // info header size
    put32le(bytes, 0x7FFFFFFF); // width
    put32le(bytes, 1);         // height
    put16le(bytes, 1);         // planes
    put16le(bytes, 24);        // bits per pixel
    put32le(bytes, 0);         // no compression
    put32le(bytes, 0);
    put32le(bytes, 2835);
    put32le(bytes, 2835);
    put32le(bytes, 0);
    put32le(bytes, 0);
    bytes.append(QByteArray(154 - bytes.size(), '\0'));
    return bytes;
}

// 1 KB: a 16-bit PGM of 2147483647 x 2147483647.
inline QByteArray hugePgm()
{
    QByteArray bytes("P5 2147483647 2147483647 65535\n");
    bytes.append(QByteArray(1024 - bytes.size(), '\x7F'));
    return bytes;
}

// A PBM whose first line is followed by a comment that a carriage return ends: read so
// (as OpenCV's decoder reads it) it is side x side; read with the comment running to the
// line feed, it is the 1 x 1 bitmap that follows. With complete, the side x side bits
// follow in full (side * side / 8 bytes, 32 MB for a side of 16000), so that the
// large reading decodes; else a byte.
inline QByteArray pbmBehindACarriageReturn(int side, bool complete = false)
{
    QByteArray bytes = "P4\n#\r" + QByteArray::number(side) + ' ' + QByteArray::number(side) + "\n1 1\n";
    const qint64 rows = complete ? side : 1;
    bytes.append(QByteArray(int(rows * ((side + 7) / 8)), '\x55'));
    return bytes;
}

} // namespace HostilePictures

