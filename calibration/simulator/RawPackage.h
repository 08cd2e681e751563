#pragma once

#include <cstdint>

// Packed raw files: lines of 10- or 12-bit samples packed little-endian (4 samples in
// 5 bytes, or 2 in 3), with or without a 128-byte header that starts with 0x80 0x80:
//
//   offset  0 u16 magic 0x8080     offset 12 u8  bit depth
//   offset  2 u16 data offset      offset 17 u16 line stride in bytes (padding included)
//   offset  8 u16 width            offset 19 u16 packed bytes per line
//   offset 10 u16 height
//
// A file with the header must describe the frame of the raw options and be exactly
// stride * height + 128 bytes. A file without it holds the lines back to back and must
// be exactly rint(width * height * f) bytes (f = 1.25 at 10 bits, 1.5 at 12 bits).

namespace RawPackage {
constexpr int kHeaderSize = 128;
constexpr uint16_t kMagic = 0x8080;
} // namespace RawPackage

// Where a packed file's samples are: what its header (or, without one, the raw
// options) says, checked against the file's size.
struct RawPackageLayout
{
    bool valid = false;
    int64_t offset = 0;      // first pixel byte
    int64_t stride = 0;      // bytes from one line to the next
    int64_t packedBytes = 0; // packed bytes of a line
    int width = 0;           // samples a line
    int height = 0;          // lines
    int depth = 0;           // 10 or 12
};

// The layout of a file of `fileSize` bytes that begins with `head` (its first
// `headBytes` bytes; 128 hold any header), for raw options width x height at bitDepth.
// Invalid in every case where unpackRawPackage refuses: it reads nothing beyond the
// header, so a file can be judged by its size before it is read or anything allocated.
RawPackageLayout rawPackageLayout(const uint8_t *head, int64_t headBytes, int64_t fileSize, int width, int height,
                                  int bitDepth);

// Unpacks `size` bytes into width x height samples at their own depth (not shifted).
// False, with `out` untouched, unless: the depth is 10 or 12; the width is a multiple
// of the group (4 or 2); the size is the expected one; and, with a header, the header's
// width and height are the given ones, its depth is 10 or 12, its packed bytes per line
// hold a line, its stride holds the packed bytes and every line lies inside the data (all
// checked in 64 bits). With a header the depth is the header's.
bool unpackRawPackage(const uint8_t *data, uint16_t *out, int size, int width, int height, int bitDepth);

// The lines alone, for tests and benchmarks: `lines` lines of `width` samples, `stride`
// bytes apart. The fastest path the processor supports, and the plain one it must equal.
void unpackLines(const uint8_t *data, uint16_t *out, int width, int lines, int64_t stride, int bitDepth);
// The baseline path (64-bit words), taken where AVX2 is missing.
void unpackLinesBaseline(const uint8_t *data, uint16_t *out, int width, int lines, int64_t stride, int bitDepth);
void unpackLinesScalar(const uint8_t *data, uint16_t *out, int width, int lines, int64_t stride, int bitDepth);
// Which path unpackLines takes here: "avx2" or "sse2".
const char *unpackPathName();
