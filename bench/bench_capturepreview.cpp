// One 12 MP captured frame (4000 x 3000, 10-bit samples on disk) through the capture
// window's preview pipeline, beside the same OpenCV work on an in-memory buffer measured
// in the same iterations:
//
//   PreviewPipeline   loadFrame (file to 16-bit samples, shifted to the top bit),
//                     makeImages (black levels per 2 x 2 parity, 8-bit gray with halves
//                     to even, blue-first and red-first demosaic), luma statistics,
//                     white-balance gains and the 256-bin histogram
//       reference: the frame already in memory; convertTo for the shift, subtract of a
//                  flat level, convertTo to 8 bits, the two cvtColor demosaics,
//                  minMaxLoc and mean, and calcHist
//
// ref_ms is the reference per iteration; ratio_vs_ref our time divided by it, both with
// the same clock (the reference runs while the benchmark's timer is paused).
#include "CapturePreview.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

cv::Mat rampFrame()
{
    cv::Mat raw(kHeight, kWidth, CV_16U);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            raw.at<quint16>(y, x) = quint16(((x + y) * 1023) / (kWidth + kHeight - 2));
    return raw;
}

double reference(const cv::Mat &frame)
{
    const Clock::time_point start = Clock::now();
    cv::Mat shifted;
    frame.convertTo(shifted, CV_16U, 64.0);
    cv::Mat blc;
    cv::subtract(shifted, cv::Scalar(64 * 64), blc);
    cv::Mat gray;
    blc.convertTo(gray, CV_8U, 1.0 / 256.0);
    cv::Mat bgr;
    cv::Mat rgb;
    cv::cvtColor(gray, bgr, cv::COLOR_BayerRG2BGR);
    cv::cvtColor(gray, rgb, cv::COLOR_BayerRG2RGB);
    double lo = 0;
    double hi = 0;
    cv::minMaxLoc(blc, &lo, &hi);
    const cv::Scalar m = cv::mean(blc) + cv::mean(rgb);
    cv::Mat hist;
    const int bins = 256;
    const float range[] = {0, 256};
    const float *ranges[] = {range};
    cv::calcHist(&gray, 1, nullptr, cv::Mat(), hist, 1, &bins, ranges);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(hist.data);
    return msSince(start);
}

void BM_PreviewPipeline(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frame.raw"));
    const cv::Mat frame = rampFrame();
    QFile f(file);
    if (!dir.isValid() || !f.open(QIODevice::WriteOnly)
        || f.write(reinterpret_cast<const char *>(frame.data), qint64(frame.total()) * 2) != qint64(frame.total()) * 2) {
        state.SkipWithError("can not write the frame");
        return;
    }
    f.close();
    const int levels[4] = {4096, 4096, 4096, 4096};
    double ours = 0;
    double ref = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        cv::Mat raw;
        if (!CapturePreview::loadFrame(file, kWidth, kHeight, 10, &raw)) {
            state.SkipWithError("can not read the frame");
            break;
        }
        const CapturePreview::Images images = CapturePreview::makeImages(raw, levels, 0);
        const cv::Rect all = CapturePreview::statRegion(kWidth, kHeight, 1.0f);
        benchmark::DoNotOptimize(CapturePreview::lumaStats(images.raw, all));
        benchmark::DoNotOptimize(CapturePreview::wbGains(images.redFirst, all));
        benchmark::DoNotOptimize(CapturePreview::histogram(images.gray));
        ours += msSince(start);
        state.PauseTiming();
        ref += reference(frame);
        state.ResumeTiming();
    }
    const double iterations = double(qMax<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ref_ms"] = ref / iterations;
    state.counters["ratio_vs_ref"] = ref > 0 ? ours / ref : 0;
}
BENCHMARK(BM_PreviewPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
