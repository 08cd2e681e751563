#pragma once

// The inner arithmetic of the colour-correction search over fixed arrays: no
// cv::Mat and no allocation, so that the 115,129 iterations per light stay
// cheap. The cv::Mat operations of CcmCalibrator are thin wrappers over these.

#include <cmath>
#include <cstdint>

namespace ccmkernel {

constexpr int kPatches = 24;
// The highest usable index of the gamma table; the searches read it at the
// rounded 16-fold value plus one.
constexpr int kLutLast = 4096;
// Luma weights of the brightness matching.
constexpr double kLumaR = 0.2989;
constexpr double kLumaG = 0.587;
constexpr double kLumaB = 0.114;
// Bounds of a matrix entry in the candidate normalisation.
constexpr double kEntryLimit = 3.99;

using Colors = double[kPatches][3];
using Matrix = double[3][3];

// Table index (1..4096) of a candidate colour value: 16 v rounded to the
// nearest integer with halves away from zero, limited to 0..4095, plus one.
// A value that is not a number falls on the last entry.
template <typename T>
inline int lutIndex(T value)
{
    const T t = value * T(16);
    if (t >= T(4094.5))
        return kLutLast;
    if (t >= T(0.5)) {
        const int i = static_cast<int>(t);
        return i + 1 + (t - T(i) >= T(0.5) ? 1 : 0);
    }
    if (t != t)
        return kLutLast;
    return 1;
}

// P = C x M^T mapped through the gamma table (entry / 16 as a real number).
inline void mapCandidate(const Colors &camera, const Matrix &m, const uint16_t *lut, Colors &out)
{
    for (int i = 0; i < kPatches; ++i) {
        const double r = camera[i][0], g = camera[i][1], b = camera[i][2];
        for (int c = 0; c < 3; ++c) {
            const double v = r * m[c][0] + g * m[c][1] + b * m[c][2];
            out[i][c] = lut[lutIndex(v)] * 0.0625;
        }
    }
}

// Luma of one colour on the 0..1 scale.
inline double luma(double r, double g, double b)
{
    return (kLumaR * r + kLumaG * g + kLumaB * b) / 255.0;
}

// Sum of the 72 entries of the luma matrix (each row's luma in all three
// columns), in row-major order.
inline double lumaSum(const Colors &colors)
{
    double sum = 0.0;
    for (int i = 0; i < kPatches; ++i) {
        const double y = luma(colors[i][0], colors[i][1], colors[i][2]);
        sum += y;
        sum += y;
        sum += y;
    }
    return sum;
}

// Sum over patches and channels of (w_patch * (reference - candidate))^2.
inline double weightedSquaredError(const Colors &reference, const Colors &candidate,
                                   const double (&weights)[kPatches])
{
    double sum = 0.0;
    for (int i = 0; i < kPatches; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double d = (reference[i][c] - candidate[i][c]) * weights[i];
            sum += d * d;
        }
    }
    return sum;
}

// The cost of mapped colours P against the target T scaled to P's luma.
inline double scaledCost(const Colors &target, double targetLumaSum, const Colors &mapped,
                         const double (&weights)[kPatches])
{
    const double ratio = targetLumaSum / lumaSum(mapped);
    Colors scaled;
    for (int i = 0; i < kPatches; ++i)
        for (int c = 0; c < 3; ++c)
            scaled[i][c] = target[i][c] / ratio;
    return weightedSquaredError(scaled, mapped, weights);
}

// best + perturbation, each row clamped to +-3.99 and divided by its sum
// before clamping.
inline void nextCandidate(const Matrix &best, const Matrix &perturbation, Matrix &out)
{
    for (int r = 0; r < 3; ++r) {
        const double a = best[r][0] + perturbation[r][0];
        const double b = best[r][1] + perturbation[r][1];
        const double c = best[r][2] + perturbation[r][2];
        const double sum = a + b + c;
        const double v[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            double x = v[k];
            if (x < -kEntryLimit)
                x = -kEntryLimit;
            else if (x > kEntryLimit)
                x = kEntryLimit;
            out[r][k] = x / sum;
        }
    }
}

inline bool isFinite(const Matrix &m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

} // namespace ccmkernel
