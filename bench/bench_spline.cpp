// One drag step of a curve editor: a natural spline fitted through the 45 curve knots
// and sampled into the 4097 dense points, beside two references measured in the same
// run: a linear interpolation of the same knots into the same points, and a copy of
// 4097 doubles.
#include "GammaCurve.h"
#include "Spline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Knots
{
    Knots()
    {
        for (int x : GammaCurve::curveKnotTable()) {
            xs.push_back(x);
            ys.push_back(std::pow(x / 4096.0, 1 / 2.2) * 4095);
        }
        positions = GammaCurve::identityCurve();
        curve.assign(positions.size(), 0.0);
    }
    // Moves one knot a little, as a drag does between two steps.
    void drag(int step) { ys[8] = 240.0 + (step & 63); }

    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> positions;
    std::vector<double> curve;
};

void BM_DragStepSpline(benchmark::State &state)
{
    Knots k;
    int step = 0;
    for (auto _ : state) {
        k.drag(++step);
        const SplineSpace::Spline spline(k.xs.data(), k.ys.data(), int(k.xs.size()), 2, 0.0, 0.0);
        spline.interpolatePoints(k.positions.data(), int(k.positions.size()), k.curve.data());
        benchmark::DoNotOptimize(k.curve.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k.positions.size()));
}
BENCHMARK(BM_DragStepSpline);

// The helper the editors call: copies the control points, fits and returns a new curve.
void BM_DragStepResampleControlPoints(benchmark::State &state)
{
    Knots k;
    QVector<QPointF> points;
    for (size_t i = 0; i < k.xs.size(); ++i)
        points.append(QPointF(k.xs[i], k.ys[i]));
    int step = 0;
    for (auto _ : state) {
        points[8].setY(240.0 + (++step & 63));
        std::vector<double> curve = GammaCurve::resampleControlPoints(points);
        benchmark::DoNotOptimize(curve.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k.positions.size()));
}
BENCHMARK(BM_DragStepResampleControlPoints);

// Reference: straight lines between the same knots, at the same positions.
void BM_ReferenceLinearInterpolation(benchmark::State &state)
{
    Knots k;
    int step = 0;
    for (auto _ : state) {
        k.drag(++step);
        size_t segment = 0;
        for (size_t i = 0; i < k.positions.size(); ++i) {
            const double x = k.positions[i];
            while (segment + 2 < k.xs.size() && x > k.xs[segment + 1])
                ++segment;
            const double t = (x - k.xs[segment]) / (k.xs[segment + 1] - k.xs[segment]);
            k.curve[i] = k.ys[segment] + t * (k.ys[segment + 1] - k.ys[segment]);
        }
        benchmark::DoNotOptimize(k.curve.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k.positions.size()));
}
BENCHMARK(BM_ReferenceLinearInterpolation);

// Reference: copying the 4097 doubles of a curve.
void BM_ReferenceCopyCurve(benchmark::State &state)
{
    Knots k;
    for (auto _ : state) {
        std::memcpy(k.curve.data(), k.positions.data(), k.positions.size() * sizeof(double));
        benchmark::DoNotOptimize(k.curve.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k.positions.size()));
}
BENCHMARK(BM_ReferenceCopyCurve);

} // namespace

BENCHMARK_MAIN();
