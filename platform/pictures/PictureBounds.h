#pragma once

// The largest picture the programs decode, and a look at a picture's header that tells
// whether it stays within that before anything is decoded. A file of a few kilobytes
// can claim a picture of gigabytes; decoders allocate what the header claims. The image
// viewer and the calibration pages apply the same limits through this one place.

#include <cstdint>

class QImageReader;
class QSize;
class QString;

namespace PictureBounds {

// Largest picture in pixels: beyond it sizes no longer fit an int.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Largest decoded picture in bytes: width × height × the decoder's bytes per pixel,
// counted as at least 4 (Qt's decoders give 32-bit pixels for most formats).
constexpr int64_t kMaxDecodeBytes = int64_t(256) << 20;

// What decodedBytes gives for a picture of more than kMaxPixels: too large to count.
constexpr int64_t kTooLarge = INT64_MAX;

// Most scans of a JPEG. A progressive JPEG codes its coefficients in scans, and its
// decoder goes over the whole picture for every one of them: a megabyte of scans of a
// few bytes each keeps it busy for minutes. Encoders write about ten; a script that
// gives each of the 63 AC coefficients of each of four components a scan of its own and
// then refines every one of them once has 4 x 63 x 2 scans, and a few for the DC
// coefficients: about 510. A thousand leaves room above any file an encoder makes,
// while the largest picture decoded a thousand times over takes seconds, not minutes.
constexpr int64_t kMaxJpegScans = 1000;

// The lines of a bitmap whose header gives that height: lines stored from the top down
// have a negative height, and the decoder makes the picture the right way up. In 64
// bits, so that the lowest 32-bit height is a count too.
constexpr int64_t bitmapLines(int64_t height)
{
    return height < 0 ? -height : height;
}

// Bytes a decoded picture of that size takes, as the limits count them; -1 when the
// width or height is not positive, kTooLarge when width × height is beyond kMaxPixels
// (the pixel count is checked before any product is formed).
int64_t decodedBytes(int64_t width, int64_t height, int bytesPerPixel);

// True when width × height is positive and within both limits.
bool fits(int64_t width, int64_t height, int bytesPerPixel);

enum class Header : int {
    Unreadable,   // no image plug-in reads it, its header gives no size, or its format's
                  // header does not bound what the decoder allocates
    TooLarge,     // its header claims more pixels or decoded bytes than the limits
    Fits,         // its header claims a picture within the limits
    TooManyScans, // a JPEG within the size limits of more than kMaxJpegScans scans
};

// Reads the picture's size and pixel format from the header of what the decoder decodes;
// decodes nothing. The format is the one the reader has chosen to decode with (by the
// file's name or its bytes), never what other formats would make of the first bytes.
// That is the header the reader sees for the formats whose decoder makes the picture
// that header describes (PNG, JPEG, BMP, the PBM family, XBM, XPM, SVG); a bitmap stored
// from the top down counts its lines as bitmapLines does. A JPEG within the size limits
// has its markers walked to its end as well (a chunk at a time), and one of more than
// kMaxJpegScans scans is TooManyScans. A GIF is bounded by its logical screen and the
// reach of its first image, the larger of each. An icon or cursor file wraps its
// pictures: each entry's own header at its offset is read, and the largest counts. A
// compressed SVG, whose size is known only once all of it is inflated, and any other
// format are Unreadable, as is a JPEG whose scans can not all be seen (on a sequential
// device, past what can be peeked). `bytes` (when given) receives the decoded size
// claimed, or 0 when it is unreadable; `size` the picture's size in pixels, or an
// invalid size when it is unreadable. The reader's device is left where the reader's
// own look left it.
Header checkHeader(QImageReader &reader, int64_t *bytes = nullptr, QSize *size = nullptr);

// The same look at the header of the picture file at path; a file that can not be opened
// is Unreadable. The file is closed again when it returns.
Header checkFile(const QString &path, int64_t *bytes = nullptr, QSize *size = nullptr);

} // namespace PictureBounds
