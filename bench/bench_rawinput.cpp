// Raw input on a 4000 x 3000 frame, each beside a reference measured in the same run:
// reading a cached raw file against memcpy of its 24 MB, the black-level subtractions
// against copying the image, demosaicing against OpenCV's own conversion.
#include "RawInput.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

namespace {

// 4000 x 3000 samples at 2 bytes each give kBytes = 24,000,000, the 24 MB of the copy reference.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 2;

cv::Mat mosaic()
{
    // Seed 7 makes every call return the same frame, so all benchmarks on the mosaic see identical
    // data covering nearly the whole 16-bit range.
    cv::Mat raw(kHeight, kWidth, CV_16UC1);
    cv::RNG(7).fill(raw, cv::RNG::UNIFORM, 0, 65535);
    return raw;
}

struct RawFile
{
    // The directory is a member so the file lives exactly as long as this object; QTemporaryDir
    // removes it on destruction.
    QTemporaryDir dir;
    QString path;
    RawFile()
    {
        path = dir.filePath("frame.raw");
        QFile f(path);
        std::vector<uint16_t> samples(size_t(kWidth) * kHeight);
        // The mask keeps each sample within 0 to 1023.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint16_t((i * 2654435761u) & 0x3FF);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char *>(samples.data()), qint64(kBytes));
    }
};

RawFile &rawFile()
{
    // Static, so the 24 MB file is written once, on first use, outside any timing.
    static RawFile file;
    return file;
}

void BM_ReadRawFile(benchmark::State &state)
{
    std::vector<uint16_t> dst(size_t(kWidth) * kHeight);
    // This untimed read pulls the file into the page cache, so the loop measures cached reads.
    readRawFile(rawFile().path, dst.data(), kWidth, kHeight, 10); // into the page cache
    for (auto _ : state) {
        benchmark::DoNotOptimize(readRawFile(rawFile().path, dst.data(), kWidth, kHeight, 10));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Reference_Memcpy24MB(benchmark::State &state)
{
    // Both buffers are allocated and written before the loop, so no first-touch page faults fall
    // into the timing.
    std::vector<uint16_t> src(size_t(kWidth) * kHeight, 1), dst(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_SubtractBlackLevel(benchmark::State &state)
{
    const cv::Mat raw = mosaic();
    cv::Mat out(kHeight, kWidth, CV_16UC1);
    // The same four levels as the stretch variant, so the two subtraction figures compare
    // directly.
    const int levels[4] = {4096, 4100, 4104, 4108};
    for (auto _ : state) {
        benchmark::DoNotOptimize(subtractBlackLevel(raw, out, levels, kWidth, kHeight, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_SubtractBlackLevelStretch(benchmark::State &state)
{
    const cv::Mat raw = mosaic();
    cv::Mat out(kHeight, kWidth, CV_16UC1);
    const int levels[4] = {4096, 4100, 4104, 4108};
    for (auto _ : state) {
        benchmark::DoNotOptimize(subtractBlackLevelStretch(raw, out, levels, kWidth, kHeight, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Reference_CopyImage(benchmark::State &state)
{
    const cv::Mat raw = mosaic();
    cv::Mat out(kHeight, kWidth, CV_16UC1);
    for (auto _ : state) {
        // out already has the source's size and type, so copyTo reuses its buffer instead of
        // allocating.
        raw.copyTo(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_DemosaicToBgr(benchmark::State &state)
{
    const cv::Mat raw = mosaic();
    cv::Mat out;
    for (auto _ : state) {
        demosaicToBgr(raw, out, 3);
        benchmark::ClobberMemory();
    }
}

void BM_Reference_CvtColorBayerBG2BGR(benchmark::State &state)
{
    const cv::Mat raw = mosaic();
    // Left empty: the first cvtColor allocates the three-channel output, and later iterations
    // reuse it.
    cv::Mat out;
    for (auto _ : state) {
        cv::cvtColor(raw, out, cv::COLOR_BayerBG2BGR);
        benchmark::ClobberMemory();
    }
}

} // namespace

// All seven report in milliseconds; the byte-counting ones also show throughput.
BENCHMARK(BM_ReadRawFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_Memcpy24MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubtractBlackLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubtractBlackLevelStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_CopyImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemosaicToBgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_CvtColorBayerBG2BGR)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
