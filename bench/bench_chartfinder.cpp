// Measuring one 12 MP light of the colour-chart finder (demosaic into the run's work
// buffer, 24 patch means, the 8-bit marked image) beside the reference measured in the
// same run: a bare demosaicing plus 8-bit conversion of the same warm buffers. Also the
// preview of a light as the finder shows it (demosaic to RGB, 8 bit, QImage, pixmap).
#include "PatchGrid.h"
#include "RawInput.h"

#include <QGuiApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const cv::Mat &bayer()
{
    static const cv::Mat raw = [] {
        cv::Mat m(kHeight, kWidth, CV_16UC1);
        cv::theRNG().state = 12345;
        cv::randu(m, cv::Scalar(0), cv::Scalar(65535));
        return m;
    }();
    return raw;
}

void BM_MeasureLight(benchmark::State &state)
{
    const QVector<QPointF> centres = PatchGrid::initialCentres(kWidth, kHeight);
    cv::Mat work, marked;
    ColorInfo info;
    PatchGrid::measureLight(bayer(), 0, centres, 200, 200, work, info, &marked); // warm buffers
    for (auto _ : state) {
        PatchGrid::measureLight(bayer(), 0, centres, 200, 200, work, info, &marked);
        benchmark::DoNotOptimize(info.r);
        benchmark::DoNotOptimize(marked.data);
    }
}
BENCHMARK(BM_MeasureLight)->Unit(benchmark::kMillisecond);

void BM_ReferenceDemosaicConvert(benchmark::State &state)
{
    cv::Mat work, marked;
    cv::demosaicing(bayer(), work, cv::COLOR_BayerRG2BGR);
    work.convertTo(marked, CV_8U, 1.0 / 256.0);
    for (auto _ : state) {
        cv::demosaicing(bayer(), work, cv::COLOR_BayerRG2BGR);
        work.convertTo(marked, CV_8U, 1.0 / 256.0);
        benchmark::DoNotOptimize(marked.data);
    }
}
BENCHMARK(BM_ReferenceDemosaicConvert)->Unit(benchmark::kMillisecond);

// What showing a light costs: demosaic to RGB, 8 bit, QImage copy, pixmap.
void BM_ShowLightPreview(benchmark::State &state)
{
    cv::Mat rgb, preview;
    for (auto _ : state) {
        demosaicToRgb(bayer(), rgb, 0);
        rgb.convertTo(preview, CV_8U, 1.0 / 256.0);
        const QPixmap pixmap = QPixmap::fromImage(matToQImage(preview));
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}
BENCHMARK(BM_ShowLightPreview)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Pixmaps need a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
