#pragma once

// The pictures an icon or cursor file holds, as their own headers describe them. The
// file's directory gives each picture a size of at most 256 x 256, but the picture at
// the entry's offset (a PNG, or a bitmap without its file header) carries its own size,
// and that is what the decoder allocates. Nothing is decoded here.

#include <QByteArray>
#include <QVector>

#include <cstdint>

class QIODevice;

namespace IconDirectory {

// The first bytes of an icon (type 1) or cursor (type 2) file: two zero bytes, then the
// type as a little-endian 16-bit number.
bool looksLikeIcon(const QByteArray &head);

// One picture of the directory, the larger of what the directory and the picture's own
// header say in each direction.
struct Entry
{
    int width = 0;         // pixels
    int height = 0;        // pixels, without a bitmap's mask lines
    int bytesPerPixel = 4; // of what its decoder gives: 8 for a PNG of 16 bits a sample
};

// Reads the directory at `start` of device and each entry's own header at its offset,
// all checked in 64 bits against the device's size: false when the directory or an
// entry's bytes reach past the end, when there is no entry, or when an entry's picture
// is neither a PNG with its IHDR chunk nor a bitmap info header with a positive size.
// The device is left where it was; a sequential device can not be read so, and gives false.
bool readEntries(QIODevice &device, qint64 start, QVector<Entry> *entries);

} // namespace IconDirectory
