#pragma once

// The header of a picture file as the codecs behind cv::imread read it. cv::imread picks
// its decoder by the file's first bytes (its signature), whatever the file's name, and
// that decoder reads the size from its own header with its own rules: a file named .png
// that starts with "P4" is decoded as a bitmap of the size its text gives, comments
// ending at a carriage return. Bounding what cv::imread allocates means reading that
// header, not what another library makes of the same bytes. Nothing is decoded here.

#include "PictureBounds.h"

#include <cstdint>

class QIODevice;
class QSize;
class QString;

namespace SignatureHeader {

// The decoders whose headers are read here; any other signature is Unknown.
enum class Format : int {
    Unknown,
    Bmp,  // "BM"
    Jpeg, // FF D8 FF
    Pnm,  // 'P', '1' to '6', a space: the PBM, PGM and PPM family, plain or binary
    Png,  // 89 "PNG" 0D 0A 1A 0A
};

// The picture the decoder would make of the header.
struct Picture
{
    Format format = Format::Unknown;
    int64_t width = 0;     // pixels
    int64_t height = 0;    // pixels
    int bytesPerPixel = 0; // of the most the decoder gives for it (cv::IMREAD_UNCHANGED)
    int64_t scans = 0;     // a JPEG's, counted up to one past PictureBounds::kMaxJpegScans
};

// The decoder cv::imread picks for these first bytes.
Format formatOf(const char *head, int size);

// Reads the header of the decoder the device's bytes from its current position select,
// and a JPEG's scans up to its end (the whole file is walked, a chunk at a time); false
// when the signature is of no decoder read here, or the header ends early or is one the
// decoder refuses (a side of 0 or beyond 2^20, a number beyond an int). The device is
// left where it was; a sequential device gives false.
bool read(QIODevice &device, Picture *picture);

// The header of the device's bytes read as above and held against the limits of
// PictureBounds: Unreadable when read() gives false, TooManyScans for a JPEG within the
// size limits whose scans are more than PictureBounds::kMaxJpegScans. `bytes` and `size`
// as PictureBounds::checkHeader gives them.
PictureBounds::Header check(QIODevice &device, int64_t *bytes = nullptr, QSize *size = nullptr);

// The same for the picture file at path; Unreadable when it can not be opened.
PictureBounds::Header checkFile(const QString &path, int64_t *bytes = nullptr, QSize *size = nullptr);

} // namespace SignatureHeader
