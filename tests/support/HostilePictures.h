#pragma once

// Small picture files whose headers claim pictures that OpenCV's decoders refuse by
// throwing; tests make them at run time.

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

} // namespace HostilePictures

