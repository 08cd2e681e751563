// Bayer-noise calibration of one ISO: four 1920 x 1080 12-bit frames of a noisy ramp.
// - BM_BayerNrIso: the transform (scale, black level, logarithm), the pair binning and
//   the fit, as one calibration step runs them (without writing the plot script);
// - BM_PlainPairDifferences: the reference, a plain pass over the same frames summing
//   the squared differences of the pairs (0, 1) and (2, 3).
// The ratio of the two is printed at the end.
#include "BayerNrCalib.h"
#include "NoiseRamp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBits = 12;

struct Case
{
    Case()
    {
        in.width = kWidth;
        in.height = kHeight;
        in.rawBitDepth = kBits;
        in.bayerPattern = 0;
        in.frameCount = 4;
        for (int c = 0; c < 4; ++c)
            in.blackLevel[c] = 64;
        for (int f = 0; f < 4; ++f)
            fillNoisyRamp(in.planes[f], kWidth, kHeight, kBits, 3500.0, 0.02, 256.0, uint64_t(f + 1));
    }
    NoiseCalibInput in;
};

Case &theCase()
{
    static Case c;
    return c;
}

void BM_BayerNrIso(benchmark::State &state)
{
    Case &c = theCase();
    BayerNrCalibContext ctx;
    ctx.targetBits = 12;
    initLog2Exp2Tables(&ctx);
    ctx.counts[0].assign(BayerNr::kBins, 0);
    ctx.sumSquares[0].assign(BayerNr::kBins, 0);
    for (auto _ : state) {
        std::fill(ctx.counts[0].begin(), ctx.counts[0].end(), 0);
        std::fill(ctx.sumSquares[0].begin(), ctx.sumSquares[0].end(), 0);
        bayerNrAccumulateRawPairs(&ctx, &c.in, 0);
        const std::vector<BayerNrPoint> points = bayerNrMeanPoints(&ctx, 0);
        bayerNrFitLevel(&ctx, 0, points);
        benchmark::DoNotOptimize(ctx.coeffs[0][0]);
    }
}
BENCHMARK(BM_BayerNrIso)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPairDifferences(benchmark::State &state)
{
    Case &c = theCase();
    const size_t n = size_t(kWidth) * kHeight;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int f = 0; f < 4; f += 2) {
            const int32_t *a = c.in.planes[f].data();
            const int32_t *b = c.in.planes[f + 1].data();
            for (size_t i = 0; i < n; ++i) {
                const int64_t d = int64_t(b[i]) - a[i];
                sum += d * d;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPairDifferences)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and keeps each benchmark's real time per iteration.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto iso = reporter.times.find("BM_BayerNrIso/real_time");
    const auto plain = reporter.times.find("BM_PlainPairDifferences/real_time");
    if (iso != reporter.times.end() && plain != reporter.times.end() && plain->second > 0)
        std::printf("Bayer NR step / plain pair pass: %.2fx (aim: at most 3x)\n", iso->second / plain->second);
    benchmark::Shutdown();
    return 0;
}
