#include "PackedLines.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TONVIX_UNPACK_SSSE3 1
#endif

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

#ifdef TONVIX_UNPACK_SSSE3
// Eight samples per vector: lane j holds the two bytes that contain sample j's bits
// (a shuffle), then a multiply shifts each lane by its own amount. Sample k of a group
// starts in byte k of the group at bit offset (Depth − 8)·k.
template<int Depth>
struct Lanes
{
    static constexpr int groupBytes = Depth == 10 ? 5 : 3;
    static constexpr int groupSamples = Depth == 10 ? 4 : 2;
    static constexpr int bytes = 8 / groupSamples * groupBytes; // read per vector: 10 or 12

    __attribute__((target("ssse3"))) static __m128i pairs()
    {
        alignas(16) int8_t mask[16];
        for (int j = 0; j < 8; ++j) {
            const int at = j / groupSamples * groupBytes + j % groupSamples;
            mask[2 * j] = int8_t(at);
            mask[2 * j + 1] = int8_t(at + 1);
        }
        return _mm_load_si128(reinterpret_cast<const __m128i *>(mask));
    }
    // 8-bit output: the high half of lane × 2^(16 − s) is lane >> s, s = (Depth − 8)(k + 1).
    __attribute__((target("ssse3"))) static __m128i high8()
    {
        alignas(16) int16_t m[8];
        for (int j = 0; j < 8; ++j)
            m[j] = int16_t(uint16_t(1u << (16 - (Depth - 8) * (j % groupSamples + 1))));
        return _mm_load_si128(reinterpret_cast<const __m128i *>(m));
    }
    // 16-bit output: shift the sample's top bit to bit 15, then right by 16 − Depth.
    __attribute__((target("ssse3"))) static __m128i left16()
    {
        alignas(16) int16_t m[8];
        for (int j = 0; j < 8; ++j)
            m[j] = int16_t(1 << (16 - Depth - (Depth - 8) * (j % groupSamples)));
        return _mm_load_si128(reinterpret_cast<const __m128i *>(m));
    }
};

// Whole vectors of a line; returns the samples done and moves src past their bytes.
template<int Depth>
__attribute__((target("ssse3"))) int unpackVectors(const uint8_t *&src, const uint8_t *end, int width, uint8_t *dst)
{
    using L = Lanes<Depth>;
    const __m128i pairs = L::pairs(), mul = L::high8(), low = _mm_set1_epi16(0xFF);
    int x = 0;
    while (x + 16 <= width && end - src >= L::bytes + 16) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)), pairs);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + L::bytes)), pairs);
        const __m128i ha = _mm_and_si128(_mm_mulhi_epu16(a, mul), low);
        const __m128i hb = _mm_and_si128(_mm_mulhi_epu16(b, mul), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_packus_epi16(ha, hb));
        src += 2 * L::bytes;
        x += 16;
    }
    return x;
}

template<int Depth>
__attribute__((target("ssse3"))) int unpackVectors(const uint8_t *&src, const uint8_t *end, int width, uint16_t *dst)
{
    using L = Lanes<Depth>;
    const __m128i pairs = L::pairs(), mul = L::left16();
    int x = 0;
    while (x + 16 <= width && end - src >= L::bytes + 16) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)), pairs);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + L::bytes)), pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_srli_epi16(_mm_mullo_epi16(a, mul), 16 - Depth));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x + 8), _mm_srli_epi16(_mm_mullo_epi16(b, mul), 16 - Depth));
        src += 2 * L::bytes;
        x += 16;
    }
    while (x + 8 <= width && end - src >= 16) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)), pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_srli_epi16(_mm_mullo_epi16(a, mul), 16 - Depth));
        src += L::bytes;
        x += 8;
    }
    return x;
}

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

// One line: `end` is the end of the readable data, so that no load reads past it.
template<int Depth, typename Out>
void unpackLine(const uint8_t *src, const uint8_t *end, int width, Out *dst, bool vectors)
{
    using S = Step<Depth>;
    int x = 0;
#ifdef TONVIX_UNPACK_SSSE3
    if (vectors)
        x = unpackVectors<Depth>(src, end, width, dst);
#else
    (void)vectors;
#endif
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
bool unpackAll(const PackedLines &lines, Out *dst, int64_t dstStride, bool scalarOnly)
{
    if (!dst || dstStride < lines.width || !packedLinesFit(lines))
        return false;
    const uint8_t *end = lines.data + lines.available;
#ifdef TONVIX_UNPACK_SSSE3
    const bool vectors = haveSsse3() && !scalarOnly;
#else
    const bool vectors = false;
#endif
    for (int y = 0; y < lines.height; ++y) {
        const uint8_t *src = lines.data + int64_t(y) * lines.lineStride;
        Out *row = dst + int64_t(y) * dstStride;
        if (lines.bitDepth == 10)
            unpackLine<10>(src, end, lines.width, row, vectors);
        else
            unpackLine<12>(src, end, lines.width, row, vectors);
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

bool unpackPackedLines8(const PackedLines &lines, uint8_t *dst, int64_t dstStride, UnpackPath path)
{
    return unpackAll(lines, dst, dstStride, path == UnpackPath::Scalar);
}

bool unpackPackedLines16(const PackedLines &lines, uint16_t *dst, int64_t dstStride, UnpackPath path)
{
    return unpackAll(lines, dst, dstStride, path == UnpackPath::Scalar);
}
