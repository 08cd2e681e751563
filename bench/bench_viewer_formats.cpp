// The viewer's hot paths on a 12 MP (4000 × 3000) frame, each beside a reference
// measured in the same iterations with the same clock:
//
//   Unpack/<bits>/<out>   one frame of packed 10- or 12-bit lines to 8- or 16-bit
//                         samples on one thread; reference: memcpy of the same packed
//                         payload (the least any reader must do). Goal: ratio ≤ 2.
//   DemosaicDisplay       an 8-bit mosaic to the RGB888 QImage the viewer shows
//                         (allocation and bilinear demosaic in place); reference:
//                         cv::cvtColor of the same mosaic into a fresh contiguous Mat.
//                         Goal: ratio ≤ 1.5.
//   HistogramGray/Rgb     the viewer's histogram of a rendered picture; reference:
//                         cv::calcHist of the same pixels (one channel, or three).
//   Factory32MB           imageObjectFactory on a 32 MB headerless file (read, class
//                         choice, copy); reference: reading the file with QFile.
//
// Time is ours per iteration; ref_ms is the reference's and ratio_vs_ref ours divided
// by it (the reference runs while the benchmark's timer is paused).
#include "PackedLines.h"
#include "RawFiles.h"
#include "imageObject.h"
#include "renderImage.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

cv::Mat randomMosaic()
{
    cv::Mat mosaic(kHeight, kWidth, CV_8UC1);
    cv::randu(mosaic, 0, 256);
    cv::GaussianBlur(mosaic, mosaic, cv::Size(5, 5), 0);
    return mosaic;
}

void report(benchmark::State &state, double ours, double reference)
{
    const double n = double(state.iterations());
    state.counters["ref_ms"] = reference / n;
    state.counters["ratio_vs_ref"] = reference > 0 ? ours / reference : 0;
}

void Unpack(benchmark::State &state)
{
    const int depth = int(state.range(0));
    const int outBits = int(state.range(1));
    const cv::Mat samples = RawFiles::widen(randomMosaic(), depth);
    const int line = RawFiles::groupBytes(kWidth, depth);
    const QByteArray payload = RawFiles::packFrameFast(samples, depth, line);
    PackedLines lines;
    lines.data = reinterpret_cast<const uint8_t *>(payload.constData());
    lines.available = payload.size();
    lines.lineStride = line;
    lines.width = kWidth;
    lines.height = kHeight;
    lines.bitDepth = depth;
    std::vector<uint8_t> out8(size_t(kWidth) * kHeight);
    std::vector<uint16_t> out16(size_t(kWidth) * kHeight);
    std::vector<char> copy(size_t(payload.size()));
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = outBits == 8 ? unpackPackedLines8(lines, out8.data(), kWidth)
                                     : unpackPackedLines16(lines, out16.data(), kWidth);
        benchmark::DoNotOptimize(ok);
        ours += msSince(start);
        state.PauseTiming();
        const auto refStart = Clock::now();
        std::memcpy(copy.data(), payload.constData(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        reference += msSince(refStart);
        state.ResumeTiming();
    }
    report(state, ours, reference);
}
BENCHMARK(Unpack)->Args({10, 8})->Args({10, 16})->Args({12, 8})->Args({12, 16})->Unit(benchmark::kMillisecond);

void DemosaicDisplay(benchmark::State &state)
{
    const cv::Mat mosaic = randomMosaic();
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        QImage image(kWidth, kHeight, QImage::Format_RGB888);
        imageObject::demosaic(mosaic.data, kWidth, kWidth, kHeight, 2, image.bits(), image.bytesPerLine());
        benchmark::DoNotOptimize(image.constBits());
        ours += msSince(start);
        state.PauseTiming();
        const auto refStart = Clock::now();
        cv::Mat rgb;
        cv::cvtColor(mosaic, rgb, cv::COLOR_BayerGB2RGB);
        benchmark::DoNotOptimize(rgb.data);
        reference += msSince(refStart);
        state.ResumeTiming();
    }
    report(state, ours, reference);
}
BENCHMARK(DemosaicDisplay)->Unit(benchmark::kMillisecond);

void Histogram(benchmark::State &state)
{
    const bool rgb = state.range(0) == 3;
    const cv::Mat mosaic = randomMosaic();
    QImage image(kWidth, kHeight, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (rgb)
        imageObject::demosaic(mosaic.data, kWidth, kWidth, kHeight, 0, image.bits(), image.bytesPerLine());
    else
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(image.scanLine(y), mosaic.ptr(y), kWidth);
    const cv::Mat view(kHeight, kWidth, rgb ? CV_8UC3 : CV_8UC1, image.bits(), size_t(image.bytesPerLine()));
    QVector<HistogramChannel> channels;
    QVector<int> lows, highs;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(histogramOfImage(image, channels, lows, highs));
        ours += msSince(start);
        state.PauseTiming();
        const auto refStart = Clock::now();
        const int histSize[] = {256};
        const float range[] = {0, 256};
        const float *ranges[] = {range};
        for (int c = 0; c < (rgb ? 3 : 1); ++c) {
            cv::Mat hist;
            const int channel[] = {c};
            cv::calcHist(&view, 1, channel, cv::Mat(), hist, 1, histSize, ranges);
            benchmark::DoNotOptimize(hist.data);
        }
        reference += msSince(refStart);
        state.ResumeTiming();
    }
    report(state, ours, reference);
}
BENCHMARK(Histogram)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void Factory32MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.raw"));
    {
        QByteArray bytes(32 * 1000 * 1000, '\x11');
        bytes[0] = char(0x12);
        RawFiles::writeFile(path, bytes);
    }
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::unique_ptr<imageObject> object(imageObjectFactory(path));
        benchmark::DoNotOptimize(object.get());
        ours += msSince(start);
        state.PauseTiming();
        const auto refStart = Clock::now();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray all = file.readAll();
        benchmark::DoNotOptimize(all.constData());
        reference += msSince(refStart);
        state.ResumeTiming();
    }
    report(state, ours, reference);
}
BENCHMARK(Factory32MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
