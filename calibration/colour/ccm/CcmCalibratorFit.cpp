// The fit of one light: gains, the random search for the matrix and the
// saturation limiting.

#include "CcmCalibrator.h"
#include "CcmSearchKernel.h"

#include <algorithm>
#include <cstring>

namespace {

// The search: starting cost, first and last perturbation scale, and the decay
// per iteration (115,129 iterations).
constexpr double kStartCost = 1073741824.0; // 2^30
constexpr double kFirstStep = 0.1;
constexpr double kLastStep = 0.01;
constexpr double kStepDecay = 0.99998;

constexpr int kGreyPatches[] = {19, 20, 21};

void toColors(const cv::Mat &m, ccmkernel::Colors &out)
{
    CV_Assert(m.total() * m.channels() == ccmkernel::kPatches * 3);
    cv::Mat d;
    m.reshape(1, ccmkernel::kPatches).convertTo(d, CV_64F);
    for (int i = 0; i < ccmkernel::kPatches; ++i)
        for (int c = 0; c < 3; ++c)
            out[i][c] = d.at<double>(i, c);
}

cv::Mat fromColors(const ccmkernel::Colors &colors)
{
    cv::Mat m(ccmkernel::kPatches, 3, CV_64F);
    for (int i = 0; i < ccmkernel::kPatches; ++i)
        for (int c = 0; c < 3; ++c)
            m.at<double>(i, c) = colors[i][c];
    return m;
}

void toMatrix(const cv::Mat &m, ccmkernel::Matrix &out)
{
    CV_Assert(m.rows == 3 && m.cols == 3 && m.channels() == 1);
    cv::Mat d;
    m.convertTo(d, CV_64F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = d.at<double>(r, c);
}

cv::Mat fromMatrix(const ccmkernel::Matrix &m)
{
    cv::Mat out(3, 3, CV_64F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.at<double>(r, c) = m[r][c];
    return out;
}

// The patch weights as doubles; without prepared weights every patch weighs 1.
void weightsOf(const cv::Mat &patchWeights, double (&out)[ccmkernel::kPatches])
{
    if (patchWeights.total() * patchWeights.channels() != ccmkernel::kPatches) {
        std::fill(out, out + ccmkernel::kPatches, 1.0);
        return;
    }
    cv::Mat d;
    patchWeights.reshape(1, ccmkernel::kPatches).convertTo(d, CV_64F);
    for (int i = 0; i < ccmkernel::kPatches; ++i)
        out[i] = d.at<double>(i, 0);
}

} // namespace

void CcmCalibrator::fit()
{
    // Nothing to fit before a light is prepared.
    if (cameraRgb.rows != kPatchCount || wbGains.size() != cameraRgb.size())
        return;
    cv::Mat cam = cameraRgb.mul(wbGains);
    const cv::Mat target = targetRgb.clone();

    float gain = digitalGain;
    if (autoGainEnabled) {
        gain = computeAutoGain(cam);
        digitalGain = gain;
    }
    for (int i = 0; i < kPatchCount; ++i) {
        float *row = cam.ptr<float>(i);
        for (int c = 0; c < 3; ++c)
            row[c] *= gain;
    }

    cv::Mat w;
    searchMatrix(cam, target).convertTo(w, CV_32F);

    lastEvaluationCount = limitSaturation(cam, target, w);
    ccm = w.clone();
    writeColorErrorReport();
}

float CcmCalibrator::computeAutoGain(const cv::Mat &camera)
{
    cv::Mat cam;
    camera.reshape(1, kPatchCount).convertTo(cam, CV_32F);
    cv::Mat target;
    targetRgb.reshape(1, kPatchCount).convertTo(target, CV_64F);
    const uint16_t *lut = gammaLut.get();

    // Target grey over mapped camera grey, both after the gamma curve; a patch
    // that maps to black has no ratio and is left out.
    double sum = 0.0;
    int used = 0;
    for (int i : kGreyPatches) {
        const float *row = cam.ptr<float>(i);
        int mapped[3];
        for (int c = 0; c < 3; ++c)
            mapped[c] = std::min(lut[ccmkernel::lutIndex(row[c])] >> 4, 255);
        const double *t = target.ptr<double>(i);
        const double targetMean = (t[0] + t[1] + t[2]) / 3.0;
        const double mappedMean = (mapped[0] + mapped[1] + mapped[2]) / 3.0;
        if (mappedMean == 0.0)
            continue;
        sum += targetMean / mappedMean;
        ++used;
    }
    gainGreyPatchesUsed = used;
    return used == 0 ? 1.0f : static_cast<float>(sum / used);
}

cv::Mat CcmCalibrator::searchMatrix(const cv::Mat &camera, const cv::Mat &target)
{
    using namespace ccmkernel;
    Colors cam, tgt, mapped;
    toColors(camera, cam);
    toColors(target, tgt);
    double weights[kPatches];
    weightsOf(patchWeights, weights);
    const uint16_t *lut = gammaLut.get();
    const double targetLuma = lumaSum(tgt);

    double best = kStartCost;
    // The identity also starts as the best matrix, so that a first cost that
    // is not below 2^30 (or not a number) still leaves a matrix to search around.
    Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Matrix bestM;
    std::memcpy(bestM, m, sizeof m);
    double step = kFirstStep;
    int iterations = 0;
    do {
        ++iterations;
        // A candidate with an entry that is not finite is never kept.
        if (isFinite(m)) {
            mapCandidate(cam, m, lut, mapped);
            const double cost = scaledCost(tgt, targetLuma, mapped, weights);
            if (cost < best) {
                best = cost;
                std::memcpy(bestM, m, sizeof m);
            }
        }
        Matrix perturbation;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                perturbation[r][c] = rng_.gaussian(1.0) * step;
        ccmkernel::nextCandidate(bestM, perturbation, m);
        step *= kStepDecay;
    } while (step > kLastStep);
    lastSearchIterations = iterations;
    return fromMatrix(bestM);
}

double CcmCalibrator::colorCost(const cv::Mat &reference, const cv::Mat &candidate) const
{
    ccmkernel::Colors ref, cand;
    toColors(reference, ref);
    toColors(candidate, cand);
    double weights[ccmkernel::kPatches];
    weightsOf(patchWeights, weights);
    return ccmkernel::weightedSquaredError(ref, cand, weights);
}

cv::Mat CcmCalibrator::lumaMatrix(const cv::Mat &colors)
{
    ccmkernel::Colors in, out;
    toColors(colors, in);
    for (int i = 0; i < ccmkernel::kPatches; ++i) {
        const double y = ccmkernel::luma(in[i][0], in[i][1], in[i][2]);
        out[i][0] = out[i][1] = out[i][2] = y;
    }
    return fromColors(out);
}

cv::Mat CcmCalibrator::randomPerturbation()
{
    // Nine draws in row order: the values cv::randn gives a 3 x 3 double
    // matrix from the same generator state.
    cv::Mat p(3, 3, CV_64F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.at<double>(r, c) = rng_.gaussian(1.0);
    return p;
}

cv::Mat CcmCalibrator::nextCandidate(const cv::Mat &best, const cv::Mat &perturbation)
{
    ccmkernel::Matrix b, p, out;
    toMatrix(best, b);
    toMatrix(perturbation, p);
    ccmkernel::nextCandidate(b, p, out);
    return fromMatrix(out);
}

double CcmCalibrator::gammaMapped(double value) const
{
    return gammaLut[ccmkernel::lutIndex(value)] * 0.0625;
}
