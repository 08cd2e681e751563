#include "RawPackage.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TONVIX_X86 1
#endif

namespace {

inline uint16_t read16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint64_t read64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v; // little-endian processors only (x86, ARM)
}

// Plain unpacking of one line from `count` groups.
void unpack10Plain(const uint8_t *in, uint16_t *out, int groups)
{
    for (int g = 0; g < groups; ++g, in += 5, out += 4) {
        out[0] = uint16_t(((in[1] & 0x03) << 8) | in[0]);
        out[1] = uint16_t(((in[2] & 0x0F) << 6) | (in[1] >> 2));
        out[2] = uint16_t(((in[3] & 0x3F) << 4) | (in[2] >> 4));
        out[3] = uint16_t((in[4] << 2) | (in[3] >> 6));
    }
}

void unpack12Plain(const uint8_t *in, uint16_t *out, int groups)
{
    for (int g = 0; g < groups; ++g, in += 3, out += 2) {
        out[0] = uint16_t(((in[1] & 0x0F) << 8) | in[0]);
        out[1] = uint16_t((in[2] << 4) | (in[1] >> 4));
    }
}

// The baseline path: whole 64-bit words, two groups of 10 bits per load. `available`
// bytes may be read from `in`.
void unpack10Words(const uint8_t *in, uint16_t *out, int groups, int64_t available)
{
    int g = 0;
    for (; g + 1 < groups && int64_t(g) * 5 + 10 <= available; g += 2) {
        const uint64_t w = read64(in + g * 5); // 40 bits of group g, 24 of group g+1
        uint16_t *o = out + g * 4;
        o[0] = uint16_t(w & 0x3FF);
        o[1] = uint16_t((w >> 10) & 0x3FF);
        o[2] = uint16_t((w >> 20) & 0x3FF);
        o[3] = uint16_t((w >> 30) & 0x3FF);
        const uint64_t v = read64(in + g * 5 + 5 - 3) >> 24; // group g+1 starts at byte 5
        o[4] = uint16_t(v & 0x3FF);
        o[5] = uint16_t((v >> 10) & 0x3FF);
        o[6] = uint16_t((v >> 20) & 0x3FF);
        o[7] = uint16_t((v >> 30) & 0x3FF);
    }
    unpack10Plain(in + g * 5, out + g * 4, groups - g);
}

void unpack12Words(const uint8_t *in, uint16_t *out, int groups, int64_t available)
{
    int g = 0;
    for (; g + 1 < groups && int64_t(g) * 3 + 8 <= available; g += 2) {
        const uint64_t w = read64(in + g * 3); // 48 bits: groups g and g+1
        uint16_t *o = out + g * 2;
        o[0] = uint16_t(w & 0xFFF);
        o[1] = uint16_t((w >> 12) & 0xFFF);
        o[2] = uint16_t((w >> 24) & 0xFFF);
        o[3] = uint16_t((w >> 36) & 0xFFF);
    }
    unpack12Plain(in + g * 3, out + g * 2, groups - g);
}

#ifdef TONVIX_X86
// 16 samples per step: each 128-bit half takes 8 samples from its own 16-byte load
// (10 bytes used at 10 bits, 12 at 12 bits). A byte shuffle puts each sample's two
// bytes into a 16-bit lane, a multiply moves its top bit to bit 15 and a shift brings it
// down: a per-lane variable shift without AVX-512.
__attribute__((target("avx2"))) void unpack10Avx2(const uint8_t *in, uint16_t *out, int groups, int64_t available)
{
    const __m256i shuffle = _mm256_setr_epi8(0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9,
                                             0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9);
    const __m256i left = _mm256_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1, 64, 16, 4, 1);
    int g = 0;
    // 4 groups (20 bytes) per step; the second load reads bytes 10..25.
    for (; g + 4 <= groups && int64_t(g) * 5 + 26 <= available; g += 4) {
        const uint8_t *p = in + g * 5;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 10));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        v = _mm256_shuffle_epi8(v, shuffle);
        v = _mm256_srli_epi16(_mm256_mullo_epi16(v, left), 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + g * 4), v);
    }
    unpack10Words(in + g * 5, out + g * 4, groups - g, available - int64_t(g) * 5);
}

__attribute__((target("avx2"))) void unpack12Avx2(const uint8_t *in, uint16_t *out, int groups, int64_t available)
{
    const __m256i shuffle = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11,
                                             0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11);
    const __m256i left = _mm256_setr_epi16(16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1, 16, 1);
    int g = 0;
    // 8 groups (24 bytes) per step; the second load reads bytes 12..27.
    for (; g + 8 <= groups && int64_t(g) * 3 + 28 <= available; g += 8) {
        const uint8_t *p = in + g * 3;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12));
        __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        v = _mm256_shuffle_epi8(v, shuffle);
        v = _mm256_srli_epi16(_mm256_mullo_epi16(v, left), 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + g * 2), v);
    }
    unpack12Words(in + g * 3, out + g * 2, groups - g, available - int64_t(g) * 3);
}

