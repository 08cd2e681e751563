/*
 * Expands four 17 x 17 lens-shading tables into a full-resolution per-pixel gain map and applies
 * it to a raw. Gains are interpolated in fixed point inside each of the 16 x 16 sectors, first
 * down the sector's left and right edges, then across the row, in a scale where 4096 is gain 1.0.
 * LscGainMap::build fills mGain, taking the two tables of each Bayer row column by column, and
 * must succeed before apply, which multiplies each sample by its gain in bands of rows.
 * applyLscToRaw runs build and apply once.
 */
#include "LscGainMap.h"

#include "RawInput.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kSectors = 16;
// Sectors of 4 pixels or fewer reach this cap.
constexpr uint32_t kMaxGradient = 8191;
constexpr uint32_t kMaxGain = 32767;       // gain x 4096 fits 15 bits
constexpr int kApplyBandRows = 64;         // rows per task of the correction pass

uint32_t absDiff(uint32_t a, uint32_t b)
{
    return a > b ? a - b : b - a;
}

struct SectorGrid
{
    int xSect[kSectors];
    int ySect[kSectors];
    // Prefix sums of ySect: sizes 10, 12, ... give starts 0, 10, 22, ...
    int rowStart[kSectors]; // first raw row of each sector row
    // About 32768 / sector size per sector, computed once per grid.
    uint32_t xGrad[kSectors];
    uint32_t yGrad[kSectors];

    SectorGrid(const int xs[kSectors], const int ys[kSectors])
    {
        int y = 0;
        for (int k = 0; k < kSectors; ++k) {
            xSect[k] = xs[k];
            ySect[k] = ys[k];
            rowStart[k] = y;
            y += ys[k];
            xGrad[k] = lscPlaneGradient(xs[k]);
            yGrad[k] = lscPlaneGradient(ys[k]);
        }
    }
};

bool tablesUsable(const cv::Mat *tables, int count)
{
    if (!tables)
        return false;
    for (int c = 0; c < count; ++c)
        if (tables[c].type() != CV_16UC1 || tables[c].rows != 17 || tables[c].cols != 17)
            return false;
    return true;
}

// Gains of row r of sector row i from one table, written to the columns x of outRow
// with x % stride == parity (stride 1: every column). The running value of a sector
// after c columns is C0 -/+ c * step in 32-bit unsigned arithmetic, so a column can
// be reached without passing the ones in between.
void gainRow(const cv::Mat &table, const SectorGrid &grid, int i, uint16_t r, uint16_t *outRow, int parity,
             int stride)
{
    const uint16_t *top = table.ptr<uint16_t>(i);
    const uint16_t *bottom = table.ptr<uint16_t>(i + 1);
    const uint32_t yGrad = grid.yGrad[i];
    uint16_t x0 = 0;
    for (int k = 0; k < kSectors; ++k) {
        const uint16_t n = uint16_t(grid.xSect[k]);
        const uint32_t TL = top[k], TR = top[k + 1], BL = bottom[k], BR = bottom[k + 1];
        // dL is about |TL - BL| x 4096 / sector height, so with eL vL is four times the table
        // value interpolated to row r. Example: TL 1024, BL 2048, height 100: yGrad 328, dL 41984,
        // at r 50 eL 2051 and vL 6147, near 1.5 x 4096.
        const uint32_t dL = (absDiff(TL, BL) * yGrad + 4) >> 3;
        const uint32_t dR = (absDiff(TR, BR) * yGrad + 4) >> 3;
        const uint32_t eL = ((uint32_t(r) * dL + 512) >> 10) & 0x7FFF;
        const uint32_t eR = ((uint32_t(r) * dR + 512) >> 10) & 0x7FFF;
        const uint32_t vL = TL > BL ? 4 * TL - eL : 4 * TL + eL;
        const uint32_t vR = TR > BR ? 4 * TR - eR : 4 * TR + eR;
        // step is about |vR - vL| x 1024 / sector width per column; C carries 10 fraction bits and
        // its +512 rounds at C >> 10.
        const uint32_t step = (absDiff(vR, vL) * grid.xGrad[k] + 16) >> 5;
        const bool falling = vL > vR;
        // With stride 2, first is 0 when the sector's first column x0 has the wanted parity, else
        // 1, so sectors of odd width still hit the right columns.
        const uint16_t first = stride == 1 ? 0 : uint16_t(((x0 & 1) == parity) ? 0 : 1);
        const uint32_t offset = uint32_t(first) * step;
        const uint32_t advance = uint32_t(stride) * step;
        uint32_t C = vL * 1024 + 512;
        C = falling ? C - offset : C + offset;
        uint16_t *out = outRow + x0;
        if (falling) {
            for (uint32_t c = first; c < n; c += uint32_t(stride), C -= advance)
                out[c] = uint16_t(std::min(C >> 10, kMaxGain));
        } else {
            for (uint32_t c = first; c < n; c += uint32_t(stride), C += advance)
                out[c] = uint16_t(std::min(C >> 10, kMaxGain));
        }
        x0 = uint16_t(x0 + n);
    }
}

