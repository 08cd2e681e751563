// Panning the compare grid: 100 drag steps over 8 cells that each show a 12 MP
// (4000 × 3000) picture, offscreen at 1280 × 800, every step painted before the next;
// reference: the same steps over a grid of one such cell, measured in the same
// iterations, panning only the first cell of the same grid (the same window, so the
// same cost of handing the window's pixels to the screen). Counters: ms_per_step (ours, 8 cells), ref_ms_per_step (one cell) and
// ratio_vs_ref. Goal: the 8-cell step stays within 8 × the one-cell step.
//
// Two zooms: a quarter and 1:1.
#include "BenchWindow.h"
#include "CompareViewer.h"
#include "compareViewItem.h"
#include "unknownObject.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSteps = 100;

QImage bigPicture()
{
    QImage image(4000, 3000, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            row[3 * x] = uchar(x);
            row[3 * x + 1] = uchar(y);
            row[3 * x + 2] = uchar(x ^ y);
        }
    }
    return image;
}

std::unique_ptr<CompareViewer> makeGrid(int cells, const QImage &picture, int zoomOutSteps)
{
    auto grid = std::make_unique<CompareViewer>(nullptr);
    grid->resize(1280, 800);
    QVector<std::shared_ptr<imageObject>> images;
    for (int i = 0; i < cells; ++i)
        images.append(std::make_shared<unknownObject>(QStringLiteral("cell")));
    grid->buildGrid(images);
    for (compareViewItem *cell : grid->cells()) {
        cell->loadRendered(picture, 0, 2);
        cell->zoomOut(zoomOutSteps);
    }
    grid->show();
    QApplication::processEvents();
    return grid;
}

// Pans the first `cells` cells of the grid, painting after every step.
double panSteps(CompareViewer &grid, int cells)
{
    const auto start = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
        const double dx = i % 20 < 10 ? 3 : -3;
        const double dy = i % 40 < 20 ? 1 : -1;
        for (int c = 0; c < cells; ++c)
            grid.cells()[c]->panBy(dx, dy);
        QApplication::processEvents();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kSteps;
}

void PanGrid(benchmark::State &state)
{
    static const QImage picture = bigPicture();
    const int zoomOutSteps = int(state.range(0));
    auto grid = makeGrid(8, picture, zoomOutSteps);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        ours += panSteps(*grid, 8);
        state.PauseTiming();
        reference += panSteps(*grid, 1);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ms_per_step"] = ours / n;
    state.counters["ref_ms_per_step"] = reference / n;
    state.counters["ratio_vs_ref"] = reference > 0 ? ours / reference : 0;
}
// A quarter (exponent −2 = 100 steps of 1/50; the scene is still wider than a cell, so
// it pans) and 1:1.
BENCHMARK(PanGrid)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
