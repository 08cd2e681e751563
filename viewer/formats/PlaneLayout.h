#pragma once

#include <cstdint>

// The layout of one raw plane stored without a container: the parameters of the two
// plane unpackers, built on the stack for each call.
struct PlaneLayout
{
    int width = 0;
    int height = 0;
    int bitDepth = 0;         // 8, 10, 12 or 16 pass the check
    int endian = 0;           // 2-byte samples: non-zero little endian, 0 big endian
    int align = 0;            // line alignment in bytes; 0 or 1: none
    int dataOffset = 0;       // bytes before the first line
    uint8_t *dst = nullptr;   // 8-bit output
    int dstLen = 0;           // width × height, or enough for dstStride rows
    const uint8_t *data = nullptr; // the whole file
    int dataLen = 0;
    int lineStride = 0;       // 0: computed
    int validBytes = 0;       // 0: computed
    int64_t dstStride = 0;    // bytes between output rows; 0: width (then dstLen must be width × height)
};

// Packed bit streams (10 or 12 bits, as container frames) to their 8 most
// significant bits. False when the geometry does not match the data or the output,
// or the depth can not be converted (8 and 16 bits).
bool unpackPackedPlane(const PlaneLayout &layout);
// One sample in every 2 bytes to its 8 most significant bits: big endian takes the
// first byte; little endian the top 8 bits of a right-aligned 10-, 12- or 16-bit sample.
bool unpackWordPlane(const PlaneLayout &layout);

// The same checks without the output: true when the plane would unpack.
bool packedPlaneFits(const PlaneLayout &layout);
bool wordPlaneFits(const PlaneLayout &layout);

// Line geometry shared by both unpackers: fills validBytes and lineStride when either
// is 0 or less (packed: (bitDepth × width + 7) / 8, words: width × 2; rounded up to
// align when it is above 1). False for a depth other than 8, 10, 12, 16 or a size that
// is not positive.
bool planeGeometry(const PlaneLayout &layout, bool packed, int64_t *validBytes, int64_t *lineStride);
