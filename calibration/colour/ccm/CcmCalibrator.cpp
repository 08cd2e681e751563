#include "CcmCalibrator.h"

#include "MeshGrid.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The generator state that OpenCV's default generator has on a fresh thread.
constexpr uint64_t kRunSeed = 0xFFFFFFFFu;
// Grey patches that the white-balance and auto-gain steps use.
constexpr int kGreyPatches[] = {19, 20, 21};
// Largest value of a 16-bit chart mean; the chart colours are rescaled to 0..255.
constexpr float kChartFullScale = 65535.0f;
constexpr float kColorFullScale = 255.0f;
// Saturation band (percent) of the fit.
constexpr float kSaturationUpper = 110.0f;
constexpr float kSaturationLower = 95.0f;
// The a*b* plot: lightness of the plane and of the a* = 0 and b* = 0 lines, and
// the grid index of those lines.
constexpr float kPlaneLightness = 90.0f;
constexpr float kAxisLightness = 50.0f;
constexpr int kAxisIndex = 800;

// The ideal colours of the 24 patches, R, G, B on 0..1.
constexpr float kIdealColors[CcmCalibrator::kPatchCount][3] = {
    {0.1585f, 0.0492f, 0.0215f}, {0.5807f, 0.2655f, 0.1947f}, {0.0565f, 0.1696f, 0.3104f},
    {0.0769f, 0.1193f, 0.0186f}, {0.1649f, 0.1877f, 0.3995f}, {0.0797f, 0.4900f, 0.3968f},
    {0.7940f, 0.1777f, 0.0000f}, {0.0000f, 0.0812f, 0.3735f}, {0.5597f, 0.0534f, 0.0808f},
    {0.0642f, 0.0150f, 0.1061f}, {0.3745f, 0.4858f, 0.0210f}, {0.8215f, 0.3308f, 0.0000f},
    {0.0000f, 0.0226f, 0.2493f}, {0.0383f, 0.2722f, 0.0358f}, {0.4544f, 0.0000f, 0.0097f},
    {0.9197f, 0.5512f, 0.0000f}, {0.5133f, 0.0602f, 0.2721f}, {0.0000f, 0.2238f, 0.3736f},
    {0.9160f, 0.9336f, 0.9166f}, {0.5659f, 0.5641f, 0.5661f}, {0.3433f, 0.3466f, 0.3487f},
    {0.1859f, 0.1868f, 0.1864f}, {0.0862f, 0.0870f, 0.0869f}, {0.0188f, 0.0203f, 0.0214f},
};

// The 12-bit table index of a corrected preview value: clamped to the 16-bit
// range (not a number gives 0), truncated, shifted down by 4.
inline int previewIndex(float v)
{
    int x = 0;
    if (v >= 65535.0f)
        x = 65535;
    else if (v > 0.0f)
        x = static_cast<int>(v);
    return x >> 4;
}

} // namespace

CcmCalibrator::CcmCalibrator(const float *gammaCurve, int count, bool autoGain, float gain)
    : ownRng_(kRunSeed), rng_(ownRng_)
{
    init(gammaCurve, count, autoGain, gain);
}

CcmCalibrator::CcmCalibrator(const float *gammaCurve, int count, bool autoGain, float gain,
                             cv::RNG &rng)
    : ownRng_(kRunSeed), rng_(rng)
{
    init(gammaCurve, count, autoGain, gain);
}

CcmCalibrator::~CcmCalibrator() = default;

void CcmCalibrator::init(const float *gammaCurve, int count, bool autoGain, float gain)
{
    autoGainEnabled = autoGain;
    digitalGain = gain;
    gammaCount = count == kMaxGammaPoints ? kMaxGammaPoints : 33;
    buildGammaGrid();
    // Only the points that the curve has are read; a short curve leaves the
    // rest at 0.
    const int given = gammaCurve ? std::max(0, std::min(count, gammaCount)) : 0;
    for (int i = 0; i < given; ++i) {
        const float v = gammaCurve[i];
        gammaY[i] = std::isfinite(v) && std::fabs(v) < 1e9f ? static_cast<int>(v) : 0;
    }
    gammaLut.reset(new uint16_t[kGammaLutSize]);
    for (int x = 0; x < kGammaLutSize; ++x)
        gammaLut[x] = static_cast<uint16_t>(interpolateGamma(x));
}

