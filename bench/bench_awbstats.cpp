// The white-balance statistics model on a 1080p and a 12 MP raw with the seven lights
// of the sample IQ file, beside a bare pass over the same raw that only sums the
// 4 x 4 (8 x 8 at 12 MP) block means.
#include "AwbStatsModel.h"
#include "IQModel.h"
#include "JsonParser.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

const AwbV21CalibPara &sampleCalib()
{
    // Built on the first call and kept for the whole process, so the UI and IQ files are parsed
    // once, outside the timed loops; a file that cannot be read ends the program rather than
    // skipping one benchmark.
    static const AwbV21CalibPara calib = [] {
        AwbV21CalibPara c{};
        IQModel model;
        JsonParser parser(&model);
        const QDir repo(QStringLiteral(TONVIX_SOURCE_DIR));
        if (!parser.loadUIFile(repo.filePath("config/ui/ui_isp21.json"))
            || !parser.NewIQ(repo.filePath("config/iq/zs2210_isp21.json"),
                             QStringLiteral("/main_scene/0/sub_scene/0"))) {
            std::fprintf(stderr, "bench_awbstats: the sample IQ file cannot be read\n");
            std::exit(1);
        }
        // The calibration is read for a 1920 x 1080 frame; the 12 MP run converts this same one.
        model.ReadAwbFromJsonIQ(&c, 1920, 1080, nullptr);
        return c;
    }();
    return calib;
}

// A daylight-like scene: smooth colour gradients with some noise, MSB-aligned.
cv::Mat scene(int width, int height)
{
    cv::Mat raw(height, width, CV_16UC1);
    // A fixed seed, so every call gives the same frame.
    cv::RNG rng(11);
    for (int y = 0; y < height; ++y) {
        uint16_t *row = raw.ptr<uint16_t>(y);
        for (int x = 0; x < width; ++x) {
            // Channel from row and column parity: 0 at even row and even column, 3 at odd row and
            // odd column.
            const int channel = ((y & 1) << 1) | (x & 1);
            // At x = 960 of 1920 and y = 540 of 1080 the base is 12000 + 10000 + 7500 = 29500; the
            // largest base, below 47000, plus tint and noise stays under 65535.
            const int base = 12000 + (x * 20000) / width + (y * 15000) / height;
            const int tint = channel == 0 ? -3000 : (channel == 3 ? 2000 : 0);
            row[x] = cv::saturate_cast<uint16_t>(base + tint + rng.uniform(-800, 800));
        }
    }
    return raw;
}

void runModel(benchmark::State &state, int width, int height)
{
    const cv::Mat raw = scene(width, height);
    AwbStatsModel model;
    model.runWidth = width;
    model.runHeight = height;
    model.runBitDepth = 16;
    model.runBayerPattern = 3;
    // Registers must be converted before run uses them; a nonzero result skips the benchmark.
    if (model.convertCalibToRegisters(sampleCalib()) != 0) {
        state.SkipWithError("the sample calibration does not convert");
        return;
    }
    cv::Mat out(height, width, CV_16UC1);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.run(raw, out));
    state.counters["lights"] = model.registers.light_num;
}

// Sums each block's samples, nothing more.
void bareBlockMeans(benchmark::State &state, int width, int height, int b)
{
    const cv::Mat raw = scene(width, height);
    // Whole blocks only: 480 x 270 blocks at 1080p with b = 4, 500 x 375 at 12 MP with b = 8.
    const int nx = width / b, ny = height / b;
    std::vector<uint32_t> sums(size_t(nx) * ny);
    for (auto _ : state) {
        for (int by = 0; by < ny; ++by)
            for (int bx = 0; bx < nx; ++bx) {
                uint32_t s = 0;
                for (int y = 0; y < b; ++y) {
                    const uint16_t *row = raw.ptr<uint16_t>(by * b + y) + bx * b;
                    for (int x = 0; x < b; ++x)
                        s += row[x] >> 6;
                }
                sums[size_t(by) * nx + bx] = s;
            }
        benchmark::DoNotOptimize(sums.data());
    }
}

void BM_AwbStats1080p(benchmark::State &state) { runModel(state, 1920, 1080); }
void BM_AwbStats12MP(benchmark::State &state) { runModel(state, 4000, 3000); }
void BM_BareBlockMeans1080p(benchmark::State &state) { bareBlockMeans(state, 1920, 1080, 4); }
void BM_BareBlockMeans12MP(benchmark::State &state) { bareBlockMeans(state, 4000, 3000, 8); }

} // namespace

// Each model run is registered next to its bare pass, so their times print side by side.
BENCHMARK(BM_AwbStats1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBlockMeans1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwbStats12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBlockMeans12MP)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
