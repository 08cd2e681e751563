// Lens shading on a 4000 x 3000 10-bit raw, each figure beside a reference of the same run:
// - BM_LscTablesAndCorrection: computeTables on four 2000 x 1500 planes plus one
//   applyLscToRaw (gain map built and applied);
// - BM_LscKeptMapCorrection: a second correction with the light's gain map kept;
// - BM_PlainMultiplyPass: the reference, a plain per-pixel multiply of the same raw by a
//   ready gain plane with the same shift, rounding and clip, rows in the same parallel bands.
#include "LscCalibrator.h"
#include "LscGainMap.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kDepth = 10;
constexpr int kBandRows = 64;

// A vignetted flat field: MSB-aligned 10-bit samples falling off toward the corners.
cv::Mat flatField()
{
    cv::Mat raw(kHeight, kWidth, CV_16UC1);
    const double cx = kWidth / 2.0, cy = kHeight / 2.0, half = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < kHeight; ++y) {
        uint16_t *row = raw.ptr<uint16_t>(y);
        for (int x = 0; x < kWidth; ++x) {
            const double r = std::hypot(x - cx, y - cy) / half;
            row[x] = uint16_t(int(800.0 * (1.0 - 0.5 * r * r)) << (16 - kDepth));
        }
    }
    return raw;
}

struct Case
{
    Case() : raw(flatField())
    {
        for (int c = 0; c < 4; ++c)
            cv::resize(raw, planes[c], cv::Size(kWidth / 2, kHeight / 2), 0, 0, cv::INTER_NEAREST);
        calibrator.init(Lsc::kGainLimit8x, kWidth, kHeight, 100);
        calibrator.computeTables(planes);
        map.build(calibrator.tables, calibrator.xSect, calibrator.ySect, kWidth, kHeight, 0);
    }
    cv::Mat raw;
    cv::Mat planes[4];
    LscCalibrator calibrator;
    LscGainMap map;
};

Case &theCase()
{
    static Case c;
    return c;
}

void BM_LscTablesAndCorrection(benchmark::State &state)
{
    Case &c = theCase();
    cv::Mat out;
    for (auto _ : state) {
        LscCalibrator cal;
        cal.init(Lsc::kGainLimit8x, kWidth, kHeight, 100);
        cal.computeTables(c.planes);
        applyLscToRaw(c.raw, &out, cal.tables, cal.xSect, cal.ySect, kWidth, kHeight, 0, kDepth);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_LscTablesAndCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LscKeptMapCorrection(benchmark::State &state)
{
    Case &c = theCase();
    cv::Mat out(kHeight, kWidth, CV_16UC1);
    for (auto _ : state) {
        cv::Mat target = out; // the same buffers as the reference
        c.map.apply(c.raw, &target, kDepth);
        benchmark::DoNotOptimize(target.data);
    }
}
BENCHMARK(BM_LscKeptMapCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainMultiplyPass(benchmark::State &state)
{
    Case &c = theCase();
    const cv::Mat &gain = c.map.plane();
    cv::Mat out(kHeight, kWidth, CV_16UC1);
    const int shift = 16 - kDepth;
    const uint32_t maxValue = (1u << kDepth) - 1;
    for (auto _ : state) {
        cv::parallel_for_(cv::Range(0, (kHeight + kBandRows - 1) / kBandRows), [&](const cv::Range &range) {
            for (int y = range.start * kBandRows; y < std::min(kHeight, range.end * kBandRows); ++y) {
                const uint16_t *s = c.raw.ptr<uint16_t>(y);
                const uint16_t *g = gain.ptr<uint16_t>(y);
                uint16_t *d = out.ptr<uint16_t>(y);
                for (int x = 0; x < kWidth; ++x)
                    d[x] = uint16_t(std::min(((uint32_t(s[x]) >> shift) * g[x] + 2048) >> 12, maxValue) << shift);
            }
        });
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_PlainMultiplyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
