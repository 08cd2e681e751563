/*
 * Provides the fixed-point arithmetic for the AWB calibration: float-to-fixed conversions that
 * warn but never clamp, a table-based base-2 logarithm in Q12, and per-pixel conversions of BGR
 * patches to YUV and to chromaticity XY. rgbToXyFixed reads the parameters that
 * convertRgb2TcsParaToFixed makes from the twelve floats of the XY fit (weights, then matrix), and
 * takes its logarithms through log2Fixed. The floating-point sRGB-to-XYZ and XYZ-to-Lab steps
 * stand apart from the fixed-point path.
 */
#include "AwbFixedPoint.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// These bounds only decide whether a warning is printed; no conversion clamps to them.
constexpr float kSignedLow = -4.0f;
constexpr float kSignedHigh = 4.0f;
constexpr float kUnsignedLow = 0.0f;
constexpr float kUnsignedHigh = 1.0f;

// Knots of the table logarithm: inputs (the mantissa in Q10) and outputs
// round(4096 log2(1 + k/16)); the last knot is 1023 -> 4095.
constexpr int kLogKnotX[17] = {0,   64,  128, 192, 256, 320, 384, 448, 512,
                               576, 640, 704, 768, 832, 896, 960, 1023};
constexpr int kLogKnotY[17] = {0,    358,  696,  1016, 1319, 1607, 1882, 2145, 2396,
                               2637, 2869, 3092, 3307, 3514, 3715, 3908, 4095};

// XY results are kept inside the signed 15-bit range.
constexpr int32_t kXyLow = -16384;
constexpr int32_t kXyHigh = 16383;

void warnOutOfRange(const char *name, float value, float low, float high)
{
    std::printf("%s : Out of range, input value is %f, while the range is [%f,%f)\n", name,
                static_cast<double>(value), static_cast<double>(low),
                static_cast<double>(high));
}

// Truncation toward zero of a double; a value beyond the int range (or not a
// number) has no integer and saturates (0 for not a number).
int truncateToInt(double v)
{
    // NaN is the only value unequal to itself.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int floatToSigned(float value, float scale, const char *name)
{
    if (value < kSignedLow || value >= kSignedHigh)
        warnOutOfRange(name, value, kSignedLow, kSignedHigh);
    // Example: 0.5 at scale 1024 gives 512.5, which truncates to 512, while -0.0005 gives -0.512 -
    // 0.5 = -1.012, which truncates to -1.
    const float t = value * scale;
    // Round half away from zero.
    return t > 0.0f ? truncateToInt(t + 0.5) : truncateToInt(t - 0.5);
}

inline int clip(int v, int low, int high)
{
    return v < low ? low : (v > high ? high : v);
}

float labCompand(float t)
{
    // (6/29)^3 is the CIE L*a*b* knee: above it the cube root applies, and below it a linear
    // segment that meets the cube root with equal value and slope.
    constexpr double kEdge = (6.0 / 29.0) * (6.0 / 29.0) * (6.0 / 29.0);
    if (static_cast<double>(t) > kEdge)
        return std::pow(t, 0.33333334f);
    return static_cast<float>(t * (29.0 / 6.0) * (29.0 / 6.0) / 3.0 + 4.0 / 29.0);
}

} // namespace

int UtlFloatToFix_S0310(float value)
{
    return floatToSigned(value, 1024.0f, "UtlFloatToFix_S0310");
}

int UtlFloatToFix_S0312(float value)
{
    return floatToSigned(value, 4096.0f, "UtlFloatToFix_S0312");
}

