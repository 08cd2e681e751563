// The colour-correction engine's hot paths, each beside a reference measured in
// the same run:
// - one light's random search (115,129 iterations) beside a bare loop of the
//   same count that maps, matches luma and costs a candidate without random
//   draws or acceptance;
// - the corrected preview of a 12 MP frame beside cv::transform of the frame;
// - the a*b* plot background beside a bare Lab -> BGR conversion of the same size.
#include "CcmCalibrator.h"
#include "CcmSearchKernel.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kSearchIterations = 115129;

std::vector<float> powerCurve()
{
    std::vector<float> y;
    auto add = [&](int x) {
        y.push_back(static_cast<float>(4095.0 * std::pow(x / 4096.0, 1.0 / 2.2)));
    };
    for (int x = 0; x < 8; ++x)
        add(x);
    for (int p = 3; p <= 11; ++p)
        for (int k = 0; k < 4; ++k)
            add((1 << p) + k * (1 << (p - 2)));
    add(4096);
    return y;
}

// The recovery case: camera colours that a known matrix turns into the ideal
// chart, and the ideal chart mapped through the gamma table as the target.
struct SearchCase
{
    SearchCase() : curve(powerCurve()), calibrator(curve.data(), 45, false, 1.0f)
    {
        ColorInfo grey;
        for (int i = 0; i < 24; ++i)
            grey.r[i] = grey.g[i] = grey.b[i] = 1000.0f;
        const cv::Mat weights(4, 6, CV_32F, cv::Scalar(1.0f));
        calibrator.prepare(grey, cv::Mat(24, 3, CV_32F, cv::Scalar(1.0f)), weights, 1, 1, 1, 1,
                           100);
        const cv::Matx33d m(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, -0.1, -0.5, 1.6);
        const cv::Matx33d inverse = m.inv();
        ColorInfo info;
        cv::Mat target(24, 3, CV_32F);
        for (int i = 0; i < 24; ++i) {
            const cv::Vec3d ideal(calibrator.idealRgb.at<float>(i, 0),
                                  calibrator.idealRgb.at<float>(i, 1),
                                  calibrator.idealRgb.at<float>(i, 2));
            const cv::Vec3d c = inverse * ideal;
            info.r[i] = static_cast<float>(c[0] * 65535.0 / 255.0);
            info.g[i] = static_cast<float>(c[1] * 65535.0 / 255.0);
            info.b[i] = static_cast<float>(c[2] * 65535.0 / 255.0);
            for (int k = 0; k < 3; ++k)
                target.at<float>(i, k) = static_cast<float>(calibrator.gammaMapped(ideal[k]));
        }
        calibrator.prepare(info, target, weights, 1, 1, 1, 1, 100);
    }

    std::vector<float> curve;
    CcmCalibrator calibrator;
};

void BM_CcmSearch(benchmark::State &state)
{
    SearchCase s;
    for (auto _ : state) {
        cv::Mat m = s.calibrator.searchMatrix(s.calibrator.cameraRgb, s.calibrator.targetRgb);
        benchmark::DoNotOptimize(m.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSearchIterations));
}
BENCHMARK(BM_CcmSearch)->Unit(benchmark::kMillisecond);

// The same number of candidates, each mapped, luma-matched and costed, with a
// matrix that moves a little every time so nothing is hoisted.
void BM_CcmSearchBareLoop(benchmark::State &state)
{
    SearchCase s;
    ccmkernel::Colors camera, target, mapped;
    double weights[24];
    for (int i = 0; i < 24; ++i) {
        weights[i] = 1.0;
        for (int k = 0; k < 3; ++k) {
            camera[i][k] = s.calibrator.cameraRgb.at<float>(i, k);
            target[i][k] = s.calibrator.targetRgb.at<float>(i, k);
        }
    }
    const uint16_t *lut = s.calibrator.gammaLut.get();
    for (auto _ : state) {
        ccmkernel::Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const double targetLuma = ccmkernel::lumaSum(target);
        double total = 0.0;
        for (int it = 0; it < kSearchIterations; ++it) {
            m[0][0] = 1.0 + 1e-6 * (it & 1023);
            m[1][2] = -1e-6 * (it & 511);
            ccmkernel::mapCandidate(camera, m, lut, mapped);
            total += ccmkernel::scaledCost(target, targetLuma, mapped, weights);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSearchIterations));
}
BENCHMARK(BM_CcmSearchBareLoop)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 16-bit frame with smooth content and some clipping.
cv::Mat frame()
{
    cv::Mat image(3000, 4000, CV_16UC3);
    for (int y = 0; y < image.rows; ++y) {
        cv::Vec3w *row = image.ptr<cv::Vec3w>(y);
        for (int x = 0; x < image.cols; ++x)
            row[x] = cv::Vec3w(static_cast<uint16_t>((x * 16) & 0xFFFF),
                               static_cast<uint16_t>((y * 21) & 0xFFFF),
                               static_cast<uint16_t>(((x + y) * 9) & 0xFFFF));
    }
    return image;
}

const cv::Matx33f kMatrix(1.6f, -0.4f, -0.2f, -0.3f, 1.5f, -0.2f, -0.1f, -0.5f, 1.6f);

void BM_ApplyToImage(benchmark::State &state)
{
    SearchCase s;
    s.calibrator.wbGains = cv::repeat((cv::Mat_<float>(1, 3) << 1.37f, 1.0f, 1.82f), 24, 1);
    const cv::Mat in = frame();
    cv::Mat out;
    for (auto _ : state) {
        s.calibrator.applyToImage(out, in, cv::Mat(kMatrix));
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.total()));
}
BENCHMARK(BM_ApplyToImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvTransformReference(benchmark::State &state)
{
    const cv::Mat in = frame();
    cv::Mat out;
    for (auto _ : state) {
        cv::transform(in, out, cv::Mat(kMatrix));
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.total()));
}
BENCHMARK(BM_CvTransformReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakeAbBackground(benchmark::State &state)
{
    cv::Mat out;
    for (auto _ : state) {
        CcmCalibrator::makeAbBackground(out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_MakeAbBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CvtColorLabReference(benchmark::State &state)
{
    cv::Mat lab(CcmCalibrator::kPlotHeight, CcmCalibrator::kPlotWidth, CV_32FC3);
    for (int r = 0; r < lab.rows; ++r)
        for (int c = 0; c < lab.cols; ++c)
            lab.at<cv::Vec3f>(r, c) = cv::Vec3f(90.0f, -80.0f + 0.1f * c, 120.0f - 0.1f * r);
    cv::Mat out;
    for (auto _ : state) {
        cv::cvtColor(lab, out, cv::COLOR_Lab2BGR);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_CvtColorLabReference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
