// Unpacking a 12-megapixel packed raw (4000 x 3000) at 10 and 12 bits on one thread,
// beside a memcpy of the same packed bytes measured in the same run, and beside the
// plain per-group loop the fast path must equal.
#include "RawPackage.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Frame
{
    explicit Frame(int depth) : depth(depth)
    {
        packed.resize(std::size_t(kWidth) * kHeight * std::size_t(depth) / 8);
        std::mt19937 random(depth);
        for (auto &b : packed)
            b = uint8_t(random());
        samples.resize(std::size_t(kWidth) * kHeight);
        copy.resize(packed.size());
    }
    int depth;
    std::vector<uint8_t> packed;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> copy;
};

void BM_Unpack(benchmark::State &state)
{
    Frame f(int(state.range(0)));
    const int64_t stride = int64_t(kWidth) * f.depth / 8;
    for (auto _ : state) {
        unpackLines(f.packed.data(), f.samples.data(), kWidth, kHeight, stride, f.depth);
        benchmark::DoNotOptimize(f.samples.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.packed.size()));
    state.SetLabel(unpackPathName());
}
BENCHMARK(BM_Unpack)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_UnpackPlain(benchmark::State &state)
{
    Frame f(int(state.range(0)));
    const int64_t stride = int64_t(kWidth) * f.depth / 8;
    for (auto _ : state) {
        unpackLinesScalar(f.packed.data(), f.samples.data(), kWidth, kHeight, stride, f.depth);
        benchmark::DoNotOptimize(f.samples.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.packed.size()));
}
BENCHMARK(BM_UnpackPlain)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);

// The reference: copying the packed bytes.
void BM_MemcpyPacked(benchmark::State &state)
{
    Frame f(int(state.range(0)));
    for (auto _ : state) {
        std::memcpy(f.copy.data(), f.packed.data(), f.packed.size());
        benchmark::DoNotOptimize(f.copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(f.packed.size()));
}
BENCHMARK(BM_MemcpyPacked)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