bool haveAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

} // namespace

const char *unpackPathName()
{
#ifdef TONVIX_X86
    if (haveAvx2())
        return "avx2";
#endif
    return "sse2";
}

void unpackLinesScalar(const uint8_t *data, uint16_t *out, int width, int lines, int64_t stride, int bitDepth)
{
    for (int y = 0; y < lines; ++y) {
        const uint8_t *in = data + y * stride;
        uint16_t *o = out + int64_t(y) * width;
        if (bitDepth == 10)
            unpack10Plain(in, o, width / 4);
        else
            unpack12Plain(in, o, width / 2);
    }
}

namespace {
template <bool Fast>
void unpackLinesWith(const uint8_t *data, uint16_t *out, int width, int lines, int64_t stride, int bitDepth)
{
    // Bytes that may be read from the start of line y: up to the end of the last line.
    const int64_t lineBytes = bitDepth == 10 ? int64_t(width) / 4 * 5 : int64_t(width) / 2 * 3;
    const int64_t total = (lines - 1) * stride + lineBytes;
    for (int y = 0; y < lines; ++y) {
        const uint8_t *in = data + y * stride;
        uint16_t *o = out + int64_t(y) * width;
        const int64_t available = total - y * stride;
#ifdef TONVIX_X86
        if (Fast && haveAvx2()) {
            if (bitDepth == 10)
                unpack10Avx2(in, o, width / 4, available);
            else
                unpack12Avx2(in, o, width / 2, available);
            continue;
        }
#endif
        if (bitDepth == 10)
            unpack10Words(in, o, width / 4, available);
        else
            unpack12Words(in, o, width / 2, available);
    }
}
} // namespace

void unpackLines(const uint8_t *data, uint16_t *out, int width, int lines, int64_t stride, int bitDepth)
{
    unpackLinesWith<true>(data, out, width, lines, stride, bitDepth);
}

void unpackLinesBaseline(const uint8_t *data, uint16_t *out, int width, int lines, int64_t stride, int bitDepth)
{
    unpackLinesWith<false>(data, out, width, lines, stride, bitDepth);
}

RawPackageLayout rawPackageLayout(const uint8_t *head, int64_t headBytes, int64_t fileSize, int width, int height,
                                  int bitDepth)
{
    RawPackageLayout layout;
    if (!head || headBytes < 0 || headBytes > fileSize || width <= 0 || height <= 0)
        return layout;
    const bool header = headBytes >= 2 && read16(head) == RawPackage::kMagic;
    int64_t offset = 0;
    int64_t stride = 0;
    int64_t packedBytes = 0;
    int depth = bitDepth;
    if (header) {
        if (fileSize < RawPackage::kHeaderSize || headBytes < RawPackage::kHeaderSize)
            return layout;
        offset = read16(head + 2);
        const int headerWidth = read16(head + 8);
        const int headerHeight = read16(head + 10);
        depth = head[12];
        stride = read16(head + 17);
        packedBytes = read16(head + 19);
        // The output holds the raw options' width x height samples: the header must describe
        // that frame. A smaller one would leave the rest of the output zero (a 131-byte file
        // claiming 2 x 1 would become 200 MB at 10000 x 10000), a larger one would not fit.
        if (headerWidth != width || headerHeight != height)
            return layout;
        if (fileSize != stride * height + RawPackage::kHeaderSize)
            return layout;
    } else {
        if (bitDepth != 10 && bitDepth != 12)
            return layout;
        const double f = bitDepth == 10 ? 1.25 : 1.5;
        const int64_t expected = int64_t(std::rint(double(float(width) * float(height)) * f));
        if (fileSize != expected)
            return layout;
        packedBytes = int64_t(width) * bitDepth / 8;
        stride = packedBytes;
    }
    if (depth != 10 && depth != 12)
        return layout;
    const int group = depth == 10 ? 4 : 2;
    if (width % group != 0)
        return layout;
    const int64_t lineBytes = int64_t(width) * depth / 8;
    if (packedBytes < lineBytes || stride < packedBytes)
        return layout;
    if (offset + (int64_t(height) - 1) * stride + packedBytes > fileSize)
        return layout;
    layout.valid = true;
    layout.offset = offset;
    layout.stride = stride;
    layout.packedBytes = packedBytes;
    layout.width = width;
    layout.height = height;
    layout.depth = depth;
    return layout;
}

bool unpackRawPackage(const uint8_t *data, uint16_t *out, int size, int width, int height, int bitDepth)
{
    if (!data || !out || size < 0)
        return false;
    const RawPackageLayout layout = rawPackageLayout(data, size, size, width, height, bitDepth);
    if (!layout.valid)
        return false;
    unpackLines(data + layout.offset, out, layout.width, layout.height, layout.stride, layout.depth);
    return true;
}
