// How well a matrix reproduces the chart: corrected colours, CIE 1976 L*a*b*
// differences, saturation, and the chroma rescaling of a matrix.

#include "CcmCalibrator.h"
#include "CcmSearchKernel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

// The camera values are read as kPatchCount rows of three. Each output channel c is row c of the
// matrix dotted with the camera colour, looked up in the 16-fold gamma table, and clamped to
// 0..255. For example, v = 10.03 gives 160.48, rounds to 160, and reads table entry 161, divided
// by 16. This is the float counterpart of ccmkernel::mapCandidate, with a clamp added.
cv::Mat &CcmCalibrator::applyCcmAndGamma(cv::Mat &out, const cv::Mat &camera,
                                         const cv::Mat &matrix) const
{
    cv::Mat cam;
    camera.reshape(1, kPatchCount).convertTo(cam, CV_32F);
    cv::Mat1f m;
    matrix.convertTo(m, CV_32F);
    const uint16_t *lut = gammaLut.get();

    cv::Mat result(kPatchCount, 3, CV_32F);
    for (int i = 0; i < kPatchCount; ++i) {
        const float *s = cam.ptr<float>(i);
        float *d = result.ptr<float>(i);
        for (int c = 0; c < 3; ++c) {
            const float v = m(c, 0) * s[0] + m(c, 1) * s[1] + m(c, 2) * s[2];
            const float y = lut[ccmkernel::lutIndex(v)] * 0.0625f;
            d[c] = std::min(std::max(y, 0.0f), 255.0f);
        }
    }
    out = result;
    return out;
}

