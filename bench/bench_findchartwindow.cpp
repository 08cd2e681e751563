// The chart finder end to end on one 12 MP light: "Find Chart" clicked, the light measured
// on the worker, the result image on screen; beside the measuring alone of the same light
// (the finder's share of the time is the difference).
#include "BenchWindow.h"
#include "FindChart.h"
#include "PatchGrid.h"
#include "ui_FindChart.h"

#include <QElapsedTimer>
#include <QPushButton>

#include <benchmark/benchmark.h>

namespace {

cv::Mat light()
{
    cv::Mat m(3000, 4000, CV_16UC1);
    cv::theRNG().state = 7;
    cv::randu(m, cv::Scalar(0), cv::Scalar(65535));
    return m;
}

void BM_FindOneLightClickToScreen(benchmark::State &state)
{
    FindChart finder;
    finder.show();
    QMap<QString, Mat> lights;
    lights.insert(QStringLiteral("D65"), light());
    finder.slotReceiveFromCalibrateTool(lights, 0);
    for (auto _ : state) {
        finder.colorInfoMap.clear();
        finder.ui->btnFindChart->click();
        // Until the run has ended and its result is shown.
        while (finder.isMeasuring() || !finder.ui->btnFindChart->isEnabled() || finder.colorInfoMap.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
BENCHMARK(BM_FindOneLightClickToScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeasureOneLightAlone(benchmark::State &state)
{
    const cv::Mat raw = light();
    const QVector<QPointF> centres = PatchGrid::initialCentres(raw.cols, raw.rows);
    cv::Mat work, marked;
    ColorInfo info;
    for (auto _ : state) {
        PatchGrid::measureLight(raw, 0, centres, 40, 40, work, info, &marked);
        benchmark::DoNotOptimize(info.r);
    }
}
BENCHMARK(BM_MeasureOneLightAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
