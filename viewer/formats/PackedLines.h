#pragma once

#include <cstdint>

// Lines of packed raw samples as the board stores them: each line holds `width`
// samples of `bitDepth` bits as one little-endian-first bit stream (sample k takes bits
// D·k … D·k + D − 1, bit 0 being the low bit of the line's first byte), so 10 bits pack
// 4 samples into 5 bytes and 12 bits 2 samples into 3 bytes. Line i starts at
// data + i × lineStride; whatever follows a line's groups is padding.
//
// This is the one unpacker of the program: container frames, packed raw files and
// headerless packed planes all go through it.
struct PackedLines
{
    const uint8_t *data = nullptr; // first byte of line 0
    int64_t available = 0;         // bytes that may be read from data on
    int64_t lineStride = 0;        // bytes from the start of one line to the next
    int width = 0;                 // samples per line
    int height = 0;                // lines
    int bitDepth = 0;              // 10 or 12
};

// Bytes of the whole groups that carry `width` samples: ceil(w / 4) × 5 at 10 bits,
// ceil(w / 2) × 3 at 12 bits; −1 for any other depth or a negative width.
int64_t packedGroupBytes(int64_t width, int bitDepth);

// True when the lines can be unpacked: depth 10 or 12, a positive size, every line's
// groups within its stride, and the last line's groups within the bytes available.
bool packedLinesFit(const PackedLines &lines);

// Unpack to the 8 most significant bits of each sample (s >> 2 at 10 bits, s >> 4 at
// 12 bits) or to the whole sample, right-aligned in 16 bits. Row r of the output starts
// at dst + r × dstStride (in elements, at least width); exactly width samples are
// written per row, so the surplus of a last partial group is dropped. False, with
// nothing written, when the lines do not fit (packedLinesFit).
// The vector path (SSSE3, chosen at run time) and the plain one give the same bytes;
// Scalar forces the plain one so that tests can compare them.
enum class UnpackPath { Best, Scalar };
bool unpackPackedLines8(const PackedLines &lines, uint8_t *dst, int64_t dstStride, UnpackPath path = UnpackPath::Best);
bool unpackPackedLines16(const PackedLines &lines, uint16_t *dst, int64_t dstStride,
                         UnpackPath path = UnpackPath::Best);