// One row of the correction: the same arithmetic as the header's formula.
void correctRow(const uint16_t *src, const uint16_t *gain, uint16_t *dst, int width, int shift)
{
    // The largest sample of the bit depth: shift 6 gives 1023.
    const uint32_t maxValue = 0xFFFFu >> shift;
    int x = 0;
#if defined(__SSE2__)
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i half = _mm_set1_epi16(2048);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i high12 = _mm_set1_epi16(0x0FFF);
    const __m128i limit = _mm_set1_epi16(short(maxValue));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= width; x += 8) {
        const __m128i s = _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x)), count);
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i *>(gain + x));
        // The 32-bit product s * g + 2048 as two 16-bit halves.
        const __m128i lo = _mm_mullo_epi16(s, g);
        __m128i hi = _mm_mulhi_epu16(s, g);
        const __m128i loSum = _mm_add_epi16(lo, half);
        // The saturating add equals the wrapping add exactly when lo + 2048 did not carry; the
        // mask is then -1, so hi + 1 + mask adds just the carry.
        const __m128i noCarry = _mm_cmpeq_epi16(_mm_adds_epu16(lo, half), loSum); // all ones: no carry
        hi = _mm_add_epi16(_mm_add_epi16(hi, one), noCarry);
        // >> 12; values above 16 bits saturate, then the clip to the bit depth.
        __m128i v = _mm_or_si128(_mm_slli_epi16(hi, 4), _mm_srli_epi16(loSum, 12));
        const __m128i fits = _mm_cmpeq_epi16(_mm_subs_epu16(hi, high12), zero);
        v = _mm_or_si128(v, _mm_andnot_si128(fits, _mm_cmpeq_epi16(zero, zero)));
        // v - max(v - limit, 0) is min(v, limit).
        v = _mm_sub_epi16(v, _mm_subs_epu16(v, limit));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_sll_epi16(v, count));
    }
#endif
    // Handles the columns left after the 8-wide loop, or whole rows without SSE2.
    for (; x < width; ++x) {
        const uint32_t s = uint32_t(src[x] >> shift);
        // Example: bit depth 10, sample 0x4000 gives 256; gain 6144 gives 384, stored as 24576.
        const uint32_t v = std::min((s * gain[x] + 2048) >> 12, maxValue);
        dst[x] = uint16_t(v << shift);
    }
}

} // namespace

uint32_t lscPlaneGradient(int size)
{
    // Size 4 gives 8192.5, already above the cap; the early return also covers 0 and negative
    // sizes.
    if (size <= 4)
        return kMaxGradient; // 32768 / 4 + 0.5 already exceeds the limit; no division by 0
    const double g = 32768.0 / double(size) + 0.5;
    return std::min(uint32_t(g), kMaxGradient);
}

bool lscSectorsFit(const int xSect[16], const int ySect[16], int width, int height)
{
    // The 65535 bound keeps the uint16_t column and row counters of gainRow from wrapping.
    if (!xSect || !ySect || width < 1 || height < 1 || width > 65535 || height > 65535)
        return false;
    int64_t sx = 0;
    int64_t sy = 0;
    for (int k = 0; k < kSectors; ++k) {
        if (xSect[k] < 0 || ySect[k] < 0)
            return false;
        sx += xSect[k];
        sy += ySect[k];
    }
    // Sector sizes must cover the raw exactly, e.g. 16 sizes summing to 4000 for a width of 4000.
    return sx == width && sy == height;
}

