/*
 * Checks a single raw plane inside a file buffer and unpacks it to 8-bit samples. planeGeometry
 * derives the line sizes, dataFits tests them against the input bytes and outputFits against the
 * output rows, and the unpackers write only after both checks pass. Packed 10- and 12-bit planes
 * go through the PackedLines routines, while two-byte word planes are shifted here row by row.
 */
#include "PlaneLayout.h"

#include "PackedLines.h"

namespace {

// The output rows: true when they fit dstLen, with the stride in *stride.
bool outputFits(const PlaneLayout &layout, int64_t *stride)
{
    const int64_t pixels = int64_t(layout.width) * layout.height;
    if (!layout.dst)
        return false;
    // With no stride the output is dense rows and dstLen must equal width × height exactly. With a
    // stride, only the last row has to end inside dstLen: width 4, height 3 and stride 6 need 6 ×
    // 2 + 4 = 16 bytes.
    if (layout.dstStride <= 0) {
        *stride = layout.width;
        return pixels == layout.dstLen;
    }
    *stride = layout.dstStride;
    return layout.dstStride >= layout.width
           && layout.dstStride * (layout.height - 1) + layout.width <= int64_t(layout.dstLen);
}

// lineStride × height must be exactly the data after the offset.
bool dataFits(const PlaneLayout &layout, int64_t lineStride)
{
    if (!layout.data || layout.dataOffset < 0 || layout.dataOffset > layout.dataLen)
        return false;
    // The match must be exact, so trailing bytes after the last line fail the plane just as
    // missing bytes do.
    return lineStride * layout.height == int64_t(layout.dataLen) - layout.dataOffset;
}

} // namespace

bool planeGeometry(const PlaneLayout &layout, bool packed, int64_t *validBytes, int64_t *lineStride)
{
    const int depth = layout.bitDepth;
    if (depth != 8 && depth != 10 && depth != 12 && depth != 16)
        return false;
    if (layout.width <= 0 || layout.height <= 0)
        return false;
    // Both values are used as given only when both are set; if either one is 0, both are computed.
    if (layout.validBytes > 0 && layout.lineStride > 0) {
        *validBytes = layout.validBytes;
        *lineStride = layout.lineStride;
        return true;
    }
    // Example: a 10-bit packed line of width 5 has (50 + 7) / 8 = 7 valid bytes, and align 4 then
    // rounds the stride up to 8.
    const int64_t valid = packed ? (int64_t(depth) * layout.width + 7) / 8 : int64_t(layout.width) * 2;
    int64_t stride = valid;
    if (layout.align > 1)
        stride = (valid + layout.align - 1) / layout.align * layout.align;
    *validBytes = valid;
    *lineStride = stride;
    return true;
}

namespace {

bool packedLinesOf(const PlaneLayout &layout, PackedLines *lines)
{
    int64_t valid = 0, stride = 0;
    if (!planeGeometry(layout, true, &valid, &stride) || !dataFits(layout, stride))
        return false;
    if (layout.bitDepth != 10 && layout.bitDepth != 12)
        return false;
    // planeGeometry does not compare given values, so a line that claims more valid bytes than its
    // stride is refused here.
    if (valid > stride)
        return false;
    lines->data = layout.data + layout.dataOffset;
    lines->available = int64_t(layout.dataLen) - layout.dataOffset;
    lines->lineStride = stride;
    lines->width = layout.width;
    lines->height = layout.height;
    lines->bitDepth = layout.bitDepth;
    return packedLinesFit(*lines);
}

bool wordLinesFit(const PlaneLayout &layout, int64_t *stride)
{
    int64_t valid = 0;
    if (!planeGeometry(layout, false, &valid, stride) || !dataFits(layout, *stride))
        return false;
    // Only 10-, 12- and 16-bit samples pass the word path.
    if (layout.bitDepth == 8)
        return false;
    // Every line's width × 2 bytes must lie inside its stride.
    return int64_t(layout.width) * 2 <= *stride && valid <= *stride;
}

} // namespace

bool packedPlaneFits(const PlaneLayout &layout)
{
    PackedLines lines;
    return packedLinesOf(layout, &lines);
}

bool wordPlaneFits(const PlaneLayout &layout)
{
    int64_t stride = 0;
    return wordLinesFit(layout, &stride);
}

bool unpackPackedPlane(const PlaneLayout &layout)
{
    int64_t dstStride = 0;
    PackedLines lines;
    if (!packedLinesOf(layout, &lines) || !outputFits(layout, &dstStride))
        return false;
    return unpackPackedLines8(lines, layout.dst, dstStride);
}

bool unpackWordPlane(const PlaneLayout &layout)
{
    int64_t stride = 0, dstStride = 0;
    if (!wordLinesFit(layout, &stride) || !outputFits(layout, &dstStride))
        return false;
    const int depth = layout.bitDepth;
    const bool little = layout.endian != 0;
    for (int y = 0; y < layout.height; ++y) {
        const uint8_t *src = layout.data + layout.dataOffset + int64_t(y) * stride;
        uint8_t *out = layout.dst + int64_t(y) * dstStride;
        if (!little || depth == 16) {
            // Big endian: the first byte; 16-bit little endian: the second.
            const int pick = little ? 1 : 0;
            for (int x = 0; x < layout.width; ++x)
                out[x] = src[2 * x + pick];
        } else if (depth == 10) {
            // For 10-bit little endian the sample is low | high << 8 and its top 8 bits are sample
            // >> 2. For example 0x3FF (bytes FF 03) gives 0xC0 | 0x3F = 0xFF, and the uint8_t cast
            // drops any higher bits.
            for (int x = 0; x < layout.width; ++x)
                out[x] = uint8_t((src[2 * x + 1] << 6) | (src[2 * x] >> 2));
        } else {
            // For 12-bit the result is sample >> 4: 0x800 (bytes 00 08) gives 0x00 | 0x80 = 0x80.
            for (int x = 0; x < layout.width; ++x)
                out[x] = uint8_t((src[2 * x] >> 4) | (src[2 * x + 1] << 4));
        }
    }
    return true;
}
