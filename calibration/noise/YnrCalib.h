#pragma once

// Luma-noise calibration of one ISO from four 8-bit luma frames (two pairs): on flat
// pixels (3 x 3 Laplacian of the first frame below 16) the second frame's spread per
// luma level gives the points of a fourth-degree sigma curve; the noise left after a
// 3 x 3 sum (divided by 4) and the high-frequency rest, per bin of that sum, give the
// two ratios ciLow and ciHigh against the curve. Borders replicate the nearest pixel.
//
// Reentrant; no state.

#include "NoiseInput.h"

#include <QString>

#include <string>

namespace Ynr {
constexpr int kFlatThreshold = 16; // |Laplacian| below this is flat
constexpr int kMinCount = 8;       // a level or bin needs more pixels than this
constexpr int kBins = 1024;        // bins of the 3 x 3 sum / 4
constexpr int kFirstRatioBin = 102;
constexpr int kLastRatioBin = 920;
constexpr float kMinCurve = 0.01f; // curve values at or below this add nothing to the ratios
constexpr int kFitDegree = 4;
} // namespace Ynr

struct YnrIsoFit
{
    double coeffs[5] = {}; // the stored sigma curve over 12-bit luma, x^4 coefficient first
    double ciLow = 0.0;    // mean ratio of the smoothed frame's noise to the curve
    double ciHigh = 0.0;   // mean ratio of the high-frequency rest's noise to the curve
};

enum YnrStatus {
    YnrOk = 0,
    YnrBadInput = -1, // frame count, size or bit depth the measurement cannot take
    YnrNoFit = -2,    // fewer than five levels with points, or a zero pivot
    YnrNoRatio = -3,  // no bin qualifies for the ratios
};

// Measures one ISO. On YnrOk *out holds the curve and ratios; otherwise *out is left
// as it was and *error (when given) says why.
int ynrCalibIso(const NoiseCalibInput *in, YnrIsoFit *out, QString *error = nullptr);

// The 3 x 3 sum around (r, c) with rows and columns clamped into the frame.
int64_t ynrBoxSum3x3(const int32_t *frame, int width, int height, int r, int c);

// The fitted P (c0 first, 10-bit scale) as stored: c4/64, c3/16, c2/4, c1, 4 c0, so that
// evalPoly4 over the stored curve gives 4 P(x / 4) on the 12-bit scale.
void ynrStoredCurve(const double fit[5], double stored[5]);

// Lines of "ynr_v2_calib.txt" ("\n" is written as CR LF by a Text sink).
std::string ynrIsoHeaderText(int iso);           // "iso=50:\n "
std::string ynrIsoFitText(const YnrIsoFit &fit); // five "%.16e ", "\n", "%.7f %.7f\n"