void CcmCalibrator::buildGammaGrid()
{
    int n = 0;
    if (gammaCount == kMaxGammaPoints) {
        // Logarithmic segmentation: 0..7, four points per octave 8..3584, 4096.
        for (int x = 0; x < 8; ++x)
            gammaX[n++] = x;
        for (int p = 3; p <= 11; ++p)
            for (int k = 0; k < 4; ++k)
                gammaX[n++] = (1 << p) + k * (1 << (p - 2));
        gammaX[n++] = 4096;
    } else {
        // Equal segmentation: 33 points 128 apart.
        for (int k = 0; k <= 32; ++k)
            gammaX[n++] = 128 * k;
    }
}

int CcmCalibrator::interpolateGamma(int x) const
{
    const int n = gammaCount;
    if (x < gammaX[0])
        return gammaY[0];
    if (x >= gammaX[n - 1])
        return gammaY[n - 1];
    // Segment k with X[k] <= x < X[k+1]; every segment is 2^s wide.
    const int k = int(std::upper_bound(gammaX, gammaX + n, x) - gammaX) - 1;
    const int f = x - gammaX[k];
    if (f == 0)
        return gammaY[k];
    int s = 0;
    while ((1 << s) < gammaX[k + 1] - gammaX[k])
        ++s;
    const int dy = gammaY[k + 1] - gammaY[k];
    return gammaY[k] + ((dy * f + (1 << (s - 1))) >> s);
}

void CcmCalibrator::prepare(const ColorInfo &info, cv::Mat targetColors, cv::Mat weights,
                            int wbMode, float gainR, float gainG, float gainB, int saturation)
{
    CV_Assert(targetColors.total() * targetColors.channels() == kPatchCount * 3);
    CV_Assert(weights.total() * weights.channels() == kPatchCount);

    cameraRgb.create(kPatchCount, 3, CV_32F);
    for (int i = 0; i < kPatchCount; ++i) {
        float *row = cameraRgb.ptr<float>(i);
        row[0] = info.r[i] / kChartFullScale * kColorFullScale;
        row[1] = info.g[i] / kChartFullScale * kColorFullScale;
        row[2] = info.b[i] / kChartFullScale * kColorFullScale;
    }
    patchWeights = weights.clone().reshape(weights.channels(), kPatchCount);
    targetRgb = targetColors.clone().reshape(1, kPatchCount);

    cv::Mat gains;
    if (wbMode == 1) {
        gains = (cv::Mat_<float>(1, 3) << gainR, gainG, gainB);
        wbGreyPatchesUsed = 3;
    } else {
        gains = autoWbGains();
    }
    wbGains = cv::repeat(gains, kPatchCount, 1);

    saturationUpper = kSaturationUpper;
    saturationLower = kSaturationLower;
    ccm = cv::Mat::zeros(3, 3, CV_32F);
    saturationPercent = saturation;

    idealRgb.create(kPatchCount, 3, CV_32F);
    for (int i = 0; i < kPatchCount; ++i)
        for (int c = 0; c < 3; ++c)
            idealRgb.at<float>(i, c) = kIdealColors[i][c] * kColorFullScale;

    for (cv::Mat *m : {&referenceL, &referenceA, &referenceB, &correctedL, &correctedA,
                       &correctedB})
        *m = cv::Mat::zeros(kPatchCount, 1, CV_32F);

    cv::Mat background;
    colorErrorImage = makeAbBackground(background);
}

cv::Mat CcmCalibrator::autoWbGains()
{
    // Per grey patch the largest channel gets gain 1. A patch with a channel
    // that is not positive has no gains and is left out of the mean.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int used = 0;
    for (int i : kGreyPatches) {
        const float *row = cameraRgb.ptr<float>(i);
        if (!(row[0] > 0.0f && row[1] > 0.0f && row[2] > 0.0f))
            continue;
        const float m = std::max(row[0], std::max(row[1], row[2]));
        for (int c = 0; c < 3; ++c)
            sum[c] += m / row[c];
        ++used;
    }
    wbGreyPatchesUsed = used;
    cv::Mat gains(1, 3, CV_32F);
    for (int c = 0; c < 3; ++c)
        gains.at<float>(0, c) = used == 0 ? 1.0f : sum[c] / static_cast<float>(used);
    return gains;
}