bool lscTableToGainPlane(const cv::Mat &table, uint16_t *out, int width, int height, const int xSect[16],
                         const int ySect[16])
{
    if (!out || !tablesUsable(&table, 1) || !lscSectorsFit(xSect, ySect, width, height))
        return false;
    const SectorGrid grid(xSect, ySect);
    for (int i = 0; i < kSectors; ++i)
        for (uint16_t r = 0; r < uint16_t(grid.ySect[i]); ++r)
            gainRow(table, grid, i, r, out + size_t(grid.rowStart[i] + r) * size_t(width), 0, 1);
    return true;
}

void mergeBayerGainPlanes(const uint16_t *p0, const uint16_t *p1, const uint16_t *p2, const uint16_t *p3,
                          uint16_t *out, int width, int height, int bayerPattern)
{
    const uint16_t *planes[4] = {p0, p1, p2, p3};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // Each plane is full size; a pixel takes its Bayer channel's plane value at the same
            // index.
            out[i] = planes[bayerChannelIndex(bayerPattern, y, x)][i];
        }
}

bool LscGainMap::build(const cv::Mat tables[4], const int xSect[16], const int ySect[16], int width, int height,
                       int bayerPattern)
{
    if (!tablesUsable(tables, 4) || !lscSectorsFit(xSect, ySect, width, height))
        return false;
    const SectorGrid grid(xSect, ySect);
    cv::Mat gain(height, width, CV_16UC1);
    // Each task owns whole sector rows, so no two tasks write the same row of gain.
    cv::parallel_for_(cv::Range(0, kSectors), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i)
            for (uint16_t r = 0; r < uint16_t(grid.ySect[i]); ++r) {
                const int y = grid.rowStart[i] + r;
                uint16_t *row = gain.ptr<uint16_t>(y);
                // Even columns take the table of this row's column-0 channel and odd columns that
                // of column 1; a column's value does not depend on the stride, so it matches
                // lscTableToGainPlane.
                gainRow(tables[bayerChannelIndex(bayerPattern, y, 0)], grid, i, r, row, 0, 2);
                gainRow(tables[bayerChannelIndex(bayerPattern, y, 1)], grid, i, r, row, 1, 2);
            }
    });
    // mGain changes only after a complete build; a failing build keeps the previous map.
    mGain = gain;
    return true;
}

bool LscGainMap::apply(const cv::Mat &raw, cv::Mat *out, int bitDepth) const
{
    if (!out || mGain.empty() || raw.type() != CV_16UC1 || raw.rows != mGain.rows || raw.cols != mGain.cols
        || bitDepth < 1 || bitDepth > 16)
        return false;
    const cv::Mat src = raw; // keeps the pixels alive should *out be raw
    cv::Mat dst;
    // Only an out that shares this exact buffer and layout is written in place; otherwise a new
    // dst is filled and assigned to *out, leaving raw's pixels as they were.
    const bool inPlace = out->data == src.data && out->type() == CV_16UC1 && out->rows == src.rows
                         && out->cols == src.cols && out->step == src.step;
    dst = inPlace ? *out : cv::Mat(src.rows, src.cols, CV_16UC1);
    const int shift = 16 - bitDepth;
    const int width = src.cols;
    // Ceiling division: 1000 rows give 16 bands, the last of 40 rows.
    const int bands = (src.rows + kApplyBandRows - 1) / kApplyBandRows;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range &range) {
        for (int b = range.start; b < range.end; ++b) {
            const int end = std::min(src.rows, (b + 1) * kApplyBandRows);
            for (int y = b * kApplyBandRows; y < end; ++y)
                correctRow(src.ptr<uint16_t>(y), mGain.ptr<uint16_t>(y), dst.ptr<uint16_t>(y), width, shift);
        }
    });
    if (!inPlace)
        *out = dst;
    return true;
}

bool applyLscToRaw(cv::Mat raw, cv::Mat *out, const cv::Mat tables[4], const int xSect[16], const int ySect[16],
                   int width, int height, int bayerPattern, int bitDepth)
{
    if (!out || raw.type() != CV_16UC1 || raw.rows != height || raw.cols != width || bitDepth < 1 || bitDepth > 16)
        return false;
    LscGainMap map;
    // A failed build skips apply; the temporary map goes out of scope either way.
    return map.build(tables, xSect, ySect, width, height, bayerPattern) && map.apply(raw, out, bitDepth);
}