uint16_t UtlFloatToFix_U0012(float value)
{
    if (value < kUnsignedLow || value >= kUnsignedHigh)
        warnOutOfRange("UtlFloatToFix_U0012", value, kUnsignedLow, kUnsignedHigh);
    // Only the low 12 bits survive the mask below, so 1.0 (4096.5) comes out as 0, with the range
    // warning as its only sign.
    const float t = value * 4096.0f + 0.5f;
    int64_t i = 0;
    // Saturating before the cast keeps huge products defined, and a NaN product leaves i at 0.
    if (t >= 9.2e18f)
        i = std::numeric_limits<int64_t>::max();
    else if (t <= -9.2e18f)
        i = std::numeric_limits<int64_t>::min();
    else if (t == t)
        i = static_cast<int64_t>(t);
    return static_cast<uint16_t>(i & 0xFFF);
}

uint16_t log2Fixed(uint16_t value)
{
    const int a = value;
    int e = 0;
    // e is the highest set bit among bits 0..10, and it becomes the integer part of the result in
    // Q12.
    for (int n = 10; n >= 0; --n) {
        if ((a >> n) != 0) {
            e = n;
            break;
        }
    }
    // The mantissa in Q10; 0 wraps to 64512 and falls on the last segment.
    const int c = static_cast<uint16_t>(((a << 10) >> e) - 1024);
    // Worked: value 3 gives e 1 and mantissa (3072 >> 1) - 1024 = 512, which falls on segment 8
    // with no interpolation, so the result is 4096 + 2396 = 6492, log2 3 in Q12.
    int s = 15;
    for (int k = 1; k <= 16; ++k) {
        if (c < kLogKnotX[k]) {
            s = k - 1;
            break;
        }
    }
    // Interpolates linearly between the two knots of the segment, then rounds half up.
    float f = static_cast<float>(kLogKnotY[s + 1] - kLogKnotY[s])
              / static_cast<float>(kLogKnotX[s + 1] - kLogKnotX[s]);
    f = f * static_cast<float>(c - kLogKnotX[s]);
    const int fraction = static_cast<int>(static_cast<double>(f) + 0.5);
    return static_cast<uint16_t>(e * 4096 + kLogKnotY[s] + fraction);
}

bool rgbToYuvFixed(const uint16_t *bgr, uint16_t *yuv, uint16_t *uv, int columns, int rows,
                   int bitDepth)
{
    if (bitDepth < 10 || bitDepth > 16 || columns < 0 || rows < 0)
        return false;
    const int64_t count = int64_t(columns) * rows;
    // Grey lands on the mid code, because the U and V weights each sum to zero and the Y weights
    // sum to 128: B = G = R = 100 at 10 bits gives Y 100, U 512, V 512.
    const int offset = 512 << (bitDepth - 10);
    const int limit = (1 << bitDepth) - 1;
    for (int64_t i = 0; i < count; ++i) {
        const int B = bgr[3 * i], G = bgr[3 * i + 1], R = bgr[3 * i + 2];
        // Adding 64 before >> 7 rounds the division by 128, and the clip keeps each result within
        // the bit depth.
        const int Y = clip((38 * R + 75 * G + 15 * B + 64) >> 7, 0, limit);
        const int U = clip(offset + ((64 * B - 42 * G - 22 * R + 64) >> 7), 0, limit);
        const int V = clip(offset + ((64 * R - 54 * G - 10 * B + 64) >> 7), 0, limit);
        yuv[3 * i] = static_cast<uint16_t>(Y);
        yuv[3 * i + 1] = static_cast<uint16_t>(U);
        yuv[3 * i + 2] = static_cast<uint16_t>(V);
        uv[2 * i] = static_cast<uint16_t>(U);
        uv[2 * i + 1] = static_cast<uint16_t>(V);
    }
    return true;
}

