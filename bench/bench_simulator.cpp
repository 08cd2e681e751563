// Our ISP simulator's pipeline on a 2-megapixel raw (1920 x 1080, 10 bits, every module
// on), beside OpenCV's demosaicing of the same raw measured in the same run.
#include "ConfigDat.h"
#include "IspPipeline.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace {

// Builds a fixed 1920 x 1080 test raw: a ramp that rises from 64 to about 964 left to right, plus
// noise with standard deviation 6, clamped into 0..1023. The seed is fixed, so every run times the
// same frame.
cv::Mat makeRaw()
{
    cv::Mat raw(1080, 1920, CV_16UC1);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 6);
    for (int r = 0; r < raw.rows; ++r)
        for (int c = 0; c < raw.cols; ++c)
            raw.at<uint16_t>(r, c) = uint16_t(std::min(1023.0, std::max(0.0, 64 + (c * 900.0 / raw.cols) + noise(random))));
    return raw;
}

IspSettings allModules()
{
    IspSettings s;
    s.blc = s.dpc = s.awbGain = s.demosaic = s.ctk = s.gamma = s.csm = s.conv422 = true;
    s.blackLevel12 = {{256, 256, 256, 256}};
    s.ccm = {{1.3, -0.2, -0.1, -0.15, 1.3, -0.15, -0.05, -0.3, 1.35}};
    // Knot positions start at 0 and the step doubles every four knots after the first eight, so
    // the 45 knots end at 4096. Each y is the 1/2.2 power curve scaled to 4095.
    double x = 0;
    for (int i = 0; i < 45; ++i) {
        s.gammaX[std::size_t(i)] = x;
        s.gammaY[std::size_t(i)] = std::round(4095.0 * std::pow(x / 4095.0, 1 / 2.2));
        x += i < 8 ? 1 : (i < 12 ? 2 : (i < 16 ? 4 : (i < 20 ? 8 : (i < 24 ? 16 : (i < 28 ? 32 : (i < 32 ? 64 : (i < 36 ? 128 : (i < 40 ? 256 : 512))))))));
    }
    s.gammaValid = true;
    return s;
}

void BM_SimulatorPipeline(benchmark::State &state)
{
    const cv::Mat raw = makeRaw();
    SimRawName name;
    name.width = raw.cols;
    name.height = raw.rows;
    name.bits = 10;
    name.bayer = 3;
    name.redGain1024 = 1800;
    name.blueGain1024 = 1500;
    const IspSettings settings = allModules();
    for (auto _ : state) {
        IspOutput out = runIspPipeline(raw, name, settings);
        benchmark::DoNotOptimize(out.nv16.data());
    }
    // Items are pixels, so the reported rate is pixels per second and can be set beside the OpenCV
    // run.
    state.SetItemsProcessed(state.iterations() * int64_t(raw.total()));
}
BENCHMARK(BM_SimulatorPipeline)->Unit(benchmark::kMillisecond);

// The reference: OpenCV's demosaicing of the same 16-bit raw.
void BM_OpenCvDemosaicing(benchmark::State &state)
{
    const cv::Mat raw = makeRaw();
    cv::Mat bgr;
    for (auto _ : state) {
        // The 16-bit input gives a 16-bit, three-channel output, allocated once and reused across
        // iterations.
        cv::demosaicing(raw, bgr, cv::COLOR_BayerBG2BGR);
        benchmark::DoNotOptimize(bgr.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(raw.total()));
}
BENCHMARK(BM_OpenCvDemosaicing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