namespace {

// sRGB (IEC 61966-2-1) primaries and the D65 reference white.
constexpr double kRgbToXyz[3][3] = {{0.412453, 0.357580, 0.180423},
                                    {0.212671, 0.715160, 0.072169},
                                    {0.019334, 0.119193, 0.950227}};
constexpr double kWhiteX = 0.950456;
constexpr double kWhiteZ = 1.088754;
// CIE 1976: the cube root above (6/29)^3, the linear segment below it.
constexpr double kLabEpsilon = 0.008856;
// L* is taken from this linear segment, kappa × Y, when Y is at or below the epsilon.
constexpr double kLabKappa = 903.3;

double srgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double labF(double t)
{
    // The linear branch 7.787 t + 16/116 joins the cube root near the epsilon.
    return t > kLabEpsilon ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

} // namespace

// rgb holds R, G, B on 0..255, one row per patch, and each output is a new kPatchCount x 1 CV_32F
// matrix. Y is not divided by a white Y because that white Y is 1. As a check, white (255, 255,
// 255) linearises to 1: its rows sum to X = 0.950456 and Z = 1.088754, which equal kWhiteX and
// kWhiteZ, so L* = 100 and a* = b* = 0.
void CcmCalibrator::rgbToLab(const cv::Mat &rgb, cv::Mat &L, cv::Mat &a, cv::Mat &b)
{
    // The conversion is computed here in double precision: OpenCV's float
    // path interpolates tables and is up to 0.2 L* off the formulas.
    cv::Mat colors;
    rgb.reshape(1, kPatchCount).convertTo(colors, CV_64F, 1.0 / 255.0);
    cv::Mat outL(kPatchCount, 1, CV_32F), outA(kPatchCount, 1, CV_32F),
        outB(kPatchCount, 1, CV_32F);
    for (int i = 0; i < kPatchCount; ++i) {
        const double *c = colors.ptr<double>(i);
        const double lin[3] = {srgbToLinear(c[0]), srgbToLinear(c[1]), srgbToLinear(c[2])};
        double xyz[3];
        for (int k = 0; k < 3; ++k)
            xyz[k] = kRgbToXyz[k][0] * lin[0] + kRgbToXyz[k][1] * lin[1]
                     + kRgbToXyz[k][2] * lin[2];
        const double y = xyz[1];
        const double fx = labF(xyz[0] / kWhiteX), fy = labF(y), fz = labF(xyz[2] / kWhiteZ);
        outL.at<float>(i) = static_cast<float>(y > kLabEpsilon ? 116.0 * fy - 16.0
                                                               : kLabKappa * y);
        outA.at<float>(i) = static_cast<float>(500.0 * (fx - fy));
        outB.at<float>(i) = static_cast<float>(200.0 * (fy - fz));
    }
    L = outL;
    a = outA;
    b = outB;
}

// Both conversions must run before measureLabErrors, which reads all six L*a*b* members.
void CcmCalibrator::computeColorErrors(const cv::Mat &camera, const cv::Mat &reference,
                                       const cv::Mat &matrix)
{
    cv::Mat corrected;
    applyCcmAndGamma(corrected, camera, matrix);
    rgbToLab(corrected, correctedL, correctedA, correctedB);
    rgbToLab(reference, referenceL, referenceA, referenceB);
    measureLabErrors();
}

// Per patch it computes the a*b* distance (chroma error) and the CIE 1976 ΔE*ab, then their means
// and maxima. measuredSaturation is the mean corrected chroma as a percent of the mean reference
// chroma; means of 30 and 40 give 75. If the reference chroma mean is zero, the result is infinite
// or NaN, and saturationBoundFactor then returns 0.
void CcmCalibrator::measureLabErrors()
{
    cv::Mat chromaError(kPatchCount, 1, CV_32F);
    cv::Mat colorError(kPatchCount, 1, CV_32F);
    cv::Mat correctedChroma(kPatchCount, 1, CV_32F);
    cv::Mat referenceChroma(kPatchCount, 1, CV_32F);
    for (int i = 0; i < kPatchCount; ++i) {
        const float dL = correctedL.at<float>(i) - referenceL.at<float>(i);
        const float da = correctedA.at<float>(i) - referenceA.at<float>(i);
        const float db = correctedB.at<float>(i) - referenceB.at<float>(i);
        chromaError.at<float>(i) = std::sqrt(da * da + db * db);
        colorError.at<float>(i) = std::sqrt(dL * dL + da * da + db * db);
        const float ca = correctedA.at<float>(i), cb = correctedB.at<float>(i);
        const float ra = referenceA.at<float>(i), rb = referenceB.at<float>(i);
        correctedChroma.at<float>(i) = std::sqrt(ca * ca + cb * cb);
        referenceChroma.at<float>(i) = std::sqrt(ra * ra + rb * rb);
    }

    double maxValue = 0.0;
    chromaErrorMean = static_cast<float>(cv::mean(chromaError)[0]);
    cv::minMaxLoc(chromaError, nullptr, &maxValue);
    chromaErrorMax = static_cast<float>(maxValue);
    colorErrorMean = static_cast<float>(cv::mean(colorError)[0]);
    cv::minMaxLoc(colorError, nullptr, &maxValue);
    colorErrorMax = static_cast<float>(maxValue);
    measuredSaturation = static_cast<float>(cv::mean(correctedChroma)[0] * 100.0
                                            / cv::mean(referenceChroma)[0]);

    // The chroma error once the camera's chroma is normalised to 100 %.
    cv::Mat corrError(kPatchCount, 1, CV_32F);
    for (int i = 0; i < kPatchCount; ++i) {
        // At 75 % saturation, a corrected a* of 30 becomes 40 before it is compared with the
        // reference.
        const float an = 100.0f * correctedA.at<float>(i) / measuredSaturation;
        const float bn = 100.0f * correctedB.at<float>(i) / measuredSaturation;
        const float da = an - referenceA.at<float>(i);
        const float db = bn - referenceB.at<float>(i);
        corrError.at<float>(i) = std::sqrt(da * da + db * db);
    }
    chromaErrorCorrMean = static_cast<float>(cv::mean(corrError)[0]);
    cv::minMaxLoc(corrError, nullptr, &maxValue);
    chromaErrorCorrMax = static_cast<float>(maxValue);
}

// The product is toRgb · diag(1, f, f) · toYcc · M. Both out and matrix receive it, matrix as a
// separate clone. Because the rounded coefficient pair is not an exact inverse, a factor of 1 can
// still change M slightly.
cv::Mat &CcmCalibrator::scaleSaturation(cv::Mat &out, cv::Mat &matrix, float factor)
{
    // RGB -> YCbCr, scale both chroma components, back to RGB: the luma of
    // every corrected colour stays as it was. The coefficients are kept as
    // they are, not replaced by an exact inverse pair.
    const cv::Mat toYcc = (cv::Mat_<float>(3, 3) << 0.299f, 0.587f, 0.114f, //
                           -0.169f, -0.331f, 0.5f,                           //
                           0.5f, -0.419f, -0.081f);
    const cv::Mat scale = (cv::Mat_<float>(3, 3) << 1.0f, 0.0f, 0.0f, //
                           0.0f, factor, 0.0f,                        //
                           0.0f, 0.0f, factor);
    const cv::Mat toRgb = (cv::Mat_<float>(3, 3) << 1.0f, 0.0f, 1.402f, //
                           1.0f, -0.344f, -0.714f,                      //
                           1.0f, 1.772f, 0.0f);
    cv::Mat m;
    matrix.convertTo(m, CV_32F);
    cv::Mat result = (toRgb * scale) * toYcc * m;
    out = result;
    matrix = result.clone();
    return out;
}

// A return of 0 means no rescaling, not a factor of zero. A measurement of 130 against an upper
// bound of 120 gives 0.923, and 60 against a lower bound of 80 gives 1.333.
float CcmCalibrator::saturationBoundFactor(float measured, float lower, float upper)
{
    // Without any chroma (or without a measurement) there is nothing to scale:
    // a factor of bound / 0 would leave a matrix of infinities.
    if (!(measured > 0.0f) || !std::isfinite(measured))
        return 0.0f;
    if (measured > upper)
        return upper / measured;
    if (measured < lower)
        return lower / measured;
    return 0.0f;
}

// The matrix is rescaled in place: first into the bounds, then by saturationPercent, for example
// 0.9 at 90. After each change it is measured again, so the members describe the final matrix. The
// return value counts the evaluations, from 1 to 3.
int CcmCalibrator::limitSaturation(const cv::Mat &camera, const cv::Mat &reference,
                                   cv::Mat &matrix)
{
    int evaluations = 0;
    computeColorErrors(camera, reference, matrix);
    ++evaluations;
    // Once only: the rescaled matrix is measured but not limited again.
    const float factor = saturationBoundFactor(measuredSaturation, saturationLower,
                                               saturationUpper);
    if (factor != 0.0f) {
        cv::Mat scaled;
        scaleSaturation(scaled, matrix, factor);
        computeColorErrors(camera, reference, matrix);
        ++evaluations;
    }
    // The user's percentage applies whether or not the bound scaling ran.
    if (saturationPercent != 100) {
        cv::Mat scaled;
        scaleSaturation(scaled, matrix, static_cast<float>(saturationPercent) / 100.0f);
        computeColorErrors(camera, reference, matrix);
        ++evaluations;
    }
    return evaluations;
}
