#pragma once

// Small picture files that wrap another picture: an icon or cursor file whose directory
// lists a small picture while the entry holds a picture whose own header claims a large
// one, and a compressed SVG. Made at run time with Qt alone; the claimed pictures are
// never there, only their headers.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cstdint>

namespace WrappedPictures {

// CRC-32 as PNG chunks and gzip streams use it (reflected, polynomial 0xEDB88320).
inline uint32_t crc32(const QByteArray &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void putLe(QByteArray &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return out + crc;
}

// 57 bytes: a PNG of width x height RGB pixels of bitDepth bits a sample, without any
// pixel data (its IHDR and IEND chunks only, their checksums right).
inline QByteArray pngHeaderClaiming(uint32_t width, uint32_t height, int bitDepth = 8)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = char(bitDepth);
    ihdr[9] = 2; // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IEND", QByteArray());
}

// The 40-byte info header of an icon's bitmap of width x height pixels (its height
// counted twice, for the mask), 32 bits a pixel, without pixel data.
inline QByteArray iconBitmapHeaderClaiming(int32_t width, int32_t height)
{
    QByteArray out;
    putLe(out, 40, 4);
    putLe(out, uint32_t(width), 4);
    putLe(out, uint32_t(height) * 2, 4);
    putLe(out, 1, 2);  // planes
    putLe(out, 32, 2); // bits a pixel
    out.append(QByteArray(24, '\0'));
    return out;
}

// An icon (type 1) or cursor (type 2) file of one entry per picture, each listed in the
// directory as listedSide x listedSide (0 stands for 256), its bytes after the directory.
inline QByteArray iconHolding(const QList<QByteArray> &pictures, int listedSide = 16, int type = 1)
{
    QByteArray out;
    putLe(out, 0, 2);
    putLe(out, uint32_t(type), 2);
    putLe(out, uint32_t(pictures.size()), 2);
    uint32_t offset = uint32_t(6 + 16 * pictures.size());
    for (const QByteArray &picture : pictures) {
        out.append(char(listedSide));
        out.append(char(listedSide));
        out.append(QByteArray(2, '\0')); // colours, reserved
        putLe(out, 1, 2);                // planes (a cursor's hot spot x)
        putLe(out, 32, 2);               // bits a pixel (a cursor's hot spot y)
        putLe(out, uint32_t(picture.size()), 4);
        putLe(out, offset, 4);
        offset += uint32_t(picture.size());
    }
    for (const QByteArray &picture : pictures)
        out += picture;
    return out;
}

// The bytes as a gzip stream, as a compressed SVG is stored.
inline QByteArray gzipped(const QByteArray &bytes)
{
    // qCompress gives a 4-byte length, a 2-byte zlib header, the deflate stream and a
    // 4-byte checksum: the deflate stream is what gzip wraps.
    const QByteArray zlib = qCompress(bytes, 9);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
    out += zlib.mid(6, zlib.size() - 10);
    putLe(out, crc32(bytes), 4);
    putLe(out, uint32_t(bytes.size()), 4);
    return out;
}

// A compressed SVG of side x side whose text is padded to `bytes` bytes before it is
// compressed.
inline QByteArray svgzOf(int side, int bytes)
{
    QByteArray svg = QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + QByteArray::number(side)
                     + "\" height=\"" + QByteArray::number(side) + "\"><rect width=\"4\" height=\"4\"/><!--";
    svg += QByteArray(qMax(0, bytes - svg.size() - 9), ' ') + "--></svg>";
    return gzipped(svg);
}

} // namespace WrappedPictures