bool rgbToXyFixed(const Rgb2TcsParaFixed &para, const uint16_t *bgr, int32_t *xy, int columns,
                  int rows, int bitDepth)
{
    if (bitDepth < 10 || bitDepth > 16 || columns < 0 || rows < 0)
        return false;
    const int64_t count = int64_t(columns) * rows;
    const int shift = bitDepth - 10;
    // The matrix entries are stored as 16-bit two's complement, and the int16_t casts restore
    // their sign; only m0..m5 enter the conversion.
    const int m0 = int16_t(para.m0), m1 = int16_t(para.m1), m2 = int16_t(para.m2);
    const int m3 = int16_t(para.m3), m4 = int16_t(para.m4), m5 = int16_t(para.m5);
    for (int64_t i = 0; i < count; ++i) {
        const int B10 = bgr[3 * i] >> shift;
        const int G10 = bgr[3 * i + 1] >> shift;
        const int R10 = bgr[3 * i + 2] >> shift;
        // The weights are Q12: each product's >> 10 and the final +2 >> 2 together divide by 4096
        // with rounding, which gives a 10-bit luma.
        int luma = ((R10 * para.w0 >> 10) + (G10 * para.w1 >> 10) + (B10 * para.w2 >> 10) + 2)
                   >> 2;
        // log2Fixed looks no higher than bit 10, so luma is capped at 10 bits.
        if (luma > 1023)
            luma = 1023;
        const int ly = log2Fixed(static_cast<uint16_t>(luma));
        // Both differences are log ratios in Q12; for example, R10 equal to luma gives 0.
        const int dR = log2Fixed(static_cast<uint16_t>(R10)) - ly;
        const int dB = log2Fixed(static_cast<uint16_t>(B10)) - ly;
        // Each product is shifted on its own, arithmetically.
        const int64_t x = (m2 + (int64_t(m0) * dR >> 12) + (int64_t(m1) * dB >> 12) + 2) >> 2;
        const int64_t y = (m5 + (int64_t(m3) * dR >> 12) + (int64_t(m4) * dB >> 12) + 2) >> 2;
        // Adding 2 and shifting right by 2 turns the Q12 sums into Q10 coordinates, which are then
        // clipped to the signed 15-bit range.
        xy[2 * i] = static_cast<int32_t>(x < kXyLow ? kXyLow : (x > kXyHigh ? kXyHigh : x));
        xy[2 * i + 1] = static_cast<int32_t>(y < kXyLow ? kXyLow : (y > kXyHigh ? kXyHigh : y));
    }
    return true;
}

void convertRgb2TcsParaToFixed(const float *in, Rgb2TcsParaFixed &out)
{
    out.w0 = UtlFloatToFix_U0012(in[0]);
    out.w1 = UtlFloatToFix_U0012(in[1]);
    out.w2 = UtlFloatToFix_U0012(in[2]);
    uint16_t *m[9] = {&out.m0, &out.m1, &out.m2, &out.m3, &out.m4,
                      &out.m5, &out.m6, &out.m7, &out.m8};
    for (int k = 0; k < 9; ++k)
        *m[k] = static_cast<uint16_t>(UtlFloatToFix_S0312(in[3 + k]) & 0xFFFF);
}

void srgbToXyz(const float *in, float *out, int count)
{
    // Applies the D65 linear-sRGB matrix with no gamma decoding, so inputs are taken as linear.
    for (int i = 0; i < count; ++i) {
        const double R = in[3 * i], G = in[3 * i + 1], B = in[3 * i + 2];
        out[3 * i] = static_cast<float>(0.4124 * R + 0.3576 * G + 0.1805 * B);
        out[3 * i + 1] = static_cast<float>(0.2126 * R + 0.7152 * G + 0.0722 * B);
        out[3 * i + 2] = static_cast<float>(0.0193 * R + 0.1192 * G + 0.9505 * B);
    }
}

void xyzToLab(const float *in, float *out, int count)
{
    for (int i = 0; i < count; ++i) {
        // X and Z are divided by the D65 white point's 0.9504 and 1.0888, while Y's white is 1.
        const float fx = labCompand(static_cast<float>(in[3 * i] / 0.9504));
        const float fy = labCompand(in[3 * i + 1]);
        const float fz = labCompand(static_cast<float>(in[3 * i + 2] / 1.0888));
        out[3 * i] = 116.0f * fy - 16.0f;
        out[3 * i + 1] = 500.0f * (fx - fy);
        out[3 * i + 2] = 200.0f * (fy - fz);
    }
}
