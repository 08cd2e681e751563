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

// A GIF whose logical screen is screenWidth x screenHeight and whose one image is
// width x height at (left, top), its first pixel of colour 1 of a two-colour table,
// (30, 60, 90): 35 bytes
// for a 1 x 1 image. With a comment, a comment extension of that text comes before the
// image.
inline QByteArray gifOfScreen(int screenWidth, int screenHeight, int width = 1, int height = 1, int left = 0,
                              int top = 0, const QByteArray &comment = QByteArray())
{
    QByteArray out("GIF89a");
    putLe(out, uint32_t(screenWidth), 2);
    putLe(out, uint32_t(screenHeight), 2);
    out.append(char(0x80));                   // a global colour table of 2 colours
    out.append(QByteArray(2, '\0'));          // background, aspect
    out.append(QByteArray("\xff\xff\xff\x1e\x3c\x5a", 6)); // the table
    if (!comment.isEmpty()) {
        out.append("\x21\xfe", 2);
        for (int at = 0; at < comment.size(); at += 255) {
            const QByteArray block = comment.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append('\0');
    }
    out.append(',');
    putLe(out, uint32_t(left), 2);
    putLe(out, uint32_t(top), 2);
    putLe(out, uint32_t(width), 2);
    putLe(out, uint32_t(height), 2);
    out.append('\0');                          // no local table, not interlaced
    out.append("\x02\x02\x4c\x01\x00", 5);    // LZW of 2 bits: clear, 1, end; the blocks' end
    out.append(';');
    return out;
}

// An icon directory of one entry listed 16 x 16, its picture a bitmap header of 16 x 16,
// then a line feed and the text of an XBM of side x side: Qt's icon reader does not take
// the directory (an entry's bytes are fewer than an info header), its XBM reader does.
inline QByteArray xbmBehindAnIconDirectory(int side)
{
    QByteArray out;
    putLe(out, 0, 2);
    putLe(out, 1, 2);  // an icon
    putLe(out, 1, 2);  // one entry
    out.append(char(16));
    out.append(char(16));
    out.append(QByteArray(2, '\0'));
    putLe(out, 1, 2);  // planes
    putLe(out, 32, 2); // bits a pixel
    putLe(out, 12, 4); // the entry's bytes
    putLe(out, 22, 4); // its offset
    putLe(out, 12, 4); // the oldest bitmap header: 16 x 16, its mask lines counted
    putLe(out, 16, 2);
    putLe(out, 32, 2);
    putLe(out, 1, 2);
    putLe(out, 32, 2);
    const QByteArray side10 = QByteArray::number(side);
    return out + "\n#define scene_width " + side10 + "\n#define scene_height " + side10
           + "\nstatic char scene_bits[] = {\n0x00, 0x00, 0x00, 0x00, 0x00};\n";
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
