#include "PackedLines.h"

#include <cstring>

namespace {

// Samples and bytes of one step of the line loop: one 10-bit group, or two 12-bit
// groups, so that both depths give 4 samples from one 64-bit load.
template<int Depth> struct Step;
template<> struct Step<10> { static constexpr int bytes = 5; static constexpr int samples = 4; static constexpr int groupBytes = 5; static constexpr int groupSamples = 4; };
template<> struct Step<12> { static constexpr int bytes = 6; static constexpr int samples = 4; static constexpr int groupBytes = 3; static constexpr int groupSamples = 2; };

inline uint64_t load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Up to 8 bytes, the missing high bytes zero: for the last groups near the end of the data.
inline uint64_t loadTail(const uint8_t *p, int64_t n)
{
    uint64_t v = 0;
    for (int64_t i = 0; i < n && i < 8; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

template<int Depth, typename Out>
inline Out sampleOut(uint64_t bits, int k)
{
    constexpr uint64_t mask = (uint64_t(1) << Depth) - 1;
    const uint64_t s = (bits >> (Depth * k)) & mask;
    if constexpr (sizeof(Out) == 1)
        return Out(s >> (Depth - 8));
    else
        return Out(s);
}

// One line: `end` is the end of the readable data, so that a 64-bit load never reads past it.
template<int Depth, typename Out>
void unpackLine(const uint8_t *src, const uint8_t *end, int width, Out *dst)
{
    using S = Step<Depth>;
    int x = 0;
    // Whole steps whose 8-byte load stays inside the data.
    while (x + S::samples <= width && end - src >= 8) {
        const uint64_t v = load64(src);
        dst[x + 0] = sampleOut<Depth, Out>(v, 0);
        dst[x + 1] = sampleOut<Depth, Out>(v, 1);
        dst[x + 2] = sampleOut<Depth, Out>(v, 2);
        dst[x + 3] = sampleOut<Depth, Out>(v, 3);
        src += S::bytes;
        x += S::samples;
    }
    // The rest group by group; the last group may carry samples beyond the width.
    while (x < width) {
        const uint64_t v = loadTail(src, end - src);
        const int n = width - x < S::groupSamples ? width - x : S::groupSamples;
        for (int k = 0; k < n; ++k)
            dst[x + k] = sampleOut<Depth, Out>(v, k);
        src += S::groupBytes;
        x += n;
    }
}

template<typename Out>
bool unpackAll(const PackedLines &lines, Out *dst, int64_t dstStride)
{
    if (!dst || dstStride < lines.width || !packedLinesFit(lines))
        return false;
    const uint8_t *end = lines.data + lines.available;
    for (int y = 0; y < lines.height; ++y) {
        const uint8_t *src = lines.data + int64_t(y) * lines.lineStride;
        Out *row = dst + int64_t(y) * dstStride;
        if (lines.bitDepth == 10)
            unpackLine<10>(src, end, lines.width, row);
        else
            unpackLine<12>(src, end, lines.width, row);
    }
    return true;
}

} // namespace

int64_t packedGroupBytes(int64_t width, int bitDepth)
{
    if (width < 0)
        return -1;
    if (bitDepth == 10)
        return (width + 3) / 4 * 5;
    if (bitDepth == 12)
        return (width + 1) / 2 * 3;
    return -1;
}

bool packedLinesFit(const PackedLines &lines)
{
    if (!lines.data || lines.width <= 0 || lines.height <= 0 || lines.available <= 0)
        return false;
    const int64_t groups = packedGroupBytes(lines.width, lines.bitDepth);
    if (groups < 0 || groups > lines.lineStride)
        return false;
    // The last line's groups must lie inside the data; all earlier lines then do too.
    const int64_t lastLine = int64_t(lines.height - 1) * lines.lineStride;
    return lastLine + groups <= lines.available;
}

bool unpackPackedLines8(const PackedLines &lines, uint8_t *dst, int64_t dstStride)
{
    return unpackAll(lines, dst, dstStride);
}

bool unpackPackedLines16(const PackedLines &lines, uint16_t *dst, int64_t dstStride)
{
    return unpackAll(lines, dst, dstStride);
}