cv::Mat &CcmCalibrator::makeAbBackground(cv::Mat &out)
{
    // a* runs along the columns, b* along the rows. The plane is converted in
    // bands of rows straight into the output, already flipped (b* upwards):
    // the conversion is pixel-wise, so this equals converting the whole
    // plane and flipping it, without a second plane-sized image.
    const std::vector<float> as = meshValues(-80, 100, 0.1f);
    const std::vector<float> bs = meshValues(-80, 120, 0.1f);
    const int rows = static_cast<int>(bs.size());
    const int cols = static_cast<int>(as.size());
    constexpr int kBand = 16;
    out.create(rows, cols, CV_32FC3);
    const int bands = (rows + kBand - 1) / kBand;
    auto convertBand = [&](int band, cv::Mat &lab) {
        const int first = band * kBand;
        const int count = std::min(kBand, rows - first);
        for (int n = 0; n < count; ++n) {
            const int k = rows - 1 - (first + n);
            const float b = bs[k];
            float *p = lab.ptr<float>(n);
            for (int j = 0; j < cols; ++j) {
                p[3 * j] = (k == kAxisIndex || j == kAxisIndex) ? kAxisLightness
                                                                : kPlaneLightness;
                p[3 * j + 1] = as[j];
                p[3 * j + 2] = b;
            }
        }
        cv::Mat target = out.rowRange(first, first + count);
        cv::cvtColor(lab.rowRange(0, count), target, cv::COLOR_Lab2BGR);
    };
    // OpenCV builds its Lab tables on the first conversion without a lock:
    // build them once, before any band runs on the pool.
    static const bool labTablesReady = [] {
        cv::Mat lab(1, 1, CV_32FC3, cv::Scalar(50.0f, 0.0f, 0.0f)), bgr;
        cv::cvtColor(lab, bgr, cv::COLOR_Lab2BGR);
        return true;
    }();
    (void)labTablesReady;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range &range) {
        cv::Mat lab(kBand, cols, CV_32FC3);
        for (int band = range.start; band < range.end; ++band)
            convertBand(band, lab);
    });
    return out;
}

bool CcmCalibrator::applyToImage(cv::Mat &out, const cv::Mat &in, const cv::Mat &matrix) const
{
    if (in.type() != CV_16UC3 || in.empty() || matrix.rows != 3 || matrix.cols != 3
        || matrix.channels() != 1) {
        out.release();
        return false;
    }
    cv::Mat1f m;
    matrix.convertTo(m, CV_32F);
    const float m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    const float m10 = m(1, 0), m11 = m(1, 1), m12 = m(1, 2);
    const float m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2);
    double gR = 1.0, gG = 1.0, gB = 1.0;
    if (!wbGains.empty()) {
        gR = wbGains.at<float>(0, 0);
        gG = wbGains.at<float>(0, 1);
        gB = wbGains.at<float>(0, 2);
    }
    // Per channel the gained, rounded and saturated value of every input, and
    // per 12-bit index the table entry shifted back to 16 bits (saturated
    // where an entry exceeds 12 bits).
    std::vector<uint16_t> gained(3 * 65536);
    uint16_t *gainB = gained.data(), *gainG = gainB + 65536, *gainR = gainG + 65536;
    for (int v = 0; v < 65536; ++v) {
        gainB[v] = cv::saturate_cast<uint16_t>(v * gB);
        gainG[v] = cv::saturate_cast<uint16_t>(v * gG);
        gainR[v] = cv::saturate_cast<uint16_t>(v * gR);
    }
    uint16_t shifted[4096];
    for (int i = 0; i < 4096; ++i)
        shifted[i] = static_cast<uint16_t>(std::min(int(gammaLut[i]) << 4, 65535));

    cv::Mat result(in.size(), CV_16UC3);
    cv::parallel_for_(cv::Range(0, in.rows), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const uint16_t *s = in.ptr<uint16_t>(y);
            uint16_t *d = result.ptr<uint16_t>(y);
            for (int x = 0; x < in.cols; ++x, s += 3, d += 3) {
                const float b = gainB[s[0]];
                const float g = gainG[s[1]];
                const float r = gainR[s[2]];
                d[2] = shifted[previewIndex(m00 * r + m01 * g + m02 * b)];
                d[1] = shifted[previewIndex(m10 * r + m11 * g + m12 * b)];
                d[0] = shifted[previewIndex(m20 * r + m21 * g + m22 * b)];
            }
        }
    });
    out = result;
    return true;
}
